// The memos the sequence check of method rating keeps on the nodes within a round of
// ratings (rating_round_stamp) and a greedy build (structure_memo_stamp): which methods
// still wait, which subtask of a sequence waits first, where each subtask sits, and the
// task above a node.
#include "scheduler/recompute/rating_round_memos.h"

#include "scheduler/recompute/qaf_properties.h"
#include "scheduler/scheduler.h"

namespace rating_round_memo {

DecisionPoint* task_above_of(BasicTask* task, long stamp) {
  DecisionPoint* node = BasicTask::get_dp_of_task(task);
  if (stamp == 0 || node == nullptr) return nullptr;
  if (node->build.task_above_stamp == stamp) return node;
  bool single = task->supertasks.length() <= 1;
  bool sequence = false;
  node->build.task_above = nullptr;
  node->build.node_above = nullptr;
  for (long i = 0; i < task->supertasks.length(); i++) {
    BasicTask* super = task->supertasks.get(i);
    DecisionPoint* above = task_above_of(super, stamp);
    if (above == nullptr) return nullptr;
    if (i == 0) single = single && above->build.task_single_path;
    sequence = sequence || qaf_properties(super->qaf).is_sequence || above->build.sequence_above;
    if (task->supertasks.length() == 1) {
      node->build.task_above = super;
      node->build.node_above = above;
      node->build.task_above_is_sequence = qaf_properties(super->qaf).is_sequence;
    }
  }
  node->build.task_above_stamp = stamp;
  node->build.task_single_path = single;
  node->build.sequence_above = sequence;
  return node;
}

// Walks the tree in place rather than listing its methods first: this runs for every
// rating. With a stamp, each node keeps its answer, so the candidates of one round walk
// each subtree once between them.
// Within a greedy build (build, its stamp) a method's wait only ever ends, by its placement
// or a lock, so a node under which none waits keeps that answer for the build's later
// rounds too.
bool some_method_still_waits(BasicTask* task, Schedule& schedule, long stamp, long build) {
  DecisionPoint* node = BasicTask::get_dp_of_task(task);
  bool kept = stamp != 0 && node != nullptr;
  if (kept && node->rating_round.still_waits_stamp == stamp) return node->rating_round.still_waits;
  if (kept && build != 0 && node->build.none_waits_stamp == build && node->build.none_waits_schedule == &schedule)
    return false;
  bool waits = false;
  if (task->task_type == VORNA_METHOD) {
    Method* m = static_cast<Method*>(task);
    bool locked = node != nullptr && node->working_values_are_locked == 1;
    waits = !locked && m->finish_time == UNSET_TIME && schedule.alternative_holds(m);
  }
  for (long i = 0; i < task->subtasks.length() && !waits; i++)
    waits = some_method_still_waits(task->subtasks.get(i), schedule, stamp, build);
  if (kept) {
    node->rating_round.still_waits_stamp = stamp;
    node->rating_round.still_waits = waits;
    if (!waits && build != 0) {
      node->build.none_waits_stamp = build;
      node->build.none_waits_schedule = &schedule;
    }
  }
  return waits;
}

}  // namespace rating_round_memo

DecisionPoint::SequenceMemo* Scheduler::sequence_memo_of(BasicTask* sequence, DecisionPoint* holder,
                                                        Schedule& schedule) {
  if (holder == nullptr) holder = BasicTask::get_dp_of_task(sequence);
  if (rating_round_stamp == 0 || holder == nullptr) return nullptr;
  DecisionPoint::SequenceMemo& memo = holder->rating_round.sequence_memo;
  if (memo.stamp == rating_round_stamp && memo.schedule == &schedule) return &memo;
  memo.stamp = rating_round_stamp;
  memo.schedule = &schedule;
  long n = sequence->subtasks.length();
  if (memo.places_stamp != structure_memo_stamp) {
    memo.places_stamp = structure_memo_stamp;
    for (long i = 0; i < n; i++) {
      DecisionPoint* node = BasicTask::get_dp_of_task(sequence->subtasks.get(i));
      if (node == nullptr) continue;
      DecisionPoint::PlaceInParent& place = node->rating_round.place_in_parent;
      // A subtask listed twice keeps its first place.
      if (place.stamp != structure_memo_stamp || place.parent != sequence) place = {structure_memo_stamp, sequence, i};
    }
  }
  // Each end read from its own side, as far as its answer.
  memo.first_waiting = n;
  for (long i = 0; i < n && memo.first_waiting == n; i++)
    if (!all_descendent_methods_are_either_scheduled_or_have_quality(
            BasicTask::get_dp_of_task(sequence->subtasks.get(i)), schedule))
      memo.first_waiting = i;
  return &memo;
}
