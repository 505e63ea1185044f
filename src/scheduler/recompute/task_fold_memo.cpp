#include "scheduler/recompute/task_fold_memo.h"

#include <algorithm>
#include <cstring>

#include "foundation/checking_build.h"
#include "foundation/fatal_stop.h"
#include "scheduler/tree/decision_point.h"
#include "scheduler/recompute/qaf_properties.h"
#include "scheduler/recompute/combine_count.h"

namespace {
// The fold's accumulators, the node's own or another's made beside them.
struct Accumulators {
  Distribution& quality;
  Distribution& cost;
  Distribution& duration;
};

// The three copied whole, as the fold copies a first child and as its states are kept.
void copy_whole(Accumulators to, const Distribution& quality, const Distribution& cost, const Distribution& duration) {
  to.quality.duplicate(quality);
  to.cost.duplicate(cost);
  to.duration.duplicate(duration);
}

// Child i of the fold, of these values, read into the accumulators as the full fold reads
// it; returns whether it has quality. Inlined: it runs for every child of every fold.
[[gnu::always_inline]] inline bool fold_in(Accumulators a, Distribution& quality, Distribution& cost,
                                           Distribution& duration, long i, VORNA_QualityAF qaf) {
  if (i == 0) {
    copy_whole(a, quality, cost, duration);
    if (qaf_properties(qaf).scaled_by_sigmoid) a.quality.mark_combined_under_sigmoid();
  } else {
    // A quality that is the last subtask's is never a combination.
    if (!qaf_properties(qaf).quality_of_last_child) a.quality.combine(quality, qaf);
    a.cost.combine_costs(cost);
    a.duration.combine_durations(duration);
  }
  return quality.some_values_are_gt_zero() != 0;
}

[[gnu::always_inline]] inline bool fold_in(Accumulators a, DecisionPoint* child, long i, VORNA_QualityAF qaf) {
  return fold_in(a, child->working_quality, child->working_cost, child->working_duration, i, qaf);
}

// The long way beside a resumed fold: every child from the first, compared whole.
void check_against_the_full_fold(DecisionPoint* dp, long counted) {
  CombinesCountedSince full_fold;
  Distribution quality, cost, duration;
  Accumulators full{quality, cost, duration};
  const VORNA_QualityAF qaf = dp->task_or_method->qaf;
  long full_counted = 0;
  for (long i = 0; i < dp->subs.length(); i++)
    if (fold_in(full, dp->subs.get(i), i, qaf)) full_counted++;
  full_fold.uncount_check();
  if (full_counted != counted || !same(quality, dp->working_quality, Sameness::whole) ||
      !same(cost, dp->working_cost, Sameness::whole) || !same(duration, dp->working_duration, Sameness::whole))
    fatal_stop("The resumed fold of %s gives other values than the full one.\n", dp->of_task_chars());
}
}  // namespace

void TaskFoldMemo::PairsRead::keep(const Distribution& d) {
  version = d.version();
  length = d.next_slot;
  if (length <= DISTRIBUTION_STANDARD_NUMBER_OF_VALUES) {
    if (length > 0) memcpy(static_cast<void*>(pairs), d.data, sizeof(DistributionPair) * static_cast<size_t>(length));
    more.clear();
  } else {
    more.assign(d.data, d.data + length);
  }
}

bool TaskFoldMemo::PairsRead::still_in(const Distribution& d) const {
  const bool unwritten = version != 0 && d.version() == version;
  if (unwritten && !checking_build) return true;
  // As same(..., Sameness::pairs) with the distribution these were read from.
  const DistributionPair* kept = length <= DISTRIBUTION_STANDARD_NUMBER_OF_VALUES ? pairs : more.data();
  const bool held = d.next_slot == length && same_pairs(kept, d.data, length);
  if (checking_build && unwritten && !held)
    fatal_stop("%s", "A distribution of an unchanged version holds other pairs.\n");
  return held;
}

long TaskFoldMemo::Fold::children_as_then(DecisionPoint* dp, VORNA_QualityAF now_qaf, int first_as_then) const {
  const long n = std::min(dp->subs.length(), folded);
  if (now_qaf != qaf || n == 0 || first_as_then == 0) return 0;
  const DecisionPoint* child = dp->subs.get(0);
  if (first_as_then < 0 &&
      (!same(first->quality, child->working_quality, Sameness::whole) ||
       !same(first->cost, child->working_cost, Sameness::whole) ||
       !same(first->duration, child->working_duration, Sameness::whole)))
    return 0;
  long k = 1;
  for (; k < n; k++) {
    const DecisionPoint* child = dp->subs.get(k);
    const Step& s = steps[static_cast<size_t>(k - 1)];
    if (!s.child_quality.still_in(child->working_quality) || !s.child_cost.still_in(child->working_cost) ||
        !s.child_duration.still_in(child->working_duration))
      break;
  }
  return k;
}

void TaskFoldMemo::Fold::take_child_from(const Fold& from, long i) {
  if (i > 0) {
    steps[static_cast<size_t>(i - 1)] = from.steps[static_cast<size_t>(i - 1)];
    return;
  }
  keep_first(from.first->quality, from.first->cost, from.first->duration);
}

void TaskFoldMemo::Fold::keep_first(const Distribution& quality, const Distribution& cost,
                                    const Distribution& duration) {
  if (first == nullptr) first = std::make_unique<FirstChild>();
  copy_whole({first->quality, first->cost, first->duration}, quality, cost, duration);
}

// Both parts of the fold are inlined into it, as one function once was: they run for
// every task step.
[[gnu::always_inline]] inline long TaskFoldMemo::resume_after(DecisionPoint* dp, const Fold& kept, long from,
                                                              VORNA_QualityAF qaf) {
  Accumulators own{dp->working_quality, dp->working_cost, dp->working_duration};
  if (from == 1) return fold_in(own, kept.first->quality, kept.first->cost, kept.first->duration, 0, qaf) ? 1 : 0;
  if (from == 0) return 0;
  const Step& last_as_then = kept.steps[static_cast<size_t>(from - 2)];
  copy_whole(own, last_as_then.quality, last_as_then.cost, last_as_then.duration);
  count_skipped_combines((from - 1) * qaf_properties(qaf).combines_per_child());
  return last_as_then.counted;
}

[[gnu::always_inline]] inline long TaskFoldMemo::fold_the_rest(DecisionPoint* dp, const Fold& kept, Fold& made,
                                                               long made_as_then, long from, long counted,
                                                               VORNA_QualityAF qaf) {
  Accumulators own{dp->working_quality, dp->working_cost, dp->working_duration};
  const long n = dp->subs.length();
  // It starts from the children that also hold what it read, and takes the rest of the
  // unchanged ones.
  const long own_as_then = made.qaf == qaf ? made_as_then : 0;
  made.qaf = qaf;
  made.steps.resize(static_cast<size_t>(n - 1));
  made.folded = n;
  for (long i = own_as_then; i < from; i++) made.take_child_from(kept, i);
  // Both read the first child now, unless this fold read it anew.
  firsts_alike = from > 0;
  for (long i = from; i < n; i++) {
    DecisionPoint* child = dp->subs.get(i);
    // Before the fold reads them: a reader may sort the pairs or cache statistics.
    if (i == 0) {
      made.keep_first(child->working_quality, child->working_cost, child->working_duration);
      if (fold_in(own, child, i, qaf)) counted++;
      continue;
    }
    Step& s = made.steps[static_cast<size_t>(i - 1)];
    s.child_quality.keep(child->working_quality);
    s.child_cost.keep(child->working_cost);
    s.child_duration.keep(child->working_duration);
    if (fold_in(own, child, i, qaf)) counted++;
    copy_whole({s.quality, s.cost, s.duration}, own.quality, own.cost, own.duration);
    s.counted = counted;
  }
  return counted;
}

long TaskFoldMemo::fold(DecisionPoint* dp) {
  const VORNA_QualityAF qaf = dp->task_or_method->qaf;
  const long n = dp->subs.length();
  // A single child is copied, never combined: nothing to resume.
  if (n == 1) {
    Accumulators own{dp->working_quality, dp->working_cost, dp->working_duration};
    return fold_in(own, dp->subs.get(0), 0, qaf) ? 1 : 0;
  }
  long as_then[2] = {0, 0};
  as_then[latest] = folds[latest].children_as_then(dp, qaf, -1);
  // The other fold matters only where the latest one does not hold for every child.
  if (as_then[latest] < n) {
    const int first_as_then = !firsts_alike ? -1 : (as_then[latest] > 0 ? 1 : 0);
    as_then[1 - latest] = folds[1 - latest].children_as_then(dp, qaf, first_as_then);
  }
  // The longest run of unchanged children, the latest fold's on a tie.
  const int best = as_then[1 - latest] > as_then[latest] ? 1 - latest : latest;
  const long from = as_then[best];
  long counted = resume_after(dp, folds[best], from, qaf);
  latest = best;
  if (from < n) {
    // The other fold takes this one, keeping the best as it was.
    latest = 1 - best;
    counted = fold_the_rest(dp, folds[best], folds[latest], as_then[latest], from, counted, qaf);
  }
  if (checking_build) check_against_the_full_fold(dp, counted);
  return counted;
}
