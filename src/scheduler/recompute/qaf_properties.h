// What a task's quality accumulation function means to the scheduler beyond the combine
// itself, one row per function: the fold, the working step, the commitment what-if,
// alternative generation and the enforcement checks read the row rather than naming
// functions each in its own way. The combine stays in Distribution::combine.
#pragma once

#include <cstddef>
#include <iterator>

#include "foundation/shared_types.h"

// How the sign of a child's quality (whether it may have a value above zero) tells at its
// parent's own quality: the rule the commitment what-if applies to leave out the steps of
// ancestors that nothing could tell on. Each rule says the sign where the children decide
// it and leaves it unknown elsewhere.
enum class QafSignRule {
  // Not a function the scheduler defines: the what-if makes the parent's step.
  UNKNOWN,
  // Some when any child has some; none when none has.
  ANY_CHILD,
  // Some when every child has some; none when any has none.
  EVERY_CHILD,
  // Some when the child has some and no other has a negative value; none when none has.
  SUM,
  // The sum's rule, and none unless every child has its quality by the end of the schedule.
  SUM_IN_TIME,
  // The sum's rule under the multiplier of the share of children with quality.
  SIGMOID,
  // None when none has; nothing said otherwise.
  NONE_FROM_NONE,
};

// How alternative generation makes a task's alternatives from its children's.
enum class QafAlternatives {
  // Not a function the scheduler defines: generation stops.
  NONE,
  // A cross product of every nonempty subset of the children.
  SUBSETS,
  // Copies of the children's alternatives, or the subsets when redundant alternatives
  // under max are asked for.
  COPIES_OR_SUBSETS,
  // Copies of the children's alternatives.
  COPIES,
  // One alternative of each child, in every combination.
  CROSS_PRODUCT,
};

struct QafProperties {
  VORNA_QualityAF qaf;
  // The children run in their listed order: the enforcement checks test that a method
  // keeps the order of every sequence above it.
  bool is_sequence;
  // The quality is the last subtask's, never combined (combining under it stops the run):
  // the fold and alternative generation leave the quality out of the combines, the
  // working step and each alternative then take the last subtask's.
  bool quality_of_last_child;
  // The quality counts only when every child has its quality by the end of the schedule:
  // the working step zeroes it otherwise, so the step memo, the narrowing to the ends a
  // step reads and the what-if treat a moved end as a change.
  bool reads_end_of_schedule;
  // The combined quality is multiplied by the task's sigmoid of the share of children with
  // quality (the task's sigmoid table, which only this function has): the fold marks a
  // single child's copy as the combine marks its result, the working step and
  // alternative generation apply the multiplier.
  bool scaled_by_sigmoid;
  // Read by the commitment what-if.
  QafSignRule sign_rule;
  // Read by alternative generation, and the name its candidates carry.
  QafAlternatives alternatives;
  const char* alternative_label;

  // A defined function: the what-if knows its rule, generation its route.
  constexpr bool known() const { return sign_rule != QafSignRule::UNKNOWN; }
  // The combines a child after the first adds to a fold: cost and duration always, quality
  // unless it is the last child's. The fold and the what-if count the combines they skip.
  constexpr long combines_per_child() const { return quality_of_last_child ? 2 : 3; }
};

// Indexed by the function's value; the first row stands for every value not defined.
inline constexpr QafProperties QAF_PROPERTIES[] = {
    // qaf, sequence, last child, end, sigmoid, sign rule, alternatives, label
    {VORNA_EMPTY_QAF, false, false, false, false, QafSignRule::UNKNOWN, QafAlternatives::NONE, nullptr},
    {VORNA_SUM, false, false, false, false, QafSignRule::SUM, QafAlternatives::SUBSETS, "sum"},
    {VORNA_MAX, false, false, false, false, QafSignRule::ANY_CHILD, QafAlternatives::COPIES_OR_SUBSETS, "max_sum"},
    {VORNA_MIN, false, false, false, false, QafSignRule::EVERY_CHILD, QafAlternatives::CROSS_PRODUCT, "min"},
    {VORNA_ONLY_ONE, false, false, false, false, QafSignRule::NONE_FROM_NONE, QafAlternatives::COPIES, nullptr},
    {VORNA_SIGMOID, false, false, false, true, QafSignRule::SIGMOID, QafAlternatives::SUBSETS, "sigmoid"},
    {VORNA_SUM_ALL, false, false, false, false, QafSignRule::SUM, QafAlternatives::CROSS_PRODUCT, "sum_all"},
    {VORNA_SEQ_SUM, true, false, true, false, QafSignRule::SUM_IN_TIME, QafAlternatives::CROSS_PRODUCT, "seq_sum"},
    {VORNA_SEQ, true, true, false, false, QafSignRule::NONE_FROM_NONE, QafAlternatives::CROSS_PRODUCT, "seq"},
    {VORNA_SEQ_MIN, true, false, false, false, QafSignRule::EVERY_CHILD, QafAlternatives::CROSS_PRODUCT, "seq_min"},
    {VORNA_SEQ_MAX, true, false, false, false, QafSignRule::ANY_CHILD, QafAlternatives::CROSS_PRODUCT, "seq_max"},
};

constexpr const QafProperties& qaf_properties(VORNA_QualityAF qaf) {
  // The empty function's negative value wraps past the end.
  const auto i = static_cast<std::size_t>(static_cast<unsigned>(qaf));
  return i < std::size(QAF_PROPERTIES) ? QAF_PROPERTIES[i] : QAF_PROPERTIES[0];
}

namespace qaf_properties_checks {
constexpr bool every_row(bool (*holds)(const QafProperties&)) {
  for (const QafProperties& p : QAF_PROPERTIES)
    if (!holds(p)) return false;
  return true;
}
// A row read under another function's value gives that function's behaviour.
static_assert([] {
  for (std::size_t i = 1; i < std::size(QAF_PROPERTIES); i++)
    if (static_cast<std::size_t>(QAF_PROPERTIES[i].qaf) != i) return false;
  return !QAF_PROPERTIES[0].known() && !qaf_properties(VORNA_EMPTY_QAF).known();
}());
// The working step finishes the fold's quality in one way at most.
static_assert(every_row([](const QafProperties& p) {
  return p.quality_of_last_child + p.reads_end_of_schedule + p.scaled_by_sigmoid <= 1;
}));
// The what-if's rule that reads the end is the one of a step that does, and only the
// sigmoid's rule reads the multiplier (the task's table stops the run under any other).
static_assert(every_row([](const QafProperties& p) {
  return p.reads_end_of_schedule == (p.sign_rule == QafSignRule::SUM_IN_TIME) &&
         p.scaled_by_sigmoid == (p.sign_rule == QafSignRule::SIGMOID) &&
         (!p.scaled_by_sigmoid || p.qaf == VORNA_SIGMOID);
}));
// A function the what-if knows is one generation has a route for; taking the last child's
// quality orders the children.
static_assert(every_row([](const QafProperties& p) {
  return p.known() == (p.alternatives != QafAlternatives::NONE) && (!p.quality_of_last_child || p.is_sequence);
}));
}  // namespace qaf_properties_checks
