// The walks over the task tree: relations, collections, propagation of times and
// effects, the sigmoid multiplier and the reset for a new run.
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "foundation/fatal_stop.h"
#include "model/nle.h"
#include "model/task.h"

// Walks up every supertask chain depth first and returns 1 as soon as n is met, so an ancestor
// shared by several parents may be checked once per path; a task is not its own ancestor.
int BasicTask::is_ancestor(BasicTask* n) {
  for (long i = 0; i < supertasks.length(); i++) {
    BasicTask* super = supertasks.get(i);
    if (super == n || super->is_ancestor(n)) return 1;
  }
  return 0;
}

// The downward twin of is_ancestor: searches each subtask chain depth first and returns 1 on the
// first path that reaches n.
int BasicTask::is_descendant(BasicTask* n) {
  for (long i = 0; i < subtasks.length(); i++) {
    BasicTask* sub = subtasks.get(i);
    if (sub == n || sub->is_descendant(n)) return 1;
  }
  return 0;
}

// Counts the task itself as related, besides every ancestor and descendant; tasks only on side
// branches give 0.
int BasicTask::is_directly_related(BasicTask* n) {
  return (n == this || is_ancestor(n) || is_descendant(n)) ? 1 : 0;
}

// Appends in depth-first preorder without emptying out first; an ancestor reached through two
// parents is appended twice.
void BasicTask::list_all_ancestors(TaskList& out) {
  for (long i = 0; i < supertasks.length(); i++) {
    BasicTask* super = supertasks.get(i);
    out.append(super);
    super->list_all_ancestors(out);
  }
}

void BasicTask::list_all_descendants(TaskList& out) {
  for (long i = 0; i < subtasks.length(); i++) {
    BasicTask* sub = subtasks.get(i);
    out.append(sub);
    sub->list_all_descendants(out);
  }
}

// A method is neither listed nor walked into, so nothing below a method is appended; other
// subtasks are listed in preorder as in list_all_descendants.
void BasicTask::list_all_descendants_not_methods(TaskList& out) {
  for (long i = 0; i < subtasks.length(); i++) {
    BasicTask* sub = subtasks.get(i);
    if (sub->task_type == VORNA_METHOD) continue;
    out.append(sub);
    sub->list_all_descendants_not_methods(out);
  }
}

// Includes this task when it is a method, then every method below; a method under several parents
// appears once per path.
void BasicTask::list_all_methods_for_task(TaskList& out) {
  if (task_type == VORNA_METHOD) out.append(this);
  for (long i = 0; i < subtasks.length(); i++) subtasks.get(i)->list_all_methods_for_task(out);
}

// The set keeps only the first occurrence of each method, so the order of
// list_all_methods_for_task is kept; the temporary list is emptied, not freed, since its tasks
// belong to the tree.
void BasicTask::list_each_method_for_task_once(TaskList& out) {
  TaskList methods;
  list_all_methods_for_task(methods);
  std::unordered_set<BasicTask*> reached;
  for (long i = 0; i < methods.length(); i++) {
    BasicTask* method = methods.get(i);
    if (reached.insert(method).second) out.append(method);
  }
  methods.delete_list(0);
}

// Stops at the first method with more than one outcome; every listed task is treated as a Method
// because list_all_methods_for_task keeps only method-typed tasks.
int BasicTask::some_methods_use_multiple_outcomes_feature() {
  TaskList methods;
  list_all_methods_for_task(methods);
  int found = 0;
  for (long i = 0; i < methods.length() && !found; i++) {
    found = static_cast<Method*>(methods.get(i))->outcomes.length() > 1 ? 1 : 0;
  }
  methods.delete_list(0);
  return found;
}

namespace {
// An earliest start only grows and a deadline only shrinks; unset values take the other's.
void tighten_times(BasicTask* from, BasicTask* to) {
  // Example: from has start 5, to has 3, so to becomes 5; from's deadline 20 against to's unset
  // deadline gives 20, while to's deadline 15 stays 15.
  if (from->earliest_start_time != UNSET_TIME &&
      (to->earliest_start_time == UNSET_TIME || to->earliest_start_time < from->earliest_start_time)) {
    to->earliest_start_time = from->earliest_start_time;
  }
  if (from->deadline != UNSET_TIME && (to->deadline == UNSET_TIME || to->deadline > from->deadline)) {
    to->deadline = from->deadline;
  }
}
}  // namespace

// Tightens each child from its parent before recursing, so the times a child gains pass on to its
// own children; a subtask under several parents is tightened once from each, ending with the
// tightest of them.
void BasicTask::propagate_deadlines_and_earliest_from_task_to_subs_only_then_recurse() {
  for (long i = 0; i < subtasks.length(); i++) {
    BasicTask* sub = subtasks.get(i);
    tighten_times(this, sub);
    sub->propagate_deadlines_and_earliest_from_task_to_subs_only_then_recurse();
  }
}

// Applies only this task's own times to every descendant; tighter times on the tasks in between
// are not passed on, unlike the recursive walk above.
void BasicTask::propagate_deadlines_and_earliest_from_task_to_children() {
  TaskList all;
  list_all_descendants(all);
  for (long i = 0; i < all.length(); i++) tighten_times(this, all.get(i));
  all.delete_list(0);
}

// A step lookup: each pair's density serves as a threshold and its value as the multiplier.
float BasicTask::calc_sigmoid_multiplier(float x) {
  if (qaf != VORNA_SIGMOID) {
    fatal_stop("Error, sigmoid multiplier function called for a task\n"
               " that does not use a sigmoid qaf.  Task id is %s.\n",
               id.c_str());
  }
  Distribution& table = sigmoid_function_if_qaf_is_sigmoid;
  if (table.length() == 0) {
    fatal_stop("Error, task has a sigmoid qaf but no function has been\n"
               " specified.  Task id is %s.\n",
               id.c_str());
  }
  // The largest threshold not above x; among equal thresholds the first stored wins.
  DistributionPair* kept = nullptr;
  // Example: pairs (0.2, 0.5) and (0.6, 0.9); x = 0.7 gives 0.9, x = 0.4 gives 0.5, and x = 0.1 is
  // below every threshold, giving 1.0.
  for (long i = 0; i < table.length(); i++) {
    DistributionPair* pair = table.get(i);
    if (pair->density <= x && (kept == nullptr || pair->density > kept->density)) kept = pair;
  }
  return kept != nullptr ? kept->value : 1.0f;
}

// Only the copies are registered, each aimed at one method under e->to and added both to that
// method's affected-by list and to the source's affects list; e itself is added to neither list.
void BasicTask::propagate_nle_to_all_methods(NLE* e) {
  // An unbound effect has no methods to reach and no source to own the copies.
  if (e == nullptr || e->from == nullptr || e->to == nullptr) {
    error_exit("BasicTask::propagate_.. got a NULL pointer\n", 1);
  }
  // A method reached by several paths (several supertasks, or a link written twice)
  // still gets one copy: the effect acts on it once.
  TaskList methods;
  e->to->list_each_method_for_task_once(methods);
  for (long i = 0; i < methods.length(); i++) {
    BasicTask* method = methods.get(i);
    NLE* copy = e->duplicate();
    copy->to = method;
    method->affected_by_actually->add(copy);
    e->from->affects_actually->add(copy);
  }
  methods.delete_list(0);
}

// An iterative depth-first search over subtasks and over the sources of the effects on each
// visited task; the seen set visits a task once, even when effects form a loop. Subtasks are
// pushed in reverse so that they pop in stored order. Returns the first effect found, or null.
NLE* BasicTask::effect_reading_back_its_own_change() {
  std::unordered_set<BasicTask*> seen;
  std::vector<BasicTask*> to_visit{this};
  while (!to_visit.empty()) {
    BasicTask* node = to_visit.back();
    to_visit.pop_back();
    if (!seen.insert(node).second) continue;
    for (long i = node->subtasks.length() - 1; i >= 0; i--) to_visit.push_back(node->subtasks.get(i));
    // Only methods hold copies here; each source's quality reaches the method it acts on.
    for (long i = 0; i < node->affected_by_actually->length(); i++) {
      NLE* e = node->affected_by_actually->get(i);
      if (e->reads_back_its_own_change()) return e;
      if (e->from != nullptr) to_visit.push_back(e->from);
    }
  }
  return nullptr;
}

void BasicTask::refuse_if_an_effect_reads_back_its_change(Density density) {
  // Only the first such effect found is refused; any others stay as they are.
  if (NLE* e = effect_reading_back_its_own_change()) e->refuse_reading_back_its_own_change(density);
}

// Every method below this task is reset; a method reached through several paths is reset once per
// path.
void BasicTask::running_new_exp_reset_tg() {
  TaskList methods;
  list_all_methods_for_task(methods);
  for (long i = 0; i < methods.length(); i++) static_cast<Method*>(methods.get(i))->reset_for_new_run();
  methods.delete_list(0);
}
