// The hard tests of method rating: whether a candidate may be placed next at all. Each
// returns the rating unchanged or a failure code, and each stands alone (the exhaustive
// builder calls them one by one).
#include <optional>

#include "foundation/checking_build.h"
#include "foundation/fatal_stop.h"
#include "model/nle.h"
#include "scheduler/rating/method_rating_codes.h"
#include "scheduler/rating/method_rating_support.h"
#include "scheduler/scheduler.h"
#include "scheduler/recompute/qaf_properties.h"
#include "scheduler/recompute/rating_round_memos.h"
#include "scheduler/recompute/shortcut_checks.h"
#include "scheduler/recompute/combine_count.h"

using method_rating::has_quality;
using method_rating::source_node;
using method_rating::strikes_at;

float Scheduler::schedule_only_methods_that_have_some_chance_of_getting_quality(Schedule&, Method*, DecisionPoint* dp,
                                                                                float rating) {
  if (dp->combined_outcomes->quality.some_values_are_gt_zero()) return rating;
  return FAILED_DUE_TO_ZERO_INITIAL_QUALITY;
}

float Scheduler::enforce_enables(Schedule& schedule, Method* method, DecisionPoint* dp, float rating) {
  NLEList& incoming = *dp->affected_by_actually;
  for (long i = 0; i < incoming.length() && rating >= 0.0f; i++) {
    NLE* e = incoming.get(i);
    if (e->type != NLE_ENABLES) continue;
    DecisionPoint* source = source_node(e);
    if (source != nullptr) source->is_enabler_in_current_schedule = 1;
    if (!has_quality(source)) rating = FAILED_ENFORCE_ENABLES_DUE_TO_QUALITY;
  }

  MyTime earliest = UNSET_TIME;
  if (rating >= 0.0f) {
    earliest = 0.0f;
    MyTime next_start = schedule.get_next_expected_start_time();
    for (long i = 0; i < incoming.length(); i++) {
      NLE* e = incoming.get(i);
      if (e->type != NLE_ENABLES || !(e->propagation_delay_value(schedule_with.d) > 0.0f)) continue;
      DecisionPoint* source = source_node(e);
      if (source->quality_time() == UNSET_TIME) fatal_stop("%s", "Error, expected finish is empty.\n");
      MyTime t = strikes_at(e, source, schedule_with.d);
      if (t > next_start) {
        rating = FAILED_ENFORCE_ENABLES_DUE_TO_DELAY;
        if (t > earliest) earliest = t;
      }
    }
  }
  if (method->earliest_start_time > earliest && earliest != UNSET_TIME && method->earliest_start_time != UNSET_TIME)
    earliest = method->earliest_start_time;
  dp->earliest_method_may_be_scheduled = earliest;
  return rating;
}

float Scheduler::enforce_disables(Schedule& schedule, Method*, DecisionPoint* dp, float rating) {
  float sum = 0.0f;
  MyTime next_start = schedule.get_next_expected_start_time();
  NLEList& incoming = *dp->affected_by_actually;
  for (long i = 0; i < incoming.length() && rating >= 0.0f; i++) {
    NLE* e = incoming.get(i);
    DecisionPoint* source = source_node(e);
    if (e->type != NLE_DISABLES || !has_quality(source)) continue;
    if (strikes_at(e, source, schedule_with.d) <= next_start)
      sum += 1.0f - source->working_quality.get_probability_value_is_zero();
  }
  if (sum >= 0.75f) {
    // Later tests treat the method as placed: it can no longer achieve anything. A method
    // already locked alone (found so in an earlier round) changes nothing the round's memos
    // read, so they hold.
    bool lock_is_new = dp->working_values_are_locked != 1 || dp->task_has_other_nodes();
    if (dp->working_values_are_locked != 1) dp->note_write();
    dp->working_values_are_locked = 1;
    dp->share_working_values_with_the_other_nodes_of_task();
    if (lock_is_new) renew_rating_round();
    return FAILED_ENFORCE_DISABLES;
  }
  return rating;
}

float Scheduler::enforce_seq_and_seq_sum(Schedule& schedule, Method* method, DecisionPoint* dp, float rating) {
  const float answer = sequence_rating(schedule, method, rating);
  if (checking_build && (rating_round_stamp != 0 || structure_memo_stamp != 0)) {
    // The round's and the build's memos, against the walk that reads the tree afresh.
    const long round = rating_round_stamp, build = structure_memo_stamp;
    rating_round_stamp = structure_memo_stamp = 0;
    const float long_way = sequence_rating(schedule, method, rating);
    rating_round_stamp = round;
    structure_memo_stamp = build;
    if (long_way != answer)
      fatal_stop("The sequence and waiting memos of a round answer otherwise than the long way for %s.\n",
                 dp->of_task_chars());
  }
  return answer;
}

float Scheduler::sequence_rating(Schedule& schedule, Method* method, float rating) {
  // Without a sequence above, nothing can be broken.
  DecisionPoint* above = rating_round_memo::task_above_of(method, rating_round_stamp != 0 ? structure_memo_stamp : 0);
  if (above != nullptr && !above->build.sequence_above) return rating;
  // On a single path of supertasks the branch under each ancestor is the task the walk
  // came up from; shared subtasks may put the method under several of its subtasks.
  bool single_path = true;
  if (above != nullptr) {
    single_path = above->build.task_single_path;
  } else {
    for (BasicTask* t = method; single_path && t->supertasks.length() > 0; t = t->supertasks.get(0))
      single_path = t->supertasks.length() == 1;
  }
  return sequence_broken_above(method, method, schedule, single_path) ? FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX
                                                                      : rating;
}

namespace {
bool has_quality_or_time(DecisionPoint* node) {
  return node != nullptr && (node->quality_time() != UNSET_TIME || has_quality(node));
}
}  // namespace

namespace {
// Whether a subtask after `position` has quality or a time. Read afresh at every rating:
// a rating's recomputation may give a subtask its values within the round.
bool quality_after(BasicTask* sequence, long position) {
  for (long i = sequence->subtasks.length() - 1; i > position; i--)
    if (has_quality_or_time(BasicTask::get_dp_of_task(sequence->subtasks.get(i)))) return true;
  return false;
}
}  // namespace

bool Scheduler::sequence_broken_at(BasicTask* ancestor, DecisionPoint* holder, BasicTask* task, Method* method,
                                   Schedule& schedule, bool single_path) {
  // Within a round the answers are read from the node's memo: O(1) on a single path.
  DecisionPoint::SequenceMemo* memo = sequence_memo_of(ancestor, holder, schedule);
  long position = -1;
  if (memo != nullptr && single_path) {
    DecisionPoint* node = BasicTask::get_dp_of_task(task);
    const DecisionPoint::PlaceInParent* place = node != nullptr ? &node->rating_round.place_in_parent : nullptr;
    if (place != nullptr && structure_memo_stamp != 0 && place->stamp == structure_memo_stamp &&
        place->parent == ancestor)
      position = place->position;
    for (long i = 0; i < ancestor->subtasks.length() && position == -1; i++)
      if (ancestor->subtasks.get(i) == task) position = i;
  } else {
    // Positions in this task's own list: a shared subtask's child number may be the one it
    // has under another parent.
    for (long i = 0; i < ancestor->subtasks.length() && position == -1; i++) {
      BasicTask* sub = ancestor->subtasks.get(i);
      if (sub == method || method->is_ancestor(sub)) position = i;
    }
  }
  if (memo != nullptr) return memo->first_waiting < position || quality_after(ancestor, position);
  for (long i = 0; i < ancestor->subtasks.length(); i++) {
    BasicTask* sub = ancestor->subtasks.get(i);
    DecisionPoint* node = BasicTask::get_dp_of_task(sub);
    if (i < position) {
      if (!all_descendent_methods_are_either_scheduled_or_have_quality(node, schedule)) return true;
    } else if (i > position) {
      if (has_quality_or_time(node)) return true;
    }
  }
  return false;
}

// Visits the ancestors in the order list_all_ancestors lists them (each supertask, then
// its own ancestors), stopping at the first broken sequence; walked in place because it
// runs for every rating.
bool Scheduler::sequence_broken_above(BasicTask* task, Method* method, Schedule& schedule, bool single_path) {
  DecisionPoint* node = rating_round_stamp != 0 && single_path ? BasicTask::get_dp_of_task(task) : nullptr;
  bool broken = false;
  if (node != nullptr && structure_memo_stamp != 0 && node->build.task_above_stamp == structure_memo_stamp &&
      node->build.node_above != nullptr) {
    // The supertask, its node and its kind as the build found them: the walk up reads the
    // nodes alone.
    DecisionPoint* above = node->build.node_above;
    broken = node->build.task_above_is_sequence &&
             sequence_broken_at(node->build.task_above, above, task, method, schedule, single_path);
    broken = broken || sequence_broken_above(node->build.task_above, method, schedule, single_path);
  } else {
    for (long s = 0; s < task->supertasks.length() && !broken; s++) {
      BasicTask* ancestor = task->supertasks.get(s);
      broken = (qaf_properties(ancestor->qaf).is_sequence &&
                sequence_broken_at(ancestor, nullptr, task, method, schedule, single_path)) ||
               sequence_broken_above(ancestor, method, schedule, single_path);
    }
  }
  return broken;
}


int Scheduler::all_descendent_methods_are_either_scheduled_or_have_quality(DecisionPoint* dp, Schedule& schedule) {
  if (dp == nullptr || schedule.alt_schedule_is_for == nullptr) return 1;
  long build = rating_round_stamp != 0 ? structure_memo_stamp : 0;
  return rating_round_memo::some_method_still_waits(dp->task_or_method, schedule, rating_round_stamp, build) ? 0 : 1;
}

float Scheduler::enforce_hard_deadlines(Schedule& schedule, Method* method, DecisionPoint* dp, float rating) {
  if (method->deadline == UNSET_TIME) return rating;
  Distribution finish;
  schedule.get_expected_finish_time_distribution_if_method_added_to_schedule(
      dp->combined_outcomes->duration, method->percentage_of_duration_used_by_cpu, finish);
  if (finish.get_probability_value_is_gt_x(method->deadline) > 0.75f) return FAILED_ENFORCE_HARD_DEADLINES;
  return rating;
}

namespace {
// Whether a recomputation of the method's node reads the node alone: no effect reaches it,
// it neither consumes nor produces, it stands under one parent, and no step memo records.
bool recomputes_alone(Scheduler& s, Method* method, DecisionPoint* dp) {
  return s.recomputing_plainly() && dp->affected_by_actually->length() == 0 && !dp->task_has_other_nodes() &&
         method->affects_resource->length() == 0 && method->affected_by_resource->length() == 0;
}
}  // namespace

float Scheduler::check_for_hard_resource_disablement(Schedule& schedule, Method* method, DecisionPoint* dp,
                                                     float rating) {
  // The loan of the done values, the method's step on them, and the undo.
  auto the_long_way = [&] {
    method_rating::AncestorTimes times(*this, method);
    MethodNodeValues before = method_rating::lend_done_values(*this, schedule, dp, false);
    calculate_working_qdc_for_task_or_method_and_all_subs(dp, 0);
    float result = has_quality(dp) ? rating : FAILED_DUE_TO_LACK_OF_RESOURCES;
    method_rating::take_back_done_values(*this, dp, before);
    calculate_working_qdc_for_task_or_method_and_all_subs(dp, 0);
    times.give_back();
    return result;
  };
  if (!recomputes_alone(*this, method, dp)) return the_long_way();
  // The checking build makes the long way first, keeps what it left, and puts the node and
  // the count back as they were for the shortcut, which is then compared with it.
  float long_way = 0.0f;
  long long_way_combines = 0;
  std::optional<shortcut_check::TreeValues> left_by_the_long_way;
  const long combines_before = checking_build ? Distribution::report_total_number_of_combine_operations() : 0;
  if (checking_build) {
    MethodNodeValues found;
    dp->keep_values_in(found);
    const int mark = dp->working_change_counter;
    long_way = the_long_way();
    long_way_combines = Distribution::report_total_number_of_combine_operations() - combines_before;
    left_by_the_long_way.emplace(dp);
    dp->give_back_values(found);
    dp->working_change_counter = mark;
    uncount_check_combines(long_way_combines);
  }
  // The method step on the done values, worked out aside: the loan and its undo would
  // leave the node as the second recomputation alone leaves it. A node already current
  // at the loan's generation, or locked, keeps the lent values unrecomputed.
  const int lent_generation = global_working_change_counter + 1;
  bool gains;
  if (dp->working_values_are_locked || dp->working_change_counter == lent_generation) {
    gains = dp->combined_outcomes->quality.some_values_are_gt_zero();
  } else {
    ScratchDistribution quality;
    quality.duplicate(dp->combined_outcomes->quality);
    quality.combine(dp->communicated_quality, VORNA_MAX);
    quality.multiply_all_values_by(method->weighting_factor);
    gains = quality.some_values_are_gt_zero();
  }
  if (!dp->working_values_are_locked) {
    dp->working_change_counter = lent_generation;
    calculate_working_qdc_for_task_or_method_and_all_subs(dp, 0);
  }
  rating_step_left_resources = true;
  const float result = gains ? rating : FAILED_DUE_TO_LACK_OF_RESOURCES;
  if (checking_build &&
      (!same_bits(result, long_way) ||
       Distribution::report_total_number_of_combine_operations() - combines_before != long_way_combines ||
       left_by_the_long_way->first_difference() != nullptr || left_by_the_long_way->first_other_mark() != nullptr))
    fatal_stop("The resource test's step of %s alone, worked out aside, gives otherwise than the long way.\n",
               dp->of_task_chars());
  return result;
}

float Scheduler::enforce_earliest_start_time(Schedule& schedule, Method* method, DecisionPoint* dp, float rating) {
  MyTime est = method->earliest_start_time;
  if (est != UNSET_TIME && est > schedule.get_next_expected_start_time()) {
    dp->earliest_method_may_be_scheduled = est;
    return FAILED_ENFORCE_EARLIEST_START_TIME;
  }
  return rating;
}
