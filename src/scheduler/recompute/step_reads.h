// What a node step reads, declared once. The step itself, its record (what `holds` compares
// and `take` keeps), the settled subtree's gather, the ends of the schedule a summary keeps
// and the shortened what-if all read a step's inputs through these.
//
// A method step reads its base (whole), and for each effect in affected_by_actually the
// effect's source node: its working quality and quality time, and whether the effect's
// delay has passed at the end of the schedule; a bounded facilitates also whether its
// bounds are fixed; and the mode when it has effects. A task step reads its children in
// `subs` order (their values; an only child's cost and duration whole), their quality
// times and its own, and, under a function that reads the end, whether every child is in
// time. Both read the quality other agents promised and the task's weighting; with
// commitments included, the commitments; a method that consumes or produces, the working
// resources (so its step is never recorded).
#pragma once

#include <algorithm>
#include <limits>

#include "foundation/shared_types.h"
#include "model/nle.h"
#include "model/task.h"
#include "scheduler/recompute/qaf_properties.h"
#include "scheduler/tree/decision_point.h"

namespace step_reads {

// Each effect of a method's step with its source's node (null where the source has none),
// in the order the step applies them.
template <class F>
void for_each_effect_source(const DecisionPoint* dp, F&& f) {
  NLEList* effects = dp->affected_by_actually;
  for (long i = 0; i < effects->length(); i++) {
    NLE* e = effects->get(i);
    f(i, e, BasicTask::get_dp_of_task(e->from));
  }
}

// Whether f holds for some effect of a method's step and its source's node; stops at the
// first.
template <class F>
bool some_effect_source(const DecisionPoint* dp, F&& f) {
  NLEList* effects = dp->affected_by_actually;
  for (long i = 0; i < effects->length(); i++) {
    NLE* e = effects->get(i);
    if (f(i, e, BasicTask::get_dp_of_task(e->from))) return true;
  }
  return false;
}

// Whether the effect acts at that end of the schedule: its delay has passed since its
// source got quality. The one thing a method step reads of the end.
inline bool effect_in_time(NLE* e, MyTime end_of_schedule) { return e->nle_delay_is_ok(end_of_schedule) != 0; }

// A bounded facilitates fixes its bounds at its first application.
inline bool bounds_known(NLE* e) {
  return e->type != NLE_B_FACILITATES || static_cast<BoundedFacilitates*>(e)->have_received_initial_distributions;
}

// Whether a task step reads the end of the schedule (a sequence sum: whether every child is
// in time).
inline bool task_reads_the_end(const DecisionPoint* dp) {
  return qaf_properties(dp->task_or_method->qaf).reads_end_of_schedule;
}

inline bool in_time(MyTime t, MyTime end_of_schedule) { return t != UNSET_TIME && t <= end_of_schedule; }

inline bool every_child_in_time(DecisionPoint* dp, MyTime end_of_schedule) {
  for (long i = 0; i < dp->subs.length(); i++)
    if (!in_time(dp->subs.get(i)->quality_time(), end_of_schedule)) return false;
  return true;
}

// Narrows [lo, hi) to the ends of the schedule at which the node's step reads of the end
// what it reads at `end`: whether each effect acts (effect_in_time), whether every child is
// in time (every_child_in_time).
inline void narrow_to_the_ends_read(DecisionPoint* dp, MyTime end, MyTime& lo, MyTime& hi) {
  auto split_at = [&](MyTime from) {
    if (from <= end)
      lo = std::max(lo, from);
    else
      hi = std::min(hi, from);
  };
  if (dp->is_method_node()) {
    for_each_effect_source(dp, [&](long, NLE* e, const DecisionPoint* source) {
      if (source == nullptr || source->quality_time() == UNSET_TIME) return;
      split_at(source->quality_time() + e->propagation_delay_value(-2.0f));
    });
    return;
  }
  if (!task_reads_the_end(dp)) return;
  MyTime latest = -std::numeric_limits<MyTime>::infinity();
  for (long i = 0; i < dp->subs.length(); i++) {
    MyTime t = dp->subs.get(i)->quality_time();
    if (t == UNSET_TIME) return;
    latest = std::max(latest, t);
  }
  split_at(latest);
}

}  // namespace step_reads
