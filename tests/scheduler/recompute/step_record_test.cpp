// The step record: a step given back instead of made leaves every field as making it
// would and counts the same combines, through passes, changed inputs and readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scheduler/recompute/working_values_test_support.h"

using scheduler_test::method;
using scheduler_test::task;
using working_values_test::WorkingValues;
using working_values_test::exact_values;
using working_values_test::whole_values;

namespace {

TEST_F(WorkingValues, TheStepMemoGivesWhatRecomputingGivesAndCountsTheSameCombines) {
  prepare_effect_over_sequence();
  DecisionPoint* a = node("a");
  DecisionPoint* m = node("m");
  m->working_quality.replace_with(1.0f, 6.0f);
  m->take_working_values_as_base();
  m->set_quality_time(3.0f);
  WorkingStepMemo memo(RecomputeKind::commitment_walk);
  // Each change is recomputed once with the memo and once without; both leave the same
  // values and count the same combines.
  auto both_ways = [&](const char* what) {
    long start = Distribution::report_total_number_of_combine_operations();
    scheduler->working_step_memo = &memo;
    recompute();
    scheduler->install_plain_recomputation();
    long with_memo = Distribution::report_total_number_of_combine_operations() - start;
    std::string memo_m = exact_values(m), memo_root = exact_values(scheduler->dp_to_meta_root);
    recompute();
    long without = Distribution::report_total_number_of_combine_operations() - start - with_memo;
    EXPECT_EQ(exact_values(m), memo_m) << what;
    EXPECT_EQ(exact_values(scheduler->dp_to_meta_root), memo_root) << what;
    EXPECT_EQ(with_memo, without) << what;
  };
  scheduler->end_of_the_current_working_schedule = 2.0f;
  both_ways("first");
  both_ways("nothing changed");
  a->working_quality.replace_with(1.0f, 8.0f);
  both_ways("the effect's source changed");
  scheduler->end_of_the_current_working_schedule = 5.0f;
  both_ways("the end of the schedule moved");
  m->working_quality.replace_with(1.0f, 9.0f);
  m->take_working_values_as_base();
  both_ways("the method's base changed");
}

TEST_F(WorkingValues, SkippedStepsLeaveEveryFieldAsMakingThemWouldThroughPassesAndReaders) {
  // P has one child, k, whose cost and duration it copies whole.
  prepare_effect_over_sequence(" P", task("P", "G", "k", "q_max") + method("k", "P", 3, 2, 1));
  DecisionPoint* a = node("a");
  DecisionPoint* k = node("k");
  DecisionPoint* p = node("P");
  k->working_quality.replace_with(1.0f, 3.0f);
  k->take_working_values_as_base();
  const char* ids[] = {"a", "m", "n", "S", "k", "P", "G"};
  std::vector<DecisionPoint*> nodes;
  for (const char* id : ids) nodes.push_back(node(id));
  nodes.push_back(scheduler->dp_to_meta_root);
  auto state = [&nodes]() {
    std::string out;
    for (DecisionPoint* dp : nodes) out += whole_values(dp) + "\n";
    return out;
  };
  // Each pass is one of a memo, with the records of all the passes before; then the tree
  // is recomputed without it. Both leave every field the same and count the same combines.
  WorkingStepMemo memo(RecomputeKind::commitment_walk);
  auto with_memo = [&]() {
    scheduler->working_step_memo = &memo;
    memo.begin_pass();
    recompute();
    scheduler->install_plain_recomputation();
  };
  auto both_ways = [&](const char* what) {
    long start = Distribution::report_total_number_of_combine_operations();
    with_memo();
    long with = Distribution::report_total_number_of_combine_operations() - start;
    std::string after_memo = state();
    recompute();
    EXPECT_EQ(state(), after_memo) << what;
    EXPECT_EQ(Distribution::report_total_number_of_combine_operations() - start - with, with) << what;
  };
  scheduler->end_of_the_current_working_schedule = 2.0f;
  // A placed method's step caches the statistics of the base it has just copied: from
  // then on its steps copy them too.
  recompute();
  both_ways("first");
  both_ways("nothing changed");
  k->working_cost.get_value_median();
  k->working_duration.get_value_median();
  both_ways("a reader sorted the only child's cost and duration");
  p->working_quality.get_value_median();
  p->working_cost.get_value_median();
  both_ways("a reader sorted the parent's own values");
  a->working_quality.replace_with(1.0f, 8.0f);
  both_ways("the effect's source changed");
  scheduler->end_of_the_current_working_schedule = 5.0f;
  both_ways("the end of the schedule passed the sequence's last child");
  k->working_quality.replace_with(1.0f, 4.0f);
  k->working_duration.replace_with(1.0f, 3.0f);
  k->take_working_values_as_base();
  with_memo();
  both_ways("the only child's base changed, and its first step cached the base's statistics");
  both_ways("nothing changed again");
}

}  // namespace
