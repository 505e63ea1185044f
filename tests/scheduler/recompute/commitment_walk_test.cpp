// The commitment walk's skipped recomputations: the walk leaves what recomputing the whole
// tree before every node's addition leaves, and counts the same combines.
#include <gtest/gtest.h>

#include <string>

#include "scheduler/recompute/working_values_test_support.h"
#include "scheduler/scheduler_test_support.h"

using scheduler_test::AGENT_A;
using scheduler_test::group;
using scheduler_test::method;
using scheduler_test::task;
using working_values_test::whole_values;

namespace {

std::string deadline(const std::string& label, const std::string& task_label) {
  return "(spec_commitment (label " + label + ") (type deadline) (task " + task_label +
         ") (importance 1) (minimum_quality 0) (earliest_start_time -9) (deadline 12) (time_satisfied -9))\n";
}

class CommitmentWalk : public scheduler_test::ScheduleUnderConstruction {
 protected:
  // The same start before each walk: the tree reset, m1, m3 and m5 placed, every local
  // commitment satisfied.
  void set_up() {
    DecisionPoint* meta = scheduler->dp_to_meta_root;
    scheduler->reset_all_dp_variables_prior_to_scheduling(meta, meta);
    place("m1", 2);
    place("m3", 4);
    place("m5", 5);
    for (long i = 0; i < scheduler->all_local_commitments.length(); i++)
      scheduler->all_local_commitments.get(i)->status = COMMITMENT_SATISFIED;
  }
  // The walk without its shortcut: the whole tree recomputed before each node's addition.
  void long_way(DecisionPoint* dp) {
    for (long i = 0; i < dp->subs.length(); i++) long_way(dp->subs.get(i));
    scheduler->global_working_change_counter++;
    scheduler->calculate_working_qdc_for_task_or_method_and_all_subs(scheduler->dp_to_meta_root, 0);
    if (scheduler->special_add_quality_that_may_come_from_commitment_satisfaction(dp) && dp->is_method_node())
      dp->share_working_values_with_the_other_nodes_of_task();
  }
  std::string state() {
    DecisionPointList nodes;
    scheduler->dp_to_meta_root->list_all_descendants(nodes);
    std::string out = whole_values(scheduler->dp_to_meta_root) + "\n";
    for (long i = 0; i < nodes.length(); i++) out += nodes.get(i)->of_task + " " + whole_values(nodes.get(i)) + "\n";
    nodes.empty_list();
    return out;
  }
};

TEST_F(CommitmentWalk, SkippedRecomputationsLeaveWhatMakingEveryOneLeaves) {
  // Satisfied commitments on placed methods (m1, m3: their additions stay, and unsettle
  // the walk) and on tasks (T1, T2, recomputed over), then a run of nodes that add none
  // (T3 and its methods, m6, m5, G: the walk takes a node's children last to first):
  // their recomputations after the first change nothing.
  prepare_schedule(std::string(AGENT_A) + group("G", "m5 m6 T3 T2 T1", "q_sum") +
                       task("T1", "G", "m1 m2", "q_max") + method("m1", "T1", 10, 2, 1) + method("m2", "T1", 4, 1, 1) +
                       task("T2", "G", "m3 m4", "q_min") + method("m3", "T2", 6, 2, 1) + method("m4", "T2", 3, 1, 1) +
                       task("T3", "G", "m7 m8 m9", "q_sum") + method("m7", "T3", 1, 1, 1) +
                       method("m8", "T3", 2, 1, 1) + method("m9", "T3", 3, 1, 1) + method("m5", "G", 2, 1, 1) +
                       method("m6", "G", 5, 1, 1) + deadline("C1", "m1") + deadline("C2", "T1") +
                       deadline("C3", "m3") + deadline("C4", "T2"),
                   {"m1", "m3", "m5"});
  for (long i = 0; i < scheduler->all_local_commitments.length(); i++)
    scheduler->all_local_commitments.get(i)->as_local()->quality_for_commitment_satisfaction.replace_with(1.0f, 5.0f);
  set_up();
  long start = Distribution::report_total_number_of_combine_operations();
  long_way(scheduler->dp_to_meta_root);
  const long long_way_combines = Distribution::report_total_number_of_combine_operations() - start;
  const std::string long_way_state = state();
  set_up();
  start = Distribution::report_total_number_of_combine_operations();
  scheduler->special_add_in_commitment_value_for_dp_and_all_subs(scheduler->dp_to_meta_root);
  EXPECT_EQ(Distribution::report_total_number_of_combine_operations() - start, long_way_combines);
  EXPECT_EQ(state(), long_way_state);
  // The additions on the placed methods stay.
  EXPECT_EQ(working_values_test::pairs(node("m1")->working_quality), "{ (1.000000 15.000000) }");
  EXPECT_EQ(working_values_test::pairs(node("m3")->working_quality), "{ (1.000000 11.000000) }");
}

}  // namespace
