// Schedules: the final bookkeeping, commitments left open, sameness, copies, and the
// operations of the list of a round's schedules.
#include <cstdio>

#include "foundation/fatal_stop.h"
#include "foundation/tagged_new.h"
#include "scheduler/alternatives/alternative.h"
#include "scheduler/schedules/schedule.h"

// Shared by the whole process rather than kept per schedule, so slack ids keep counting across
// schedules until the reset below sets the counter back to zero.
long Schedule_Element_Creation_Counter = 0;

void reset_schedule_element_creation_counter() { Schedule_Element_Creation_Counter = 0; }

// ---------------------------------------------------------------- the alternative's methods

bool Schedule::alternative_holds(const BasicTask* task) {
  // Without an alternative the answer is false, even when an index was taken.
  if (alt_schedule_is_for == nullptr) return false;
  // The set is a snapshot of method_list taken when it was indexed. Tasks added to or removed from
  // the list afterwards are not seen until index_alternative_methods or forget_alternative_index
  // runs again.
  if (alternative_is_indexed) return alternative_methods.count(task) != 0;
  // in_list takes a non-const pointer, hence the cast. This path walks the whole list on every
  // call.
  return alt_schedule_is_for->method_list.in_list(const_cast<BasicTask*>(task)) != 0;
}

void Schedule::index_alternative_methods() {
  // Cleared first so that a second indexing keeps no methods of an earlier alternative.
  alternative_methods.clear();
  if (alt_schedule_is_for != nullptr) {
    TaskList& methods = alt_schedule_is_for->method_list;
    for (long i = 0; i < methods.length(); i++) alternative_methods.insert(methods.get(i));
  }
  // Set even when there is no alternative; alternative_holds still answers false from its first
  // check.
  alternative_is_indexed = true;
}

void Schedule::forget_alternative_index() {
  // After this, alternative_holds walks method_list again.
  alternative_methods.clear();
  alternative_is_indexed = false;
}

// ---------------------------------------------------------------- ScheduleElement

ScheduleElement* ScheduleElement::duplicate_element_but_not_supporting_data_structures() {
  // The copy leaves method_to_execute and dp_of_method null, so it cannot be run or verified
  // against a task structure. The method id is copied, so this_is_the_same treats the copy and its
  // source as equal.
  ScheduleElement* copy = new ("ScheduleElement::duplicate_element_but_not_supporting_data_structures") ScheduleElement;
  copy->method_id = method_id;
  copy->required_quality = required_quality;
  copy->required_duration = required_duration;
  copy->finish_time_distribution.duplicate(finish_time_distribution);
  copy->start_time_distribution.duplicate(start_time_distribution);
  copy->total_schedule_cost_to_end_of_this_method.duplicate(total_schedule_cost_to_end_of_this_method);
  copy->methods_finish_time_changed_due_to_overlap = methods_finish_time_changed_due_to_overlap;
  copy->element_is_slack_element = element_is_slack_element;
  copy->cost.duplicate(cost);
  copy->quality.duplicate(quality);
  copy->duration.duplicate(duration);
  copy->quality_envelope = quality_envelope;
  copy->aggregate_cost_envelope = aggregate_cost_envelope;
  copy->finish_time_envelope = finish_time_envelope;
  copy->q_at_tg_after_this_method_executes.duplicate(q_at_tg_after_this_method_executes);
  copy->unused_cpu_time = unused_cpu_time;
  return copy;
}

void ScheduleElement::duplicate(ScheduleElement&) { fatal_stop("Error, schedule element duplicate is not done.\n"); }

void ScheduleElementList::duplicate(ScheduleElementList& other) {
  // Without this check, delete_list would free the source's elements before they were copied.
  if (&other == this) return;
  // The argument 1 frees the elements this list owned.
  delete_list(1);
  for (long i = 0; i < other.length(); i++)
    append(other.get(i)->duplicate_element_but_not_supporting_data_structures());
}

// ---------------------------------------------------------------- Schedule

void Schedule::schedule_is_complete_do_final_bookkeeping() {
  // An empty timeline gets its cost, finish time and quality set by replace_with(1.0f, 0.0f), so
  // the probabilities below read filled distributions.
  if (timeline_schedule.length() == 0) {
    cost.replace_with(1.0f, 0.0f);
    finish_time.replace_with(1.0f, 0.0f);
    quality.replace_with(1.0f, 0.0f);
  }
  // This is only a warning: the probabilities are still computed from whatever the distributions
  // hold.
  if (quality.length() == 0 || finish_time.length() == 0 || cost.length() == 0) {
    fprintf(stderr, "%s%s%s%s%s%s", "Warning, schedule_is_complete_do_final_bookkeeping",
            " was called for a schedule that is missing at least one", " of its q,c, or d distributions.  ",
            "This is probably because ", "calc_sched_overall_quality_from_working_qualities_of_dps",
            " needs to be called first and hasn't been.\n");
  }
  // Quality counts the outcomes at or above the value chosen by schedule_with.q. Cost and finish
  // time below count the outcomes at or below theirs. For example, a quality of 4 or 6 with
  // probability 0.5 each and a chosen value of 5 gives 0.5.
  prob_expected_q_or_better = quality.get_probability_value_is_gt_or_equal_to_x(quality.get_specified_value(schedule_with.q));
  prob_expected_c_or_better = cost.get_probability_value_is_lt_or_equal_to_x(cost.get_specified_value(schedule_with.c));
  prob_expected_d_or_better =
      finish_time.get_probability_value_is_lt_or_equal_to_x(finish_time.get_specified_value(schedule_with.d));
}

void Schedule::all_undetermined_are_now_violated() {
  for (long i = 0; i < undetermined_local_commitments.length(); i++) {
    Commitment* c = undetermined_local_commitments.get(i);
    // A commitment marked neither proposed nor existing is still moved, but it is counted in
    // neither per-kind counter.
    if (c->existing_or_proposed == COMMITMENT_IS_PROPOSED) num_proposed_local_commitments_violated++;
    if (c->existing_or_proposed == COMMITMENT_IS_EXISTING) num_existing_local_commitments_violated++;
    violated_local_commitments.append(c);
  }
  // empty_list lets go of the commitments without freeing them; they are shared with the
  // scheduler.
  undetermined_local_commitments.empty_list();
  // The total is taken from the list, so it includes commitments violated earlier: 2 already
  // violated plus 3 undetermined give 5.
  num_violated_local_commitments = static_cast<int>(violated_local_commitments.length());
}

int Schedule::this_is_the_same(Schedule* other) {
  // Position by position: joined ids would make [a, bc] equal to [ab, c].
  ScheduleElementList& mine = timeline_schedule;
  ScheduleElementList& theirs = other->timeline_schedule;
  // Only ids are compared, not distributions or rating, and two empty timelines count as the same.
  // Slack ids carry their creation number, so slack at the same position, made at different times,
  // makes two schedules differ.
  if (mine.length() != theirs.length()) return 0;
  for (long i = 0; i < mine.length(); i++)
    if (mine.get(i)->method_id != theirs.get(i)->method_id) return 0;
  return 1;
}

Schedule* Schedule::duplicate_schedule_but_not_supporting_data_structures() {
  // Scheduler, alternative, alternative index and commitment lists are not copied and stay at
  // their defaults; the flag below marks the result as such a copy.
  Schedule* copy = new ("Schedule::duplicate_schedule_but_not_supporting_data_structures") Schedule;
  copy->start_time_to_schedule_for = start_time_to_schedule_for;
  copy->num_satisfied_local_commitments = num_satisfied_local_commitments;
  copy->num_violated_local_commitments = num_violated_local_commitments;
  copy->num_existing_local_commitments_satisfied = num_existing_local_commitments_satisfied;
  copy->num_proposed_local_commitments_satisfied = num_proposed_local_commitments_satisfied;
  copy->num_existing_local_commitments_violated = num_existing_local_commitments_violated;
  copy->num_proposed_local_commitments_violated = num_proposed_local_commitments_violated;
  copy->overall_deadline = overall_deadline;
  copy->overall_max_cost = overall_max_cost;
  copy->rating = rating;
  // The id is kept, so ScheduleList::has_key finds both the source and the copy by it.
  copy->id = id;
  copy->schedule_with = schedule_with;
  copy->quality.duplicate(quality);
  copy->cost.duplicate(cost);
  copy->finish_time.duplicate(finish_time);
  copy->prob_expected_q_or_better = prob_expected_q_or_better;
  copy->prob_expected_c_or_better = prob_expected_c_or_better;
  copy->prob_expected_d_or_better = prob_expected_d_or_better;
  copy->annotations = annotations;
  copy->annotations_from_last_method_rating_run = annotations_from_last_method_rating_run;
  copy->created_through_simple_copy_has_no_supporting_structures = 1;
  copy->quality_includes_commitment_value = quality_includes_commitment_value;
  // Elements are copied without their method and decision point.
  copy->timeline_schedule.duplicate(timeline_schedule);
  return copy;
}

void Schedule::duplicate(Schedule&) { fatal_stop("Error, schedule duplicate is not complete.\n"); }

// ---------------------------------------------------------------- ScheduleList

long ScheduleList::number_with_non_zero_q() {
  // Counts the schedules whose quality distribution has any value above zero.
  long n = 0;
  for (long i = 0; i < length(); i++)
    if (get(i)->quality.some_values_are_gt_zero()) n++;
  return n;
}

long ScheduleList::append_if_not_already_in_list(Schedule* s) {
  // A linear scan on each call, so building a list of n distinct schedules takes about n squared
  // comparisons.
  for (long i = 0; i < length(); i++)
    if (get(i)->this_is_the_same(s)) return -1;
  append(s);
  // The position of s, now last; the list owns s from here on.
  return length() - 1;
}

void ScheduleList::duplicate(ScheduleList& other) {
  if (&other == this) return;
  // The list is emptied and its schedules freed before the check below. A non-empty other then
  // stops the program through Schedule::duplicate, so nothing is ever copied.
  delete_list(1);
  if (other.length() == 0) return;
  Schedule copy;
  copy.duplicate(*other.get(0L));
}
