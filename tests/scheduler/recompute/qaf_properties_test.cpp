// The sign rule the commitment what-if reads for each accumulation function, against what
// the function's combine gives: a rule that says more than the combine leaves out a step
// whose quality changed.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "model/distribution.h"
#include "scheduler/recompute/qaf_properties.h"

namespace {

struct Child {
  const char* name;
  std::vector<DistributionPair> pairs;
  bool some;
  bool negative;
};

// The sign of the combined quality (whether it may be above zero) that the rule gives for
// these children, where it gives one.
std::optional<bool> said(QafSignRule rule, const std::vector<const Child*>& children) {
  bool any = false, every = true, negative = false;
  for (const Child* c : children) {
    any = any || c->some;
    every = every && c->some;
    negative = negative || c->negative;
  }
  switch (rule) {
    case QafSignRule::ANY_CHILD:
      return any;
    case QafSignRule::EVERY_CHILD:
      return every;
    case QafSignRule::SUM:
    case QafSignRule::SUM_IN_TIME:
    case QafSignRule::SIGMOID:
      if (!any) return false;
      if (!negative) return true;
      return std::nullopt;
    case QafSignRule::NONE_FROM_NONE:
      if (!any) return false;
      return std::nullopt;
    case QafSignRule::UNKNOWN:
      break;
  }
  return std::nullopt;
}

TEST(QafProperties, EachSignRuleHoldsForTheCombineOfItsFunction) {
  const Child children[] = {
      {"none", {{1.0f, 0}}, false, false},
      {"some", {{1.0f, 10}}, true, false},
      {"maybe", {{0.5f, 0}, {0.5f, 10}}, true, false},
      {"negative", {{1.0f, -20}}, false, true},
  };
  const long n = static_cast<long>(std::size(children));
  int rules_checked = 0;
  for (const QafProperties& p : QAF_PROPERTIES) {
    // The step takes a last child's quality uncombined.
    if (!p.known() || p.quality_of_last_child) continue;
    rules_checked++;
    // Every ordered pair and triple of children, folded as the step folds them.
    for (int count = 2; count <= 3; count++) {
      for (long k = 0; k < (count == 2 ? n * n : n * n * n); k++) {
        std::vector<const Child*> folded;
        std::string names;
        for (long rest = k, i = 0; i < count; i++, rest /= n) {
          folded.push_back(&children[rest % n]);
          names += std::string(" ") + folded.back()->name;
        }
        const std::optional<bool> rule = said(p.sign_rule, folded);
        if (!rule.has_value()) continue;
        Distribution quality;
        for (const DistributionPair& pair : folded[0]->pairs) quality.append(pair.density, pair.value);
        for (size_t i = 1; i < folded.size(); i++) {
          Distribution child;
          for (const DistributionPair& pair : folded[i]->pairs) child.append(pair.density, pair.value);
          quality.combine(child, p.qaf);
        }
        EXPECT_EQ(quality.some_values_are_gt_zero() != 0, *rule) << "function " << p.qaf << ", children" << names;
      }
    }
  }
  // Every defined function but the one taking its last child's quality.
  EXPECT_EQ(rules_checked, 9);
}

}  // namespace
