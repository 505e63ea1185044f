// The analysis's recomputations of working values, and their shortcut: a quiet subtree
// (nothing reaches in or out of it but through its top) that no branch has changed since
// its last recomputation is left as it was, its marks owed and its combines counted.
#include "scheduler/analysis/conditional_branch_analysis.h"

#include "foundation/checking_build.h"
#include "foundation/fatal_stop.h"
#include "model/nle.h"
#include "model/resource.h"
#include "model/task.h"
#include "scheduler/scheduler.h"
#include "scheduler/recompute/shortcut_checks.h"
#include "scheduler/recompute/step_reads.h"
#include "scheduler/recompute/combine_count.h"

namespace {
// A node that a recomputation of the tree reaches and steps.
bool reached(const DecisionPoint* dp, int counter) {
  return dp->working_change_counter != counter && !dp->working_values_are_locked;
}

bool quiet_node(DecisionPoint* dp) {
  if (dp->affects_actually->length() > 0 || dp->affected_by_actually->length() > 0 || dp->supers.length() > 1 ||
      dp->commitments.length() > 0 || dp->task_has_other_nodes())
    return false;
  BasicTask* task = dp->task_or_method;
  return task != nullptr && task->affects_resource->length() == 0 && task->affected_by_resource->length() == 0;
}
}  // namespace

void CBranchAnalyzer::recompute_working_values() {
  Scheduler& s = *scheduler;
  int counter = s.global_working_change_counter;
  // Nothing else may hold the scheduler's memo while the walk recomputes.
  if (settle_quiet_subtrees && !mirror.empty() && s.recomputing_plainly()) {
    step_memo.visited.clear();
    s.working_step_memo = &step_memo;
    if (reached(mirror[0].dp, counter)) settle(0, counter);
    s.calculate_working_qdc_for_task_or_method_and_all_subs(s.dp_to_meta_root, 0);
    s.install_plain_recomputation();
  } else {
    s.calculate_working_qdc_for_task_or_method_and_all_subs(s.dp_to_meta_root, 0);
  }
  decision_point_steps += decision_points_in_tree;
  if (decision_point_steps > max_decision_point_steps) too_many_steps = true;
}

// ---------------------------------------------------------------- quiet subtrees

void CBranchAnalyzer::mirror_tree() {
  mirror.clear();
  mirror_index.clear();
  std::vector<DecisionPoint*> sources;
  // Pre-order: a parent before its children.
  std::vector<std::pair<DecisionPoint*, long>> pending{{scheduler->dp_to_meta_root, -1}};
  while (!pending.empty()) {
    auto [dp, parent] = pending.back();
    pending.pop_back();
    long at = static_cast<long>(mirror.size());
    mirror.emplace_back();
    Mirror& m = mirror.back();
    m.dp = dp;
    m.parent = parent;
    m.quiet = quiet_node(dp);
    if (parent >= 0) mirror[parent].children.push_back(at);
    // A node reached twice is stepped once per recomputation, at whichever place comes
    // first: neither place may be taken for the other.
    auto [known, first_time] = mirror_index.emplace(dp, at);
    if (!first_time) m.quiet = mirror[known->second].quiet = false;
    step_reads::for_each_effect_source(dp, [&](long, NLE*, DecisionPoint* source) { sources.push_back(source); });
    for (long i = dp->subs.length() - 1; i >= 0; i--) pending.emplace_back(dp->subs.get(i), at);
  }
  for (DecisionPoint* source : sources) {
    auto found = mirror_index.find(source);
    if (found != mirror_index.end()) mirror[found->second].quiet = false;
  }
  // Children after their parents: a backward pass sees every subtree whole.
  for (long i = static_cast<long>(mirror.size()) - 1; i >= 0; i--) {
    Mirror& m = mirror[i];
    if (!m.quiet && m.parent >= 0) mirror[m.parent].quiet = false;
    m.settles = m.quiet && !m.children.empty() && !m.dp->is_method_node();
    if ((m.settles || m.settles_below) && m.parent >= 0) mirror[m.parent].settles_below = true;
  }
  decision_points_in_tree = static_cast<long>(mirror.size());
}

void CBranchAnalyzer::touched_every_node_of(DecisionPoint* dp) {
  dp->for_each_node_of_task([this](DecisionPoint* node) { touched(node); });
}

void CBranchAnalyzer::touched(DecisionPoint* dp) {
  auto found = mirror_index.find(dp);
  if (found == mirror_index.end()) return;
  // The outermost subtree that owes marks first: its marks cover those owed inside it.
  path_scratch.clear();
  for (long i = found->second; i >= 0; i = mirror[i].parent) path_scratch.push_back(i);
  for (auto i = path_scratch.rbegin(); i != path_scratch.rend(); ++i) {
    pay_marks(*i);
    mirror[*i].current = false;
  }
}

void CBranchAnalyzer::pay_marks(long node) {
  Mirror& m = mirror[node];
  if (!m.owes_marks) return;
  m.owes_marks = false;
  // The root took its mark in the recomputation itself.
  for (long child : m.children) mark_as_recomputed(child, m.owed_counter);
}

void CBranchAnalyzer::pay_all_marks() {
  // Pre-order: the outermost first.
  for (long i = 0; i < static_cast<long>(mirror.size()); i++) pay_marks(i);
}

long CBranchAnalyzer::settle(long node, int counter) {
  Mirror& m = mirror[node];
  Scheduler& s = *scheduler;
  if (m.settles && m.current && m.end_of_schedule == s.end_of_the_current_working_schedule) {
    if (checking_build) check_left_as_it_was(node, counter);
    // The rest of the subtree is marked once something could tell: before the walk next
    // changes a node in it, and when the walk ends.
    m.dp->working_change_counter = counter;
    m.owes_marks = true;
    m.owed_counter = counter;
    count_skipped_combines(m.combines);
    quiet_subtrees_left_as_they_were++;
    return m.combines;
  }
  long below = 0;
  if (m.settles || m.settles_below)
    for (long child : m.children)
      if (reached(mirror[child].dp, counter)) below += settle(child, counter);
  if (!m.settles) return 0;
  const CombinesCountedSince recomputation;
  s.calculate_working_qdc_for_task_or_method_and_all_subs(m.dp, 0);
  m.combines = below + recomputation.made();
  m.current = true;
  m.end_of_schedule = s.end_of_the_current_working_schedule;
  return m.combines;
}

void CBranchAnalyzer::check_left_as_it_was(long node, int counter) {
  Scheduler& s = *scheduler;
  DecisionPoint* top = mirror[node].dp;
  const shortcut_check::TreeValues found(top);
  // The marks the long way should leave: the counter on each node the recomputation
  // reaches, as mark_as_recomputed gives it, the others as they are.
  std::vector<std::pair<DecisionPoint*, int>> marks;
  std::vector<std::pair<long, bool>> pending{{node, true}};
  while (!pending.empty()) {
    auto [i, reachable] = pending.back();
    pending.pop_back();
    DecisionPoint* dp = mirror[i].dp;
    reachable = reachable && reached(dp, counter);
    marks.emplace_back(dp, reachable ? counter : dp->working_change_counter);
    for (long child : mirror[i].children) pending.emplace_back(child, reachable);
  }
  CombinesCountedSince long_way_count;
  s.calculate_working_qdc_for_task_or_method_and_all_subs(top, 0);
  const long made = long_way_count.uncount_check();
  const DecisionPoint* changed = found.first_difference();
  for (const auto& [dp, mark] : marks)
    if (changed == nullptr && dp->working_change_counter != mark) changed = dp;
  if (changed != nullptr || made != mirror[node].combines)
    fatal_stop("The analysis's quiet subtree of %s, left as it was, differs from the long way at %s.\n",
               top->of_task_chars(), changed != nullptr ? changed->of_task_chars() : "the count of combines");
  found.give_back_marks();
}

void CBranchAnalyzer::mark_as_recomputed(long node, int counter) {
  Mirror& m = mirror[node];
  if (!reached(m.dp, counter)) return;
  m.dp->working_change_counter = counter;
  m.owes_marks = false;
  for (long child : m.children) mark_as_recomputed(child, counter);
}
