// What the checking build's comparisons of a shortcut with the long way share: equality of
// two lists of resources, and of the values a tree holds (their distributions as the same
// for readers). Compiled in every build; only the checking build calls them.
#pragma once

#include <vector>

#include "foundation/shared_types.h"
#include "model/distribution.h"
#include "scheduler/recompute/working_step_memo.h"

class DecisionPoint;
class ResourceList;

namespace shortcut_check {

// Every field of every resource, in the same order.
bool same_resources(ResourceList& a, ResourceList& b);
// Whether copying `copy` back would leave `list` as it is: a copy holds the resources in
// the reverse order.
bool same_as_copied_back(ResourceList& list, ResourceList& copy);

// Every node under a root (each once), with its working values, quality time, mark and
// lock as they stood when kept.
class TreeValues {
 public:
  explicit TreeValues(DecisionPoint* root);
  // The first node whose values, quality time or lock differ from those kept, or null.
  DecisionPoint* first_difference() const;
  // The first node whose mark differs from the one kept, or null.
  DecisionPoint* first_other_mark() const;
  // Each node gets the mark it had when kept.
  void give_back_marks() const;

 private:
  struct Kept {
    DecisionPoint* node = nullptr;
    KeptValues values;
    int counter = 0;
    int locked = 0;
  };
  std::vector<Kept> nodes;
};

}  // namespace shortcut_check
