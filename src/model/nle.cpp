/*
 * Implements the non-local effects (NLEs) by which one task's quality changes another task's
 * quality, cost and duration distributions, plus a list type that owns and filters them. Each
 * subclass's apply_nle_to first calls switch_to_mode to aim the three power pointers at the
 * uncertainty set or the single-pair expected-value set. In potential-only mode it uses those
 * powers as written. Otherwise build_working_powers checks the propagation delay, conditions the
 * powers on the source's working quality and, for the facilitates kinds, scales them by that
 * quality's degree. A pair rule then crosses the powers with the target bundle to rebuild it.
 */
#include "model/nle.h"

#include <cstdio>

#include "foundation/fatal_stop.h"
#include "foundation/system_wrappers.h"
#include "foundation/tagged_new.h"
#include "model/outcome.h"
#include "model/task.h"
#include "scheduler/tree/decision_point.h"

// Read when building identifiers for new effects and their copies; reset_nle_creation_counter sets
// it back to zero.
long NLE_Creation_Counter = 0;

void reset_nle_creation_counter() { NLE_Creation_Counter = 0; }

// ---------------------------------------------------------------------------------------
// Pair rules

namespace {

// No quality, cost or duration below 0: a power above 1, a negative power or a power
// scaled by many units would otherwise make one.
inline Value clamp_at_zero(Value v) { return v < 0.0f ? 0.0f : v; }

// Builds y from scratch as the cross product of power w and target x, with densities multiplied.
// For example, w = {(0.5, 0.2), (0.5, 0.4)}, x = {(1.0, 10)} and the positive rule give 12 and 14
// at density 0.5 each.
template <class Rule>
void apply_pair_rule(Distribution& w, Distribution& x, Distribution& y, Rule rule) {
  y.delete_all();
  // An empty power means no effect, so the target passes through unchanged.
  if (w.length() == 0) {
    y.duplicate(x);
    return;
  }
  // Room for every power-target combination, so the appends below need no regrowth.
  y.reallocate_data(w.length() * x.length());
  for (long i = 0; i < w.length(); i++) {
    DistributionPair power = w.data[i];
    for (long j = 0; j < x.length(); j++) {
      DistributionPair target = x.data[j];
      y.append(power.density * target.density, clamp_at_zero(rule(power.value, target.value)));
    }
  }
  // Equal values from different pairs merge into one pair, and the result is then cut down to the
  // standard number of values.
  y.sort_and_combine();
  y.compact_to_std_num_values();
}

}  // namespace

// Scales each target value by 1 + p, so p = 0.2 on 10 gives 12.
void apply_positive_rule(Distribution& w, Distribution& x, Distribution& y) {
  apply_pair_rule(w, x, y, [](Value p, Value v) {
    Value factor = 1.0f + p;
    return factor * v;
  });
}

// Scales by 1 - p, so p = 0.2 on 10 gives 8, while p = 1.5 gives -5, which clamp_at_zero turns
// into 0.
void apply_negative_rule(Distribution& w, Distribution& x, Distribution& y) {
  apply_pair_rule(w, x, y, [](Value p, Value v) {
    Value factor = 1.0f - p;
    return factor * v;
  });
}

// Moves v up by fraction p of its gap to the bound: bound 20, v 10 and p 0.5 give 15. A v already
// above the bound is cut down to it.
void apply_bounded_positive_rule(Distribution& w, Distribution& x, Distribution& y, Value bound) {
  apply_pair_rule(w, x, y, [bound](Value p, Value v) {
    if (v > bound) return bound;
    Value gap = bound - v;
    Value step = gap * p;
    return v + step;
  });
}

// Moves v down by fraction p of its gap to the lower bound: bound 4, v 10 and p 0.5 give 7. A v
// already below the bound is raised to it.
void apply_bounded_negative_rule(Distribution& w, Distribution& x, Distribution& y, Value bound) {
  apply_pair_rule(w, x, y, [bound](Value p, Value v) {
    if (v < bound) return bound;
    Value gap = v - bound;
    Value step = gap * p;
    return v - step;
  });
}

// Used by enables and disables, whose quality powers carry value 0 or 1 to zero out or keep the
// target quality.
void apply_product_rule(Distribution& w, Distribution& x, Distribution& y) {
  apply_pair_rule(w, x, y, [](Value p, Value v) { return p * v; });
}

// ---------------------------------------------------------------------------------------
// NLE

NLE::NLE()
    : quality_power(&quality_power_uncertainty),
      duration_power(&duration_power_uncertainty),
      cost_power(&cost_power_uncertainty) {}

NLE::~NLE() {
  // The target keeps no pointer to a freed effect. A target that goes first clears `to`.
  if (to == nullptr) return;
  // remove_every drops every occurrence, so an effect listed more than once in either list leaves
  // no entry behind.
  to->affected_by_conceptually->remove_every(this);
  to->affected_by_actually->remove_every(this);
}

// Joins the word and the counter, so "enables" with the counter at 7 gives "enables_7".
void NLE::create_and_set_unique_nle_identifier(const char* word) {
  char number[32];
  snprintf(number, sizeof number, "%ld", NLE_Creation_Counter);
  nle_id = std::string(word) + "_" + number;
}

// Any type not listed, including one never set, prints as "undefined nle".
const char* NLE::type_to_string() const {
  switch (type) {
    case NLE_U_FACILITATES:
      return "facilitates";
    case NLE_B_FACILITATES:
      return "bounded_facilitates";
    case NLE_U_HINDERS:
      return "hinders";
    case NLE_ENABLES:
      return "enables";
    case NLE_DISABLES:
      return "disables";
    default:
      return "undefined nle";
  }
}

// Only these pointers are read by the apply code, so a mode change takes effect only after this
// call.
void NLE::point_powers_at_mode_set() {
  if (current_mode == SCHEDULE_USING_UNCERTAINTY) {
    quality_power = &quality_power_uncertainty;
    duration_power = &duration_power_uncertainty;
    cost_power = &cost_power_uncertainty;
  } else {
    quality_power = &quality_power_expected_value;
    duration_power = &duration_power_expected_value;
    cost_power = &cost_power_expected_value;
  }
}

namespace {
// An empty power stays empty (no effect) rather than becoming the statistic of nothing.
void rebuild_expected_value_copy(Distribution& uncertainty, Distribution& expected) {
  if (uncertainty.length() == 0) {
    expected.delete_all();
    return;
  }
  expected.replace_with(1.0f, uncertainty.get_expected_value());
}
}  // namespace

// In expected-value mode each expected copy is rebuilt from its uncertainty power first, so edits
// to the uncertainty powers carry over. In uncertainty mode the expected copies are left
// untouched.
void NLE::switch_to_mode(UncertaintyModeSetting mode) {
  current_mode = mode;
  if (mode != SCHEDULE_USING_UNCERTAINTY) {
    rebuild_expected_value_copy(quality_power_uncertainty, quality_power_expected_value);
    rebuild_expected_value_copy(duration_power_uncertainty, duration_power_expected_value);
    rebuild_expected_value_copy(cost_power_uncertainty, cost_power_expected_value);
  }
  point_powers_at_mode_set();
}

// The copy's identifier extends this one, so "hinders_3" with the counter at 9 gives
// "hinders_3_9". It keeps the same source and target pointers but is not added to the target's
// affected_by lists here. Pointers are set before duplication, which is harmless because they aim
// at the copy's own members.
void NLE::copy_all_standard_nle_items(NLE* copy) {
  char number[32];
  snprintf(number, sizeof number, "_%ld", NLE_Creation_Counter);
  copy->nle_id = nle_id + number;
  copy->from = from;
  copy->to = to;
  copy->label_as_written = written_label();
  copy->to_as_written = written_target();
  copy->type = type;
  copy->owner_agent = owner_agent;
  copy->outcome_from_if_applicable = outcome_from_if_applicable;
  copy->outcome_id_from_if_applicable = outcome_id_from_if_applicable;
  copy->current_mode = current_mode;
  copy->point_powers_at_mode_set();
  copy->quality_power_uncertainty.duplicate(quality_power_uncertainty);
  copy->duration_power_uncertainty.duplicate(duration_power_uncertainty);
  copy->cost_power_uncertainty.duplicate(cost_power_uncertainty);
  copy->quality_power_expected_value.duplicate(quality_power_expected_value);
  copy->duration_power_expected_value.duplicate(duration_power_expected_value);
  copy->cost_power_expected_value.duplicate(cost_power_expected_value);
  copy->propagation_delay.duplicate(propagation_delay);
}

// Returns 1 only when the source task has a decision point with a set quality time and that time
// plus the delay is no later than start_time. For example, quality at 5 with delay 2 passes at
// start 7 and fails at start 6.
int NLE::nle_delay_is_ok(float start_time) {
  DecisionPoint* dp = BasicTask::get_dp_of_task(from);
  if (dp == nullptr) return 0;
  MyTime gets_quality = dp->quality_time();
  if (gets_quality == UNSET_TIME) return 0;
  return gets_quality + propagation_delay_value(-2.0f) <= start_time ? 1 : 0;
}

Value NLE::propagation_delay_value(ValueSpecifier s) {
  // An effect with no delay distribution acts with zero delay.
  return propagation_delay.length() > 0 ? propagation_delay.get_specified_value(s) : 0.0f;
}

// Returns null when the source has no decision point or no working quality yet;
// build_working_powers then treats the effect as not acting.
Distribution* NLE::source_working_quality() {
  DecisionPoint* dp = BasicTask::get_dp_of_task(from);
  if (dp == nullptr || dp->working_quality.length() == 0) return nullptr;
  return &dp->working_quality;
}

// True when the source is the target itself or lies below it, since the target is then an ancestor
// of the source.
bool NLE::reads_back_its_own_change() const {
  return from != nullptr && to != nullptr && (from == to || to->is_ancestor(from));
}

// Compares the source with the target as written, which can differ from `to`, to name the
// relation. Then it ends the run through error_exit with status 1, reporting the density sum it
// was given.
void NLE::refuse_reading_back_its_own_change(Density density) const {
  const std::string& label = written_label();
  BasicTask* target = written_target();
  std::string relation;
  if (from == target)
    relation = "its source is its target";
  else if (from->is_ancestor(target))
    relation = "its source " + from->id + " is a descendant of its target " + target->id;
  else if (target->is_ancestor(from))
    relation = "its source " + from->id + " is an ancestor of its target " + target->id;
  else
    relation = "its source " + from->id + " is an ancestor of " + to->id + ", which also stands under its target " +
               target->id;
  error_exit(formatted_text("Error, effect %s from %s to %s reads back what it changes: %s.\n"
                            "Recomputed in turn, the quality it reads and the quality it changes have come to "
                            "densities summing to %f, not 1.\nUnable to continue.\n",
                            label.c_str(), from->id.c_str(), target->id.c_str(), relation.c_str(), density)
                 .c_str(),
             1);
}

// A method source must name one of its outcomes, while any other source must name none. The first
// fault is repaired by dropping the outcome. The second is repaired by taking the method's first
// outcome, or stops the run when the method has none.
void NLE::enforce_proper_usage_of_outcomes() {
  if (from == nullptr) return;
  if (from->task_type != VORNA_METHOD) {
    if (outcome_from_if_applicable == nullptr) return;
    fprintf(stderr, "Error, a nle from a non-method task is ");
    fprintf(stderr, "attached to an outcome.  All nles from \n");
    fprintf(stderr, "tasks cannot be associated with outcomes.\n");
    fprintf(stderr, "The NLE follows:\n");
    print(stderr);
    fprintf(stderr, "Processing continues -- ");
    fprintf(stderr, "ignoring the outcome attachment.\n");
    outcome_from_if_applicable = nullptr;
    outcome_id_from_if_applicable = EMPTY_ID;
    return;
  }
  if (outcome_from_if_applicable != nullptr) return;
  fprintf(stderr, "Error, a nle from a method is ");
  fprintf(stderr, "not attached to an outcome.\n");
  fprintf(stderr, "All nles from methods must be");
  fprintf(stderr, " associated with an outcome.\n");
  fprintf(stderr, "The NLE follows:\n");
  print(stderr);
  fprintf(stderr, "Processing continues -- using the 1st");
  fprintf(stderr, " outcome as the NLE originator.\n");
  Method* method = static_cast<Method*>(from);
  if (method->outcomes.length() == 0) {
    fprintf(stderr, "Error, no outcomes for the task.\n");
    fprintf(stderr, "Cannot continue.\n");
    fatal_stop();
  }
  outcome_from_if_applicable = method->outcomes.get(0L);
  outcome_id_from_if_applicable = outcome_from_if_applicable->outcome_id;
}

// Keeps the effect with chance p: the existing pairs are cut to share p of the density and a
// value-0 (no effect) pair takes 1 - p. With p = 0.25 and power {(1.0, 0.4)}, this gives {(0.25,
// 0.4), (0.75, 0)}. A p of exactly 1 changes nothing.
void NLE::weight_effect_according_to_outcome_liklihood(float p) {
  if (p == 1.0f) return;
  Distribution* powers[] = {quality_power, duration_power, cost_power};
  for (Distribution* power : powers) {
    // An empty power has no effect to weight.
    if (power->length() == 0) continue;
    power->reduce_total_density_to_x_percent(p);
    power->append(1.0f - p, 0.0f);
  }
}

// Appends to the bundle without clearing it, crossing each source-quality pair with each power
// pair. A source value of 0 turns the effect off for that share. For example, q = {(0.4, 0), (0.6,
// 5)} with power {(1.0, 0.3)} gives {(0.4, 0), (0.6, 0.3)}.
void NLE::consider_uncertainty_of_quality_in_from_task_in_nle_effect(DistributionBundle& powers, Distribution& q) {
  struct Route {
    Distribution* power;
    Distribution* out;
  };
  Route routes[] = {{quality_power, &powers.quality}, {cost_power, &powers.cost}, {duration_power, &powers.duration}};
  for (long i = 0; i < q.length(); i++) {
    DistributionPair source = q.data[i];
    for (Route& route : routes) {
      for (long j = 0; j < route.power->length(); j++) {
        DistributionPair power = route.power->data[j];
        route.out->append(power.density * source.density, source.value == 0.0f ? 0.0f : power.value);
      }
    }
  }
}

// For each source pair, takes a copy of the conditioned powers, cuts it to that pair's density,
// scales its values by the pair's share of the top quality, and merges it into the result. With q
// = {(0.5, 5), (0.5, 10)} and power {(1.0, 0.4)}, this gives {(0.5, 0.2), (0.5, 0.4)}.
void NLE::consider_degree_of_effects_by_examining_quality_of_from_task_in_nle(DistributionBundle& powers,
                                                                             Distribution& q) {
  powers.quality.sort_and_combine();
  powers.cost.sort_and_combine();
  powers.duration.sort_and_combine();
  Value qmax = q.get_value_max();
  // A top quality of 0 would divide by zero in the degree, so the powers stay as conditioned.
  if (qmax == 0.0f) return;
  // Powers short of a whole come from a source quality short of one, which the scaling below
  // cannot take: when an effect that reads back its own change made it so, the run stops
  // naming that effect instead.
  for (Distribution* power : {&powers.quality, &powers.cost, &powers.duration}) {
    // Only the first short power found triggers the checks; refuse_reading_back_its_own_change
    // ends the run, so the source's own check runs only when this effect does not read back its
    // change.
    if (power->length() == 0 || !power->densities_fall_short_of_a_whole()) continue;
    if (reads_back_its_own_change()) refuse_reading_back_its_own_change(q.sum_all_densities());
    if (from != nullptr) from->refuse_if_an_effect_reads_back_its_change(q.sum_all_densities());
    break;
  }
  ScratchBundle result;
  ScratchBundle scaled;
  for (long i = 0; i < q.length(); i++) {
    DistributionPair source = q.data[i];
    scaled.duplicate(powers);
    Value degree = source.value / qmax;
    Distribution* parts[][2] = {{&scaled.cost, &result.cost},
                                {&scaled.quality, &result.quality},
                                {&scaled.duration, &result.duration}};
    for (auto& part : parts) {
      if (part[0]->length() == 0) continue;
      part[0]->reduce_total_density_to_x_percent(source.density);
      part[0]->multiply_all_values_by(degree);
      part[1]->merge_with_this(*part[0]);
    }
  }
  powers.duplicate(result);
}

// Missing endpoints or outcome print as "not specified", and the object address is printed as a
// long.
void NLE::print_head_line(FILE* stream) {
  auto node_text = [](BasicTask* node) {
    if (node == nullptr) return std::string("not specified");
    return std::string(node->type_to_string()) + "::" + node->id;
  };
  std::string outcome_text = "not specified";
  if (outcome_from_if_applicable != nullptr) {
    char text[64];
    snprintf(text, sizeof text, "density_%.2f", outcome_from_if_applicable->probability);
    outcome_text = text;
  }
  fprintf(stream, "NLE %s (agent %s) (address %ld) of type %s from %s:outcome %s (aka %s) to %s\n", nle_id.c_str(),
          owner_agent.c_str(), reinterpret_cast<long>(this), type_to_string(), node_text(from).c_str(),
          outcome_text.c_str(), outcome_id_from_if_applicable.c_str(), node_text(to).c_str());
}

void NLE::print(FILE* stream) { print_head_line(stream); }

// ---------------------------------------------------------------------------------------
// The facilitates family

namespace {

// The working path's powers, steps 1 and 2 (with_degree) or step 1 only. False when the
// effect does not act: not in time, or the source has no quality to condition on.
bool build_working_powers(NLE& e, DistributionBundle& powers, float start_time, bool with_degree) {
  // An effect not yet in time leaves the powers untouched and reports no action.
  if (!e.nle_delay_is_ok(start_time)) return false;
  Distribution* source_quality = e.source_working_quality();
  if (source_quality == nullptr) return false;
  ScratchDistribution q;
  // Works on a copy of the source's working quality rather than the decision point's own
  // distribution.
  q.duplicate(*source_quality);
  e.consider_uncertainty_of_quality_in_from_task_in_nle_effect(powers, q);
  if (with_degree) e.consider_degree_of_effects_by_examining_quality_of_from_task_in_nle(powers, q);
  return true;
}

// Potential mode takes the powers as written, ignoring the delay and the source's quality.
void copy_raw_powers(NLE& e, DistributionBundle& powers) {
  powers.quality.duplicate(*e.quality_power);
  powers.cost.duplicate(*e.cost_power);
  powers.duration.duplicate(*e.duration_power);
}

// The facilitates kinds compact each result once more.
void replace_and_compact(DistributionBundle& target, DistributionBundle& result) {
  // Each facilitates or hinders result is compacted here on top of the compaction inside
  // apply_pair_rule.
  result.quality.compact_to_std_num_values();
  result.cost.compact_to_std_num_values();
  result.duration.compact_to_std_num_values();
  target.duplicate(result);
}

}  // namespace

Facilitates::Facilitates() { create_and_set_unique_nle_identifier("facilitates"); }

void Facilitates::print(FILE* stream) {
  print_head_line(stream);
  fprintf(stream, "Delay:");
  propagation_delay.print(stream);
  fprintf(stream, "Quality power:");
  quality_power_uncertainty.print(stream);
  fprintf(stream, "Duration power:");
  duration_power_uncertainty.print(stream);
  fprintf(stream, "Cost power:");
  cost_power_uncertainty.print(stream);
  fprintf(stream, "Quality power expected value:");
  quality_power_expected_value.print(stream);
  fprintf(stream, "Duration power expected value:");
  duration_power_expected_value.print(stream);
  fprintf(stream, "Cost power expected value:");
  cost_power_expected_value.print(stream);
}

BoundedFacilitates::BoundedFacilitates() {
  type = NLE_B_FACILITATES;
  create_and_set_unique_nle_identifier("bounded_facilitates");
}

void BoundedFacilitates::print(FILE* stream) {
  Facilitates::print(stream);
  fprintf(stream, "Quality multiplier %.2f, cost divisor %.2f, duration divisor %.2f\n",
          quality_multiplier_that_determines_bounds, cost_divisor_that_determines_bounds,
          duration_divisor_that_determines_bounds);
  fprintf(stream, "Max quality %.2f, min cost %.2f, min duration %.2f\n", quality_upper_bounds, cost_lower_bounds,
          duration_lower_bounds);
}

// Copies the bounds together with their flag, so the copy does not derive them again from its
// target.
NLE* BoundedFacilitates::duplicate() {
  BoundedFacilitates* copy = new ("BoundedFacilitates::duplicate") BoundedFacilitates();
  copy_all_standard_nle_items(copy);
  copy->have_received_initial_distributions = have_received_initial_distributions;
  copy->quality_multiplier_that_determines_bounds = quality_multiplier_that_determines_bounds;
  copy->cost_divisor_that_determines_bounds = cost_divisor_that_determines_bounds;
  copy->duration_divisor_that_determines_bounds = duration_divisor_that_determines_bounds;
  copy->quality_upper_bounds = quality_upper_bounds;
  copy->cost_lower_bounds = cost_lower_bounds;
  copy->duration_lower_bounds = duration_lower_bounds;
  return copy;
}

// Derives the bounds only once, from the target's combined outcomes: expected quality 10 with
// multiplier 1.5 gives a cap of 15, and expected cost 8 with divisor 2 gives a floor of 4. Returns
// 0 while the target has no decision point or combined outcomes.
int BoundedFacilitates::determine_bounds_if_needed() {
  if (have_received_initial_distributions) return 1;
  // A target outside the scheduled tree has nothing to take bounds from (yet).
  DecisionPoint* dp = BasicTask::get_dp_of_task(to);
  if (dp == nullptr || dp->combined_outcomes == nullptr) return 0;
  Outcome* combined = dp->combined_outcomes;
  quality_upper_bounds = combined->quality.get_expected_value() * quality_multiplier_that_determines_bounds;
  cost_lower_bounds = combined->cost.get_expected_value() / cost_divisor_that_determines_bounds;
  duration_lower_bounds = combined->duration.get_expected_value() / duration_divisor_that_determines_bounds;
  have_received_initial_distributions = 1;
  return 1;
}

void BoundedFacilitates::apply_nle_to(DistributionBundle& target, int potential_only, UncertaintyModeSetting mode,
                                      float start_time) {
  switch_to_mode(mode);
  // Without bounds the target is left unchanged.
  if (!determine_bounds_if_needed()) return;
  ScratchBundle powers;
  if (potential_only == 1) {
    copy_raw_powers(*this, powers);
  } else if (!build_working_powers(*this, powers, start_time, true)) {
    return;
  }
  ScratchBundle result;
  // Quality rises toward its cap, while cost and duration fall toward their floors.
  apply_bounded_positive_rule(powers.quality, target.quality, result.quality, quality_upper_bounds);
  apply_bounded_negative_rule(powers.cost, target.cost, result.cost, cost_lower_bounds);
  apply_bounded_negative_rule(powers.duration, target.duration, result.duration, duration_lower_bounds);
  replace_and_compact(target, result);
}

UnBoundedFacilitates::UnBoundedFacilitates() { type = NLE_U_FACILITATES; }

NLE* UnBoundedFacilitates::duplicate() {
  UnBoundedFacilitates* copy = new ("UnBoundedFacilitates::duplicate") UnBoundedFacilitates();
  copy_all_standard_nle_items(copy);
  return copy;
}

void UnBoundedFacilitates::apply_nle_to(DistributionBundle& target, int potential_only, UncertaintyModeSetting mode,
                                        float start_time) {
  switch_to_mode(mode);
  ScratchBundle powers;
  if (potential_only == 1) {
    copy_raw_powers(*this, powers);
  } else if (!build_working_powers(*this, powers, start_time, true)) {
    return;
  }
  ScratchBundle result;
  // Raises quality and lowers cost and duration, with no bounds beyond the clamp at zero.
  apply_positive_rule(powers.quality, target.quality, result.quality);
  apply_negative_rule(powers.cost, target.cost, result.cost);
  apply_negative_rule(powers.duration, target.duration, result.duration);
  replace_and_compact(target, result);
}

UnBoundedHinders::UnBoundedHinders() {
  type = NLE_U_HINDERS;
  create_and_set_unique_nle_identifier("hinders");
}

NLE* UnBoundedHinders::duplicate() {
  UnBoundedHinders* copy = new ("UnBoundedHinders::duplicate") UnBoundedHinders();
  copy_all_standard_nle_items(copy);
  return copy;
}

void UnBoundedHinders::apply_nle_to(DistributionBundle& target, int potential_only, UncertaintyModeSetting mode,
                                    float start_time) {
  switch_to_mode(mode);
  // A hinders never acts on potentials.
  if (potential_only == 1) return;
  ScratchBundle powers;
  if (!build_working_powers(*this, powers, start_time, true)) return;
  ScratchBundle result;
  // The opposite of unbounded facilitates: cost and duration go up and quality goes down.
  apply_positive_rule(powers.cost, target.cost, result.cost);
  apply_positive_rule(powers.duration, target.duration, result.duration);
  apply_negative_rule(powers.quality, target.quality, result.quality);
  replace_and_compact(target, result);
}

// ---------------------------------------------------------------------------------------
// Enables and disables

namespace {
void set_one_pair_powers(NLE& e) {
  Distribution* all[] = {&e.quality_power_uncertainty,    &e.duration_power_uncertainty,
                         &e.cost_power_uncertainty,       &e.quality_power_expected_value,
                         &e.duration_power_expected_value, &e.cost_power_expected_value};
  // Every power in both mode sets becomes one pair, density 1 at value 1, so these effects start
  // as certain, full-strength switches.
  for (Distribution* d : all) d->replace_with(1.0f, 1.0f);
}

void print_with_delay(NLE& e, FILE* stream) {
  fprintf(stream, "Propagation delay: ");
  e.propagation_delay.print(stream);
}

// Quality becomes the product with the power; cost and duration are copied.
void replace_quality_by_product(DistributionBundle& target, Distribution& power) {
  ScratchBundle result;
  apply_product_rule(power, target.quality, result.quality);
  result.cost.duplicate(target.cost);
  result.duration.duplicate(target.duration);
  target.duplicate(result);
}
}  // namespace

Enables::Enables() {
  type = NLE_ENABLES;
  create_and_set_unique_nle_identifier("enables");
  set_one_pair_powers(*this);
}

void Enables::print(FILE* stream) {
  print_head_line(stream);
  print_with_delay(*this, stream);
}

NLE* Enables::duplicate() {
  Enables* copy = new ("Enables::duplicate") Enables();
  copy_all_standard_nle_items(copy);
  return copy;
}

void Enables::apply_nle_to(DistributionBundle& target, int potential_only, UncertaintyModeSetting mode,
                           float start_time) {
  switch_to_mode(mode);
  if (potential_only == 1) {
    // With the default power of 1, the potential quality is left as it was.
    replace_quality_by_product(target, *quality_power);
    return;
  }
  ScratchBundle powers;
  // Without degree scaling, each power value is 0 where the source quality is 0 and the power
  // value elsewhere. A source quality of {(0.3, 0), (0.7, 4)} on target {(1.0, 10)} gives {(0.3,
  // 0), (0.7, 10)}.
  if (!build_working_powers(*this, powers, start_time, false)) {
    // Not enabled (yet): certainly no quality.
    target.quality.set_to_100_percent_zero_value();
    return;
  }
  replace_quality_by_product(target, powers.quality);
}

Disables::Disables() {
  type = NLE_DISABLES;
  create_and_set_unique_nle_identifier("disables");
  set_one_pair_powers(*this);
}

void Disables::print(FILE* stream) {
  print_head_line(stream);
  print_with_delay(*this, stream);
}

NLE* Disables::duplicate() {
  Disables* copy = new ("Disables::duplicate") Disables();
  copy_all_standard_nle_items(copy);
  return copy;
}

void Disables::apply_nle_to(DistributionBundle& target, int potential_only, UncertaintyModeSetting mode,
                            float start_time) {
  switch_to_mode(mode);
  if (potential_only == 1) return;
  ScratchBundle powers;
  if (!build_working_powers(*this, powers, start_time, false)) return;
  // Swaps the conditioned power: the share where the source has quality (power 1) zeroes the
  // target, and the share where it has none (power 0) keeps it. The same source as above on target
  // {(1.0, 10)} gives {(0.7, 0), (0.3, 10)}.
  Density disabled = powers.quality.get_probability_value_is_x(1.0f);
  Density not_disabled = powers.quality.get_probability_value_is_x(0.0f);
  powers.quality.delete_all();
  powers.quality.append(disabled, 0.0f);
  powers.quality.append(not_disabled, 1.0f);
  replace_quality_by_product(target, powers.quality);
}

// ---------------------------------------------------------------------------------------
// NLEList

void NLEList::delete_function(void* item) { delete static_cast<NLE*>(item); }

// Untyped appends are refused outright by ending through abort_on_broken_promise, so entries go in
// only through the typed functions.
long NLEList::append(void*) {
  fprintf(stderr, "Error, attempting to use a void* list access function when sub\nprohibits untyped access.\n");
  abort_on_broken_promise();
}

// Keeps removing until no occurrence of e is left, so duplicates are all removed.
void NLEList::remove_every(NLE* e) {
  while (in_list(e)) remove(e, 0);
}

// Returns a new list that the caller must delete. It shares, rather than copies, the effects whose
// source has this id.
NLEList* NLEList::return_all_from(const ID& task_id) {
  NLEList* found = new ("NLEList::return_all_from") NLEList();
  for (long i = 0; i < length(); i++) {
    NLE* e = get(i);
    if (e->from != nullptr && e->from->id == task_id) found->add(e);
  }
  return found;
}

// Returns a new list of the effects whose target has this id. Entries are shared with this list,
// and effects without a target are skipped.
NLEList* NLEList::return_all_to(const ID& task_id) {
  NLEList* found = new ("NLEList::return_all_to") NLEList();
  for (long i = 0; i < length(); i++) {
    NLE* e = get(i);
    if (e->to != nullptr && e->to->id == task_id) found->add(e);
  }
  return found;
}

// An effect whose source and target both have this id appears twice in the result.
NLEList* NLEList::return_all_relating_to(const ID& task_id) {
  NLEList* found = return_all_from(task_id);
  NLEList* to_list = return_all_to(task_id);
  found->append_list_not_copy_items(to_list);
  to_list->delete_list(0);
  delete to_list;
  return found;
}

// Adds an independent copy of each of the other list's effects and returns this list's new length.
long NLEList::append_list_and_copy_nles(NLEList& other) {
  for (long i = 0; i < other.length(); i++) add(other.get(i)->duplicate());
  return length();
}
