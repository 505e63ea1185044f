// The commitment walk: each node's satisfied commitments added to its working quality,
// bottom-up, with the whole tree recomputed before each node's addition; and the shortcut
// that skips the recomputations which cannot change anything.
#include <vector>

#include "foundation/checking_build.h"
#include "foundation/fatal_stop.h"
#include "model/resource.h"
#include "scheduler/scheduler.h"
#include "scheduler/recompute/shortcut_checks.h"
#include "scheduler/recompute/combine_count.h"

// The walk recomputes the whole tree before each node's addition. A recomputation is a
// function of the nodes' values, the locks and the resources alone, so once one has
// changed nothing, the next ones change nothing either until an addition does: those are
// skipped, leaving the marks and the count of combine operations they would have left.
// Within a recomputation, the memo skips each node step whose inputs are as at its last
// step. This keeps the walk from growing with the square of the tree for every schedule.
// A skipped recomputation's marks are left undone until something can tell: the next
// recomputation, a node handing its mark to the other nodes of its task, the walk's end.
struct Scheduler::CommitmentWalk {
  bool settled = false;  // the last recomputation changed nothing, nor did anything since
  WorkingStepMemo memo{RecomputeKind::commitment_walk};  // its visited nodes are those the last recomputation marked
  long combines = 0;
  bool marks_owed = false;
  int owed_counter = 0;  // the counter of the last skipped recomputation

  void pay_marks() {
    if (!marks_owed) return;
    for (DecisionPoint* node : memo.visited) node->working_change_counter = owed_counter;
    marks_owed = false;
  }
};

namespace {
// The checking build makes the skipped recomputation beside the walk: it must change no
// value, quality time, lock or resource, and make the combines counted for it. The marks and
// the count are then put back as the walk left them. (The nodes it visits may be more than
// the last one visited: a node can hold a mark a generation ahead, left by a rating's loan
// and its undo, and look current when the counter comes to it.)
void check_skipped_recomputation(Scheduler& s, long combines, DecisionPoint* dp) {
  const shortcut_check::TreeValues left(s.dp_to_meta_root);
  ResourceList resources;
  resources.duplicate_list_into_this_and_copy_items(s.working_resources, 1);
  WorkingStepMemo long_way{RecomputeKind::commitment_walk};
  CombinesCountedSince long_way_count;
  WorkingStepMemo* outer = s.working_step_memo;
  s.working_step_memo = &long_way;
  long_way.begin_pass();
  s.calculate_working_qdc_for_task_or_method_and_all_subs(s.dp_to_meta_root, 0);
  s.working_step_memo = outer;
  const long made = long_way_count.uncount_check();
  const DecisionPoint* changed = left.first_difference();
  if (changed != nullptr || made != combines || !shortcut_check::same_as_copied_back(s.working_resources, resources))
    fatal_stop("The commitment walk's skipped recomputation before %s leaves %s otherwise than the long way.\n",
               dp->of_task_chars(), changed != nullptr ? changed->of_task_chars() : "the tree");
  left.give_back_marks();
  resources.delete_list(1);
}
}  // namespace

void Scheduler::special_add_in_commitment_value_for_dp_and_all_subs(DecisionPoint* dp) {
  CommitmentWalk walk;
  add_in_commitment_value_for_dp_and_all_subs(dp, walk);
  walk.pay_marks();
}

void Scheduler::add_in_commitment_value_for_dp_and_all_subs(DecisionPoint* dp, CommitmentWalk& walk) {
  for (long i = 0; i < dp->subs.length(); i++) add_in_commitment_value_for_dp_and_all_subs(dp->subs.get(i), walk);
  global_working_change_counter++;
  WorkingStepMemo& memo = walk.memo;
  if (walk.settled) {
    walk.marks_owed = true;
    walk.owed_counter = global_working_change_counter;
    count_skipped_combines(walk.combines);
    if (checking_build) check_skipped_recomputation(*this, walk.combines, dp);
  } else {
    walk.pay_marks();
    memo.visited.clear();
    memo.changed = false;
    memo.touched_resources = false;
    const CombinesCountedSince recomputation;
    working_step_memo = &memo;
    memo.begin_pass();
    calculate_working_qdc_for_task_or_method_and_all_subs(dp_to_meta_root, 0);
    install_plain_recomputation();
    walk.combines = recomputation.made();
    walk.settled = !memo.changed && !memo.touched_resources;
  }
  if (special_add_quality_that_may_come_from_commitment_satisfaction(dp)) {
    walk.settled = false;
    if (dp->is_method_node()) {
      walk.pay_marks();
      dp->share_working_values_with_the_other_nodes_of_task();
    }
  }
}
