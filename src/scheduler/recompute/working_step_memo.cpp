/*
 * Keeps, for each decision point, a record of its last working step: what the step read and what
 * it left on the node. A method step reads its base and its effect sources; a task step reads its
 * children; both read the communicated quality, the weighting and the mode. holds tells whether
 * every input still stands so the step can be skipped, give_back then restores what the step left,
 * and take records a step after it has run. Distribution versions give a fast answer before any
 * comparison of values. A record's serial, valid within one pass, lets a parent treat an input
 * node whose record has not changed as an unchanged input.
 */
#include "scheduler/recompute/working_step_memo.h"

#include "foundation/checking_build.h"
#include "foundation/fatal_stop.h"
#include "model/nle.h"
#include "scheduler/recompute/step_reads.h"
#include "scheduler/tree/decision_point.h"
#include "scheduler/recompute/combine_count.h"

namespace {
// Passes are numbered across every memo, so that a record's pass belongs to one memo.
long passes_begun = 0;
}  // namespace

void KeptValues::keep(const DecisionPoint& dp) {
  time = dp.quality_time();
  quality.duplicate(dp.working_quality);
  cost.duplicate(dp.working_cost);
  duration.duplicate(dp.working_duration);
}

bool holds_values(const DecisionPoint& dp, const Distribution& quality, const Distribution& cost,
                  const Distribution& duration, MyTime time, Sameness level) {
  return dp.quality_time_is(time) && same(quality, dp.working_quality, level) &&
         same(cost, dp.working_cost, level) && same(duration, dp.working_duration, level);
}

// Drawing from the counter shared by all memos gives this pass a number that no other memo's pass
// has had.
void WorkingStepMemo::begin_pass() { pass = ++passes_begun; }

// Returns -1 for pass 0 or for a record not current in this pass; input_unchanged requires a
// serial of at least 0, so -1 never matches.
long WorkingStepRecord::serial_in(const DecisionPoint* node, long pass) {
  const WorkingStepRecord& r = node->step.record;
  return pass != 0 && r.current_in(pass) ? r.serial : -1;
}

// A matching serial means the source's record took no new outputs since the input was read,
// because take raises serial only when the outputs differ; so no values need comparing.
bool input_unchanged(const StepInput& in, const DecisionPoint* node, long pass) {
  return in.serial >= 0 && in.serial == WorkingStepRecord::serial_in(node, pass);
}

namespace {
// Whether `now` still holds `kept`, which was copied whole from it or to it while its
// version was `version`: an unchanged version says so at once, else they are compared to
// `level`.
bool still_as(const Distribution& now, unsigned long long version, const Distribution& kept, Sameness level) {
  // An equal version means the distribution was not written since the copy; the checking build
  // confirms this by a whole comparison before relying on it.
  if (now.version() == version) {
    if (checking_build && !same(now, kept, Sameness::whole))
      fatal_stop("%s", "A distribution of an unchanged version holds other values.\n");
    return true;
  }
  return same(now, kept, level);
}

bool still_as(const Distribution& now, const KeptDistribution& kept, Sameness level) {
  return still_as(now, kept.version, kept.copy, level);
}
}  // namespace

// Cheap scalar checks come first: a different validity, starting quality time, weighting or
// communicated pairs means the step would read other inputs.
bool WorkingStepRecord::holds(DecisionPoint* dp, UncertaintyModeSetting now_mode, MyTime end_of_schedule,
                              long pass) {
  if (!valid || !same_bits(time_before, dp->quality_time()) ||
      !same_bits(weighting, dp->task_or_method->weighting_factor) ||
      !still_as(dp->communicated_quality, communicated_version, copies->communicated, Sameness::pairs))
    return false;
  if (dp->is_method_node()) {
    if (!still_as(dp->base_quality, base_versions[0], copies->base_quality, Sameness::whole) ||
        !still_as(dp->base_cost, base_versions[1], copies->base_cost, Sameness::whole) ||
        !still_as(dp->base_duration, base_versions[2], copies->base_duration, Sameness::whole))
      return false;
    const long n = dp->affected_by_actually->length();
    // The mode is compared only when there are effects, since only then does a method step read
    // it; a method with no effects still holds under a new mode.
    if (n != static_cast<long>(inputs.size()) || (n > 0 && mode != now_mode)) return false;
    return !step_reads::some_effect_source(dp, [&](long i, NLE* e, const DecisionPoint* source) {
      const StepInput& in = inputs[i];
      // Effects are matched by position: the same effect object, the same source node, the same
      // delay outcome at this end, and the same bounds state as recorded.
      if (in.effect != e || in.node != source || in.in_time != step_reads::effect_in_time(e, end_of_schedule) ||
          in.bounds_known != step_reads::bounds_known(e))
        return true;
      if (source == nullptr || input_unchanged(in, source, pass)) return false;
      const StepInputValues& was = copies->inputs[i];
      return !same_bits(in.time, source->quality_time()) ||
             !still_as(source->working_quality, was.quality, Sameness::fields);
    });
  }
  // Children are matched by position in subs, so a child list that was reordered or resized fails
  // here.
  const long n = dp->subs.length();
  if (n != static_cast<long>(inputs.size())) return false;
  for (long i = 0; i < n; i++) {
    DecisionPoint* child = dp->subs.get(i);
    const StepInput& in = inputs[i];
    if (in.node != child) return false;
    if (input_unchanged(in, child, pass)) continue;
    const StepInputValues& was = copies->inputs[i];
    if (!same_bits(in.time, child->quality_time()) ||
        !still_as(child->working_quality, was.quality, Sameness::pairs))
      return false;
    // An only child's cost and duration are copied whole.
    const Sameness level = n == 1 ? Sameness::whole : Sameness::pairs;
    // With two or more children only their pairs are combined, so pairs are enough.
    if (!still_as(child->working_cost, was.cost, level) || !still_as(child->working_duration, was.duration, level))
      return false;
  }
  // Only a task that reads the end compares all_in_time; take recorded it as false for the others.
  return !step_reads::task_reads_the_end(dp) || all_in_time == step_reads::every_child_in_time(dp, end_of_schedule);
}

void WorkingStepRecord::give_back(DecisionPoint* dp, long pass) {
  // Copied only where the node was written since it last held them, and holds other
  // values now: one that holds them again takes back the version they had, so that what
  // was kept of it then holds again without a comparison.
  if (!still_left_on(dp)) {
    // Each of the three distributions is handled on its own by give_back_one: one still at its
    // left version is skipped, one equal in whole takes the left version back, and the rest are
    // duplicated from the copy.
    give_back_one(dp->working_quality, copies->quality, left_versions[0]);
    give_back_one(dp->working_cost, copies->cost, left_versions[1]);
    give_back_one(dp->working_duration, copies->duration, left_versions[2]);
    // Makes the current versions the left ones, so later still_left_on calls match until the node
    // is written again.
    note_left_on(dp);
  }
  // Noted only where it changes: the node given back holds what its step left, and a
  // note of an unchanged time would stop the walk that leaves a settled subtree above it.
  if (!dp->quality_time_is(time_after)) dp->set_quality_time(time_after);
  // The combines of the skipped step are counted as made, and marking the record current lets
  // parents use its serial within this pass.
  count_skipped_combines(combines);
  current_in_pass = pass;
}

void WorkingStepRecord::give_back_one(Distribution& now, const Distribution& copy, unsigned long long version) {
  if (now.version() == version) return;
  if (same(now, copy, Sameness::whole))
    now.take_back_version(version);
  else
    now.duplicate(copy);
}

bool WorkingStepRecord::left_time_as_found() const { return valid && same_bits(time_before, time_after); }

// Used for a node that already holds what the step left: only the combine count and the current
// pass are updated, and nothing is copied.
void WorkingStepRecord::give_back_in_place(long pass) {
  count_skipped_combines(combines);
  current_in_pass = pass;
}

// whole sets how strictly values must match where versions differ; take passes true, so a step is
// treated as leaving the same output only when it matches whole.
bool WorkingStepRecord::left_on(const DecisionPoint* dp, bool whole) const {
  const Sameness level = whole ? Sameness::whole : Sameness::fields;
  return valid && same_bits(time_after, dp->quality_time()) &&
         still_as(dp->working_quality, left_versions[0], copies->quality, level) &&
         still_as(dp->working_cost, left_versions[1], copies->cost, level) &&
         still_as(dp->working_duration, left_versions[2], copies->duration, level);
}

bool WorkingStepRecord::still_left_on(const DecisionPoint* dp) const {
  const bool unwritten = dp->working_quality.version() == left_versions[0] &&
                         dp->working_cost.version() == left_versions[1] &&
                         dp->working_duration.version() == left_versions[2];
  if (checking_build && unwritten &&
      (!same(dp->working_quality, copies->quality, Sameness::whole) ||
       !same(dp->working_cost, copies->cost, Sameness::whole) ||
       !same(dp->working_duration, copies->duration, Sameness::whole)))
    fatal_stop("%s", "A distribution of an unchanged version holds other values.\n");
  return unwritten;
}

void WorkingStepRecord::note_left_on(const DecisionPoint* dp) {
  left_versions[0] = dp->working_quality.version();
  left_versions[1] = dp->working_cost.version();
  left_versions[2] = dp->working_duration.version();
}

// Copies are allocated at the first take or keep_base, so a record that never stores values
// carries only the pointer.
WorkingStepRecord::Copies& WorkingStepRecord::copies_made() {
  if (!copies) copies = std::make_unique<Copies>();
  return *copies;
}

void WorkingStepRecord::keep_base(const DecisionPoint* dp) {
  Copies& kept = copies_made();
  kept.base_quality.duplicate(dp->base_quality);
  kept.base_cost.duplicate(dp->base_cost);
  kept.base_duration.duplicate(dp->base_duration);
  // These versions let holds accept an unwritten base without comparing it.
  base_versions[0] = dp->base_quality.version();
  base_versions[1] = dp->base_cost.version();
  base_versions[2] = dp->base_duration.version();
}

// Requires copies to exist already, as take ensures before calling it.
void WorkingStepRecord::take_effect_inputs(DecisionPoint* dp, MyTime end_of_schedule, long pass) {
  Copies& kept = *copies;
  inputs.resize(static_cast<size_t>(dp->affected_by_actually->length()));
  kept.inputs.resize(inputs.size());
  step_reads::for_each_effect_source(dp, [&](long i, NLE* e, DecisionPoint* source) {
    StepInput& in = inputs[i];
    in.effect = e;
    in.node = source;
    in.in_time = step_reads::effect_in_time(e, end_of_schedule);
    in.bounds_known = step_reads::bounds_known(e);
    if (source == nullptr) return;
    in.serial = serial_in(source, pass);
    in.time = source->quality_time();
    kept.inputs[i].quality.keep(source->working_quality);
  });
}

void WorkingStepRecord::take_child_inputs(DecisionPoint* dp, MyTime end_of_schedule, long pass) {
  Copies& kept = *copies;
  inputs.resize(static_cast<size_t>(dp->subs.length()));
  kept.inputs.resize(inputs.size());
  for (long i = 0; i < dp->subs.length(); i++) {
    DecisionPoint* child = dp->subs.get(i);
    StepInput& in = inputs[i];
    in.node = child;
    in.serial = serial_in(child, pass);
    in.time = child->quality_time();
    StepInputValues& was = kept.inputs[i];
    was.quality.keep(child->working_quality);
    was.cost.keep(child->working_cost);
    was.duration.keep(child->working_duration);
  }
  // Kept false for a task that does not read the end, matching the test in holds.
  all_in_time = step_reads::task_reads_the_end(dp) && step_reads::every_child_in_time(dp, end_of_schedule);
}

// Records a step that has just run: started_at is the quality time before the step, and made is
// the number of combines it performed.
void WorkingStepRecord::take(DecisionPoint* dp, MyTime started_at, UncertaintyModeSetting now_mode,
                             MyTime end_of_schedule, long made, long pass) {
  Copies& kept = copies_made();
  time_before = started_at;
  weighting = dp->task_or_method->weighting_factor;
  kept.communicated.duplicate(dp->communicated_quality);
  communicated_version = dp->communicated_quality.version();
  mode = now_mode;
  if (dp->is_method_node())
    take_effect_inputs(dp, end_of_schedule, pass);
  else
    take_child_inputs(dp, end_of_schedule, pass);
  // Tested against the previous record's copies and versions, before note_left_on replaces them:
  // if the node holds the same values whole and the same time, the copies and serial stay, so
  // parents that read this node see it as unchanged.
  if (!left_on(dp, true)) {
    kept.quality.duplicate(dp->working_quality);
    kept.cost.duplicate(dp->working_cost);
    kept.duration.duplicate(dp->working_duration);
    time_after = dp->quality_time();
    // A new serial tells every parent that recorded the old one that its input changed.
    serial++;
  } else {
    // The step left what the last one did: the node takes back the versions it had then.
    dp->working_quality.take_back_version(left_versions[0]);
    dp->working_cost.take_back_version(left_versions[1]);
    dp->working_duration.take_back_version(left_versions[2]);
  }
  // Runs in both branches, so the left versions are always the node's current ones.
  note_left_on(dp);
  combines = made;
  valid = true;
  current_in_pass = pass;
}
