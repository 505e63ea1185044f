/*
 * Compares, for the checking build, what a shortcut produced with what the long way produced. It
 * checks two resource lists field by field, either in the same order or with one list reversed. It
 * also checks a snapshot of a whole tree of decision points against what those nodes hold later.
 * TreeValues walks the tree once when it is built, keeping each node's working values, change
 * counter and lock. The later queries scan the kept nodes in the order they were visited, and
 * give_back_marks restores the counters.
 */
#include "scheduler/recompute/shortcut_checks.h"

#include <unordered_set>

#include "model/resource.h"
#include "scheduler/tree/decision_point.h"

namespace shortcut_check {
namespace {
bool same_resource(const Resource* x, const Resource* y) {
  return x->id == y->id && x->owner_agent == y->owner_agent && same_bits(x->state, y->state) &&
         same_bits(x->depleted_at, y->depleted_at) && same_bits(x->overloaded_at, y->overloaded_at) &&
         x->type == y->type && x->being_used_per_time_unit == y->being_used_per_time_unit &&
         x->method_that_put_the_resource_into_a_bad_state == y->method_that_put_the_resource_into_a_bad_state &&
         same_bits(x->number_of_time_units_resource_is_in_bad_state, y->number_of_time_units_resource_is_in_bad_state);
}
}  // namespace

bool same_resources(ResourceList& a, ResourceList& b) {
  if (a.length() != b.length()) return false;
  for (long i = 0; i < a.length(); i++)
    if (!same_resource(a.get(i), b.get(i))) return false;
  return true;
}

// A copy is reversed, so list item i is matched with copy item n - 1 - i: with n = 3, item 0 goes
// with 2, 1 with 1, and 2 with 0.
bool same_as_copied_back(ResourceList& list, ResourceList& copy) {
  const long n = list.length();
  if (copy.length() != n) return false;
  for (long i = 0; i < n; i++)
    if (!same_resource(list.get(i), copy.get(n - 1 - i))) return false;
  return true;
}

TreeValues::TreeValues(DecisionPoint* root) {
  std::unordered_set<DecisionPoint*> seen;
  std::vector<DecisionPoint*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    DecisionPoint* node = pending.back();
    pending.pop_back();
    // A node reachable through more than one parent is kept only once: insert reports false for a
    // node already seen, and its children are not pushed a second time.
    if (!seen.insert(node).second) continue;
    nodes.emplace_back();
    Kept& k = nodes.back();
    k.node = node;
    k.values.keep(*node);
    k.counter = node->working_change_counter;
    k.locked = node->working_values_are_locked;
    // Children are pushed in subs order and popped from the back, so the last child is visited
    // first; nodes keeps this depth-first order, and the first_ queries report the earliest
    // differing node in it.
    for (long i = 0; i < node->subs.length(); i++) pending.push_back(node->subs.get(i));
  }
}

DecisionPoint* TreeValues::first_difference() const {
  for (const Kept& k : nodes)
    if (k.locked != k.node->working_values_are_locked || !k.values.held_by(*k.node, Sameness::readers))
      return k.node;
  return nullptr;
}

DecisionPoint* TreeValues::first_other_mark() const {
  for (const Kept& k : nodes)
    if (k.counter != k.node->working_change_counter) return k.node;
  return nullptr;
}

void TreeValues::give_back_marks() const {
  for (const Kept& k : nodes) k.node->working_change_counter = k.counter;
}

}  // namespace shortcut_check
