// Reschedule envelopes: for each method of a finished schedule, how low its quality and
// how high the aggregate cost and its finish time may go before rebuilding pays.
#include <cstdio>

#include "foundation/fatal_stop.h"
#include "foundation/system_wrappers.h"
#include "scheduler/scheduler.h"

namespace {

// One reminder per function the envelopes do not handle, for the whole process.
OnceOnlyFlag sum_all_reminder;
OnceOnlyFlag only_one_reminder;
OnceOnlyFlag sigmoid_reminder;
OnceOnlyFlag seq_reminder;
OnceOnlyFlag seq_sum_reminder;
OnceOnlyFlag seq_min_reminder;
OnceOnlyFlag seq_max_reminder;

// A quality just above zero, used as the lower bound whenever an element must still produce some
// quality.
constexpr float SOME_QUALITY = 0.00001f;

void remind_once(OnceOnlyFlag& flag, const char* qaf_name) {
  // When Scheduler::silent is set, first_time is never called, so silent mode suppresses the
  // reminder without using up the flag.
  if (Scheduler::silent == 0 && flag.first_time())
    fprintf(stderr, "Reminder: Rescheduling envelopes for %s qaf are disabled.\n", qaf_name);
}

}  // namespace

// Walks the timeline in order, carrying the money already spent plus the specified cost of each
// earlier element; with 10 spent and elements costing 4 and 6, their cost envelope maxima are 14
// and 20.
void Scheduler::calculate_reschedule_envelopes_for_schedule(Schedule& schedule) {
  float cost_so_far = money_spent_thus_far;
  ScheduleElementList& timeline = schedule.timeline_schedule;
  for (long i = 0; i < timeline.length(); i++) {
    ScheduleElement* e = timeline.get(i);
    // Each element is computed before its own cost is added, because
    // calculate_reschedule_envelopes_for_element adds that cost itself.
    calculate_reschedule_envelopes_for_element(e, cost_so_far);
    cost_so_far += e->cost.get_specified_value(schedule_with.c);
    // A disabled dimension gets the Envelope default meaning no bound, overwriting what was just
    // computed; slack elements skipped by the element pass still get these resets and still add
    // their cost.
    if (envelope_toggles.c == 0) e->aggregate_cost_envelope.max = 99999.0f;
    if (envelope_toggles.d == 0) e->finish_time_envelope.max = 99999.0f;
    if (envelope_toggles.q == 0) e->quality_envelope.min = -1.0f;
  }
}

void Scheduler::calculate_reschedule_envelopes_for_element(ScheduleElement* e, float cost_so_far) {
  if (e->element_is_for_slack_time()) return;
  Envelope& envelope = e->quality_envelope;
  Method* method = e->method_to_execute;
  // Uses the element's own decision point when it is set, otherwise the one found from the method.
  DecisionPoint* method_dp = e->dp_of_method != nullptr ? e->dp_of_method : BasicTask::get_dp_of_task(method);
  if (method_dp != nullptr && method_dp->is_enabler_in_current_schedule == 1) envelope.min = SOME_QUALITY;

  TaskList ancestors;
  if (method != nullptr) method->list_all_ancestors(ancestors);
  for (long i = 0; i < ancestors.length(); i++) {
    BasicTask* ancestor = ancestors.get(i);
    DecisionPoint* adp = BasicTask::get_dp_of_task(ancestor);
    if (adp == nullptr) continue;
    Distribution& w = adp->working_quality;
    float v = w.get_specified_value(schedule_with.q);
    // A specified value of 0 is replaced by the smallest value above zero that the distribution
    // holds.
    if (v == 0.0f) v = w.get_least_value_gt_zero();
    if (adp->is_enabler_in_current_schedule == 1 && envelope.min == 0.0f) envelope.min = SOME_QUALITY;
    switch (ancestor->qaf) {
      case VORNA_SUM:
      case VORNA_MAX:
        // Only when the ancestor's value lies within this element's quality range does the
        // ancestor's least working quality become the lower bound, which is never left at or below
        // zero.
        if (e->quality.get_value_min() <= v && v <= e->quality.get_value_max()) {
          float least = w.get_value_min();
          if (least > envelope.min) {
            envelope.min = least;
            if (envelope.min <= 0.0f) envelope.min = SOME_QUALITY;
          } else if (least == 0.0f && envelope.min <= 0.0f) {
            envelope.min = SOME_QUALITY;
          }
        }
        // Under a max ancestor, the element's quality envelope max is capped at the ancestor's
        // value.
        if (ancestor->qaf == VORNA_MAX && v < envelope.max) envelope.max = v;
        break;
      case VORNA_MIN:
        // A min ancestor raises the bound to its own value.
        if (v > envelope.min) envelope.min = v;
        break;
      case VORNA_SUM_ALL:
        remind_once(sum_all_reminder, "SUM_ALL");
        break;
      case VORNA_ONLY_ONE:
        remind_once(only_one_reminder, "ONLY_ONE");
        break;
      case VORNA_SIGMOID:
        remind_once(sigmoid_reminder, "SIGMOID");
        break;
      case VORNA_SEQ:
        remind_once(seq_reminder, "SEQ");
        break;
      case VORNA_SEQ_SUM:
        remind_once(seq_sum_reminder, "SEQ_SUM");
        break;
      case VORNA_SEQ_MIN:
        remind_once(seq_min_reminder, "SEQ_MIN");
        break;
      case VORNA_SEQ_MAX:
        remind_once(seq_max_reminder, "SEQ_MAX");
        break;
      default:
        // The ancestor list is released before fatal_stop, as it is on the normal path.
        ancestors.delete_list(0);
        fatal_stop("Undefined qaf - internal error.\n");
    }
  }
  ancestors.delete_list(0);
  // The finish time and cost maxima come from the schedule's duration and cost specifications, and
  // the cost bound includes everything spent before this element.
  e->finish_time_envelope.max = e->finish_time_distribution.get_specified_value(schedule_with.d);
  e->aggregate_cost_envelope.max = e->cost.get_specified_value(schedule_with.c) + cost_so_far;
}
