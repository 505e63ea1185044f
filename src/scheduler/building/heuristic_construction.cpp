// The greedy builder: rate every waiting method, place the best, repeat. Methods that
// must wait (for an enabler's result or their earliest start) are rated again with idle
// time in front; a waiting method that would miss its deadline behind the best one goes
// first; another agent's method that becomes due earlier goes first too.
#include <cstdio>
#include <string>
#include <unordered_set>

#include "foundation/fatal_stop.h"
#include "scheduler/rating/method_rating_codes.h"
#include "scheduler/scheduler.h"

namespace {
// The two rating codes for a method that could run once idle time is put in front of it.
bool waits_for_slack(float rating) {
  return rating == FAILED_ENFORCE_ENABLES_DUE_TO_DELAY || rating == FAILED_ENFORCE_EARLIEST_START_TIME;
}

// The stamp of the memos a round of ratings keeps, on for one round (and off again however
// the round ends).
class RatingRound {
 public:
  // Each round takes a fresh stamp from the shared counter; a stamp of 0 means no round is on, so
  // calling end early and again from the destructor is harmless.
  explicit RatingRound(Scheduler& s) : s(s) { s.rating_round_stamp = ++s.memo_stamps_used; }
  ~RatingRound() { end(); }
  RatingRound(const RatingRound&) = delete;
  RatingRound& operator=(const RatingRound&) = delete;
  void end() { s.rating_round_stamp = 0; }

 private:
  Scheduler& s;
};

// The stamp of what ratings read of the task structure, for one greedy build.
class StructureMemoBuild {
 public:
  // Same scheme as RatingRound, but it stays on for the whole build, filing included.
  explicit StructureMemoBuild(Scheduler& s) : s(s) { s.structure_memo_stamp = ++s.memo_stamps_used; }
  ~StructureMemoBuild() { s.structure_memo_stamp = 0; }
  StructureMemoBuild(const StructureMemoBuild&) = delete;
  StructureMemoBuild& operator=(const StructureMemoBuild&) = delete;

 private:
  Scheduler& s;
};
}  // namespace

Schedule* Scheduler::heuristically_build_schedule_for_given_alternative(DecisionPoint* root, Alternative* alt) {
  StructureMemoBuild structure(*this);
  Schedule* schedule = begin_schedule_for_alternative(alt);
  schedule->index_alternative_methods();
  TaskList waiting;
  // Each method once, in its first place: the timeline holds a method at most once.
  std::unordered_set<BasicTask*> listed;
  for (long i = 0; i < alt->method_list.length(); i++)
    if (listed.insert(alt->method_list.get(i)).second) waiting.append(alt->method_list.get(i));
  // Runs before the locked methods are dropped, on the full waiting list.
  check_remaining_methods_for_hard_dont_commitments_who_now_need_earliest_start_time_set(waiting,
                                                                                         start_time_to_schedule_for);
  // Walks backwards so that removing an entry never shifts an entry not yet visited.
  for (long i = waiting.length() - 1; i >= 0; i--) {
    DecisionPoint* dp = BasicTask::get_dp_of_task(waiting.get(i));
    if (dp != nullptr && dp->working_values_are_always_locked == 1) waiting.remove(i, 0);
  }
  // One buffer for the whole build; all of it is appended after each update.
  std::string notes;
  // Promised quality that has arrived by the start time is applied before the first rating.
  update_expectations_to_reflect_any_non_local_commitments(start_time_to_schedule_for, notes);
  schedule->annotations += notes;

  // Each pass either places one method or ends the build.
  while (waiting.length() > 0) {
    schedule->annotations_from_last_method_rating_run.clear();
    Method* method = get_method_with_higest_rating(*schedule, waiting);
    // The fallback adds idle time up to the earliest candidate whose last rating asked for a wait,
    // takes that candidate out, and rates all waiting methods again. It stops when a method is
    // returned or when no candidate qualifies.
    if (method == nullptr) {
      TaskList candidates;
      candidates.append_list_not_copy_items(&waiting);
      while (method == nullptr && candidates.length() > 0) {
        DecisionPoint* delayed = find_earliest_method_that_needs_delay(candidates);
        if (delayed == nullptr) break;
        candidates.remove(delayed->task_or_method, 0);
        // Unlike the trial slack during rating, this slack stays in the schedule.
        schedule->add_slack_time_element(delayed->earliest_method_may_be_scheduled);
        end_of_the_current_working_schedule = schedule->get_next_expected_start_time();
        // Commitments that arrive by the new end of the schedule now count for the next rating.
        update_expectations_to_reflect_any_non_local_commitments(end_of_the_current_working_schedule, notes);
        schedule->annotations_from_last_method_rating_run += "\tAdded a delay and re-rated.\n";
        schedule->annotations += notes;
        method = get_method_with_higest_rating(*schedule, waiting);
      }
      candidates.delete_list(0);
      // Nothing can go: what was never placed is left out.
      if (method == nullptr) {
        waiting.delete_list(0);
        break;
      }
    }
    add_method_to_schedule(*schedule, method);
    // After each placement, the hard don't commitments are checked again against the new next
    // start time.
    waiting.remove(method, 0);
    check_remaining_methods_for_hard_dont_commitments_who_now_need_earliest_start_time_set(
        waiting, schedule->get_next_expected_start_time());
  }

  finish_schedule_quality(*schedule);
  // Filing may prune or change alternatives: later tests walk the list again.
  schedule->forget_alternative_index();
  return file_finished_schedule(schedule, alt, root, 1, 1, 0);
}

Method* Scheduler::get_method_with_higest_rating(Schedule& schedule, TaskList& waiting) {
  // The best rating starts at 0, so only a rating of at least 0 can make a method the best.
  float best_rating = 0.0f;
  Method* best = nullptr;
  DecisionPointList needs_slack;
  DecisionPointList non_local;
  long rated = 0;
  bool sequence_out_of_order = false;
  // Nothing a rating reads of the waiting methods changes between ratings but a lock,
  // which renews the stamp. The round ends with the loop: the slack test after it rates
  // on other schedules.
  RatingRound memo(*this);
  // The pass over the waiting list runs again only when the first pass saw a sequence failure.
  // Because rated counts across passes, it can never run a third time. With 3 waiting methods,
  // rated is 3 after the first pass, which may trigger a repeat, and 6 after the second, which
  // always stops. best and the sequence flag are not reset between passes.
  for (;;) {
    if (rated != 0) schedule.annotations_from_last_method_rating_run += "\tIterated for seq-sum checking.\n";
    needs_slack.delete_list(0);
    non_local.delete_list(0);
    for (long i = 0; i < waiting.length(); i++) {
      rated++;
      Method* method = static_cast<Method*>(waiting.get(i));
      if (method->method_is_complete) continue;
      DecisionPoint* dp = BasicTask::get_dp_of_task(method);
      // Methods of other agents are not rated; they compete only by their earliest start.
      if (method->method_is_local == 0) {
        non_local.append(dp);
        continue;
      }
      dp->method_rating = rate_method(schedule, method);
      // Equal ratings: the later method wins.
      if (dp->method_rating >= best_rating) {
        best_rating = dp->method_rating;
        best = method;
      }
      // Rates the method again with idle time up to its earliest start. The idle time is then
      // removed, and the earliest start is restored in case the second rating changed it. The
      // stored rating is the one with the wait.
      if (waits_for_slack(dp->method_rating)) {
        needs_slack.append(dp);
        MyTime earliest = dp->earliest_method_may_be_scheduled;
        schedule.add_slack_time_element(earliest);
        end_of_the_current_working_schedule = schedule.get_next_expected_start_time();
        dp->method_rating = rate_method(schedule, method);
        schedule.remove_any_trailing_slack_time_elements();
        end_of_the_current_working_schedule = schedule.get_next_expected_start_time();
        dp->earliest_method_may_be_scheduled = earliest;
      }
      // Tested on the rating stored last, which is the one with the wait when the method needed
      // one.
      if (dp->method_rating == FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX) sequence_out_of_order = true;
    }
    if (!(rated == waiting.length() && sequence_out_of_order)) break;
  }
  memo.end();

  // Without a best method, the choice falls to the highest-rated of those needing slack, by their
  // ratings with the wait.
  Method* choice = best != nullptr
                       ? evaluate_methods_that_need_slack_in_front_and_move_forward_if_appropriate(best, needs_slack,
                                                                                                    schedule)
                       : select_highest_rated_method_from_this_list(needs_slack);
  DecisionPoint* earliest_non_local = find_earliest_method_in_list(non_local);
  // A non-local method wins only if it is due strictly earlier than the choice, or if nothing else
  // was chosen.
  if (earliest_non_local != nullptr &&
      (choice == nullptr || BasicTask::get_dp_of_task(choice)->earliest_method_may_be_scheduled >
                                earliest_non_local->earliest_method_may_be_scheduled))
    choice = static_cast<Method*>(earliest_non_local->task_or_method);
  needs_slack.delete_list(0);
  non_local.delete_list(0);
  return choice;
}

Method* Scheduler::evaluate_methods_that_need_slack_in_front_and_move_forward_if_appropriate(
    Method* best, DecisionPointList& needs_slack, Schedule& schedule) {
  if (best == nullptr || needs_slack.length() == 0) return best;
  DecisionPoint* best_dp = BasicTask::get_dp_of_task(best);
  Distribution finish;
  schedule.get_expected_finish_time_distribution_if_method_added_to_schedule(
      best_dp->combined_outcomes->duration, best->percentage_of_duration_used_by_cpu, finish);
  // The finish time once the best method is placed, read from its distribution with the same
  // selector (schedule_with.d) as the durations below.
  float after_best = finish.get_specified_value(schedule_with.d);
  DecisionPointList urgent;
  for (long i = 0; i < needs_slack.length(); i++) {
    DecisionPoint* dp = needs_slack.get(i);
    // A waiting method is urgent when it cannot meet its deadline if started right after best:
    // finishing at 40 with a duration of 15 gives 55, which misses a deadline of 50. A method with
    // an unset deadline is never urgent.
    float t = after_best + dp->combined_outcomes->duration.get_specified_value(schedule_with.d);
    MyTime deadline = dp->task_or_method->deadline;
    if (deadline != UNSET_TIME && t > deadline) urgent.append(dp);
  }
  Method* choice = urgent.length() > 0 ? select_highest_rated_method_from_this_list(urgent) : best;
  urgent.delete_list(0);
  return choice;
}

Method* Scheduler::select_highest_rated_method_from_this_list(DecisionPointList& list) {
  DecisionPoint* best = nullptr;
  for (long i = 0; i < list.length(); i++) {
    DecisionPoint* dp = list.get(i);
    // On equal ratings the first in the list wins, unlike the rating loop, where the later method
    // wins.
    if (best == nullptr || dp->method_rating > best->method_rating) best = dp;
  }
  return best != nullptr ? static_cast<Method*>(best->task_or_method) : nullptr;
}

DecisionPoint* Scheduler::find_earliest_method_in_list(DecisionPointList& list) {
  DecisionPoint* earliest = nullptr;
  for (long i = 0; i < list.length(); i++) {
    DecisionPoint* dp = list.get(i);
    // On equal times the first in the list wins. An empty list gives nullptr.
    if (earliest == nullptr || dp->earliest_method_may_be_scheduled < earliest->earliest_method_may_be_scheduled)
      earliest = dp;
  }
  return earliest;
}

DecisionPoint* Scheduler::find_earliest_method_that_needs_delay(TaskList& methods) {
  float best_time = 2147483648.0f;
  DecisionPoint* found = nullptr;
  for (long i = 0; i < methods.length(); i++) {
    DecisionPoint* dp = BasicTask::get_dp_of_task(methods.get(i));
    if (dp == nullptr) continue;
    MyTime t = dp->earliest_method_may_be_scheduled;
    // Only times below the starting bound qualify, and only for methods whose last rating asked
    // for a wait; methods without a decision point are skipped.
    if (t < best_time && t != UNSET_TIME && waits_for_slack(dp->method_rating)) {
      best_time = t;
      found = dp;
    }
  }
  return found;
}

void Scheduler::update_expectations_to_reflect_any_non_local_commitments(float time, std::string& notes) {
  for (long i = 0; i < all_non_local_commitments.length(); i++) {
    Commitment* c = all_non_local_commitments.get(i);
    // A non-local commitment must be attached to exactly one decision point; both more and none
    // stop the process.
    if (c->dps_for_tasks->length() > 1) {
      fprintf(stderr, "Error with commitment and non-local method.\n");
      c->print_by_invoking_appropriate_child_classes_print(stderr);
      c->dps_for_tasks->print(stderr);
      fatal_stop("%s", "Non local task detected with multiple task connections.\n");
    }
    DecisionPoint* dp = c->dps_for_tasks->length() == 1 ? c->dps_for_tasks->get(0L) : nullptr;
    if (dp == nullptr) fatal_stop("%s", "Error, nonlocal commitment not attached to dp.\n");
    NonLocalCommitment* promise = c->as_non_local();
    if (promise == nullptr) continue;
    // Written as a negated <=, which also skips an arrival time that compares false, such as NaN.
    // A locked node is skipped, and the lock set below makes each commitment apply once.
    if (!(promise->expected_arrival_time <= time) || dp->working_values_are_locked) continue;
    dp->working_quality.duplicate(promise->quality);
    dp->take_working_quality_as_base();
    dp->set_quality_time(promise->expected_arrival_time);
    // Every node of the task gets the promised quality before the trees are recalculated.
    dp->share_working_values_with_the_other_nodes_of_task();
    global_working_change_counter++;
    recalculate_trees_of_task(dp);
    dp->working_values_are_locked = 1;
    dp->note_write();
    MyTime arrives = dp->quality_time();
    // Each node of the task lets its supertasks react to the quality arriving at that time.
    dp->for_each_node_of_task([arrives](DecisionPoint* node) { node->check_supers_for_newly_acquired_quality(arrives); });
    dp->working_values_are_locked = 1;
    // The other agent's method costs this agent no time and no money.
    dp->working_duration.set_to_100_percent_zero_value();
    dp->working_cost.set_to_100_percent_zero_value();
    dp->take_working_values_as_base();
    dp->share_working_values_with_the_other_nodes_of_task();
    char line[64];
    snprintf(line, sizeof line, "%f", promise->expected_arrival_time);
    notes += std::string("\t Per non-local commitment, quality arrives at ") + dp->of_task + " at time " + line + "\n";
  }
}
