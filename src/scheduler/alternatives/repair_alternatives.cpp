// Repairs proposed after a build: new root alternatives that add the work which would
// enable (or facilitate) the built alternative's methods.
#include <cstdio>
#include <vector>

#include "foundation/tagged_new.h"
#include "model/nle.h"
#include "scheduler/scheduler.h"

namespace {

// Describes one repair mode: the two NLE types that count as the incoming effect to repair, the
// tag handed to the cross-product builder, the printf pattern for a repair's name (its %ld takes
// the candidate's index), and whether the candidate set may be pruned.
struct RepairKind {
  NLETypes first_type;
  NLETypes second_type;
  const char* cross_product_tag;
  const char* name_suffix;
  bool prune;
};

// Both slots hold the same type, so only enables links qualify, and these candidates can be
// pruned.
const RepairKind ENABLING = {NLE_ENABLES, NLE_ENABLES, "fix_unenabled", "_fix_unenabled_%ld", true};
// Either facilitation type qualifies, and pruning is off, so every cross-product candidate that is
// not a duplicate becomes a repair.
const RepairKind FACILITATING = {NLE_U_FACILITATES, NLE_B_FACILITATES, "fix_unfacilitated", "_fix_facilitator_%ld",
                                 false};

// The nodes behind the effects of that kind on the alternative's methods that have no
// quality yet, are not among its methods and have alternatives of their own.
void collect_sources(Alternative* alt, const RepairKind& kind, DecisionPointList& sources) {
  for (long i = 0; i < alt->method_list.length(); i++) {
    DecisionPoint* method_dp = BasicTask::get_dp_of_task(alt->method_list.get(i));
    if (method_dp == nullptr) continue;
    NLEList& incoming = *method_dp->affected_by_actually;
    for (long k = 0; k < incoming.length(); k++) {
      NLE* nle = incoming.get(k);
      if (nle->type != kind.first_type && nle->type != kind.second_type) continue;
      DecisionPoint* source = BasicTask::get_dp_of_task(nle->from);
      if (source == nullptr) continue;
      // A source whose working quality already has some value above zero needs no repair.
      if (source->working_quality.some_values_are_gt_zero()) continue;
      // A source that affects several methods is still listed only once.
      if (sources.in_list(source)) continue;
      if (alt->method_list.in_list(source->task_or_method)) continue;
      // A source with no alternatives has nothing to add to the cross product.
      if (source->alternatives.length() == 0) continue;
      sources.append(source);
    }
  }
}

}  // namespace

// Enabling repairs are added to dp before facilitating ones, so the facilitating repairs are also
// checked for duplicates against the enabling repairs.
void Scheduler::suggest_improvments_via_new_alternatives(Schedule*, Alternative* alt, DecisionPoint* dp) {
  enable_unenabled_methods(alt, dp);
  facilitate_unfacilitated_methods(alt, dp);
}

void Scheduler::enable_unenabled_methods(Alternative* alt, DecisionPoint* dp) { add_repair_alternatives(alt, dp, 1); }

void Scheduler::facilitate_unfacilitated_methods(Alternative* alt, DecisionPoint* dp) {
  add_repair_alternatives(alt, dp, 0);
}

// A nonzero enabling selects ENABLING. Each candidate from the cross product of the sources'
// alternatives becomes a repair: a copy of alt plus the candidate's methods, with combined cost
// and duration estimates, named after dp's task and added to dp's alternatives unless an equal one
// is already there.
void Scheduler::add_repair_alternatives(Alternative* alt, DecisionPoint* dp, int enabling) {
  const RepairKind& kind = enabling ? ENABLING : FACILITATING;
  DecisionPointList sources;
  collect_sources(alt, kind, sources);
  AlternativeList candidates;
  // With no sources, candidates stays empty and nothing is added.
  if (sources.length() > 0) {
    std::vector<DecisionPoint*> members;
    for (long i = 0; i < sources.length(); i++) members.push_back(sources.get(i));
    create_cross_product_alternatives_from_a_set_of_dps(dp, candidates, members.data(),
                                                        static_cast<long>(members.size()), kind.cross_product_tag, 1,
                                                        100);
  }
  // With a maximum of 5 and 8 enabling candidates, only the 5 best-rated survive; with 5 or fewer,
  // none are rated.
  if (kind.prune && turn_off_alternative_pruning == 0 &&
      candidates.length() > max_number_of_alternatives_at_each_task_group)
    candidates.rate_alternatives_and_prune_to_n_best(criteria_bundle, schedule_with,
                                                     max_number_of_alternatives_at_each_task_group, 1);

  for (long i = 0; i < candidates.length(); i++) {
    Alternative* candidate = candidates.get(i);
    Alternative* repair = new ("Scheduler::add_repair_alternatives") Alternative;
    num_alternatives_created++;
    repair->duplicate(*alt);
    for (long m = 0; m < candidate->method_list.length(); m++) {
      BasicTask* method = candidate->method_list.get(m);
      if (!repair->method_list.in_list(method)) repair->method_list.append(method);
    }
    // The candidate's list is cleared before the duplicate check, so it is emptied whether or not
    // the repair is kept.
    candidate->method_list.delete_list(0);
    if (dp->alternatives.alt_exists(repair)) {
      delete repair;
      continue;
    }
    // The combined estimates cover both the built work and the added work.
    repair->cost.combine_costs(candidate->cost);
    repair->potential_cost.combine_costs(candidate->potential_cost);
    repair->duration.combine_durations(candidate->duration);
    repair->potential_duration.combine_durations(candidate->potential_duration);
    repair->of_dp = dp;
    char suffix[64];
    // For task "T" and candidate 3, enabling gives "T_fix_unenabled_3"; i also counts discarded
    // duplicates, so numbers can skip.
    snprintf(suffix, sizeof suffix, kind.name_suffix, i);
    repair->of_task = dp->of_task + suffix;
    // The repair starts unscheduled, with rating set to -1.0.
    repair->already_been_scheduled = 0;
    repair->rating = -1.0f;
    dp->alternatives.add(repair);
  }
  // Their methods have moved into the repairs, and nothing else refers to them.
  candidates.delete_list(1);
  // Unlike candidates, sources is emptied with argument 0.
  sources.delete_list(0);
}
