// Working quality, cost and duration: what each decision point achieves with the methods
// placed in the schedule under construction, recomputed bottom-up and memoised by the
// scheduler's change counter; the what-if pair the method rating asks with; and the
// resource hand-back of a method.
//
// Invariant of the what-if pair: see_what_happens... and its undo, called around a test,
// leave the working values, the quality times and working_resources as they found them.
// Only the visited nodes are marked current.
#include <cstdio>
#include <algorithm>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/checking_build.h"
#include "foundation/fatal_stop.h"
#include "model/nle.h"
#include "model/resource.h"
#include "scheduler/rating/method_rating_support.h"
#include "scheduler/recompute/qaf_properties.h"
#include "scheduler/recompute/step_reads.h"
#include "scheduler/scheduler.h"
#include "scheduler/recompute/combine_count.h"

namespace {
// A node whose step ended as its record left it, not reading a quality time it set itself.
bool settled_by(const DecisionPoint* dp) { return dp->step.record.left_time_as_found(); }

// What a shortcut leaves on the nodes it would not step: their values as they stand, kept
// before the checking build makes the long way, to be compared with what that gives.
class LeftAsTheyStand {
 public:
  void keep(const DecisionPoint* dp) {
    nodes.emplace_back();
    nodes.back().first = dp;
    nodes.back().second.keep(*dp);
  }
  // The first node the long way left otherwise, or null.
  const DecisionPoint* first_difference() const {
    for (const auto& [node, kept] : nodes)
      if (!kept.held_by(*node)) return node;
    return nullptr;
  }

 private:
  std::deque<std::pair<const DecisionPoint*, KeptValues>> nodes;
};

// Numbers each node in a walk from the top; the index after a subtree ends it.
void number_shape(DecisionPoint* dp, long stamp, long& next) {
  dp->subtree.shape_stamp = stamp;
  dp->subtree.shape_index = next++;
  dp->shape_reads_sources = dp->is_method_node() && dp->affected_by_actually->length() > 0;
  for (long i = 0; i < dp->subs.length(); i++) number_shape(dp->subs.get(i), stamp, next);
  dp->subtree.shape_end = next;
}

// The nodes a visit of a settled subtree would step, each to give back its record in place,
// and the locked nodes it comes to; the walk stops where a node was written since the
// subtree's visit, or since its own step, where a step's source was written since it read
// it or would be stepped first, or where a node would not be stepped so.
struct SettledSubtree {
  const DecisionPoint* top;
  long stamp;
  int generation;
  long pass;
  Scheduler::SettledSubtreeScratch& found;

  bool inside(const DecisionPoint* dp) const {
    const long index = dp->subtree.shape_index;
    return dp->subtree.shape_stamp == stamp && index >= top->subtree.shape_index && index < top->subtree.shape_end;
  }

  // 0 when the subtree under dp would be left so; else the version of the write that
  // stopped it, the largest for what no summary lets through. A node under which the walk
  // stopped for its own summary too is marked, so the visit that follows does not walk
  // it again in the pass.
  static constexpr unsigned long long every = std::numeric_limits<unsigned long long>::max();
  unsigned long long gather(DecisionPoint* dp) {
    if (dp->step.last_write > top->subtree.version) return dp->step.last_write;
    if (dp->step.last_write != dp->step.left_write) return stopped(dp, every);
    // A visit passes a locked node, and a method visited already in this generation.
    if (dp->working_values_are_locked || (dp->working_change_counter == generation && dp->subs.length() == 0)) {
      found.passed.push_back(dp);
      return 0;
    }
    const WorkingStepRecord& record = dp->step.record;
    if (dp->working_change_counter == generation || dp->step.what_if_chain_pass == pass || !record.valid ||
        !record.left_time_as_found())
      return stopped(dp, every);
    // The step reads a source as it was when the source was not written since: one inside
    // the subtree may have been, after this step, by its own step later in the same visit
    // (an effect on an ancestor, or a cycle). A source outside is left alone by the visit
    // when it is current or locked; one the visit would step first is stepped at its
    // reader's turn, which may come inside an effect cycle: only the visit itself keeps
    // that order.
    if (dp->shape_reads_sources &&
        step_reads::some_effect_source(dp, [&](long, NLE*, const DecisionPoint* source) {
          if (source == nullptr) return false;
          return source->step.last_write > dp->step.left_write ||
                 (!inside(source) && source->working_change_counter != generation &&
                  !source->working_values_are_locked);
        }))
      return stopped(dp, every);
    found.nodes.push_back(dp);
    for (long i = 0; i < dp->subs.length(); i++)
      if (unsigned long long write = gather(dp->subs.get(i))) return stopped(dp, write);
    return 0;
  }

  unsigned long long stopped(DecisionPoint* dp, unsigned long long write) const {
    if (write > dp->subtree.version) dp->subtree.stopped_in_pass = pass;
    return write;
  }
};

// One node step under the installed memo: whether it is recorded, given back from its
// record, or made and taken into it, and what a memo that follows its passes learns of it.
class RecordedStep {
 public:
  // After the step's inputs are current (its children and its effects' sources).
  RecordedStep(Scheduler& s, DecisionPoint* dp, int include_commitments, bool reads_itself)
      : s(s), dp(dp), memo(*s.working_step_memo), record(dp->step.record), follows(memo.follows_passes()) {
    // A step that reads its own values (an effect of the method on itself) or that
    // consumes or produces is always made.
    recorded = memo.uses_records() && !include_commitments && !reads_itself &&
               !(memo.makes_the_chain() && dp->step.what_if_chain_pass == memo.pass);
    if (dp->is_method_node() && Scheduler::consumes_or_produces(dp)) {
      recorded = false;
      memo.touched_resources = true;
    }
    // What the commitment what-if reads of a sequence sum's last step, skipped or made.
    dp->step.end_read = s.end_of_the_current_working_schedule;
    // A step that sets its own time would log it for the rating that watches the times.
    holds = recorded && (s.quality_time_log == nullptr || record.left_time_as_found()) &&
            record.holds(dp, s.current_mode, s.end_of_the_current_working_schedule, memo.pass);
    // Whether the node held what its last recorded step left: then a step leaving that
    // again changed nothing.
    held = follows && !memo.changed && record.left_on(dp, false);
  }

  // Gives the node its record when that holds: then the step is not made, but in the
  // checking build, which makes it still and compares.
  bool gave_back() {
    if (holds) {
      record.give_back(dp, memo.pass);
      dp->step.left_write = dp->step.last_write;
      if (follows && !held) memo.changed = true;
      if (!checking_build) return true;
    }
    if (recorded && dp->is_method_node()) record.keep_base(dp);
    // A step made without a record changed nothing when it leaves what the node held (a
    // step that consumes or produces leaves the walk unsettled anyway).
    tells_by_values = follows && !memo.changed && !recorded && !memo.touched_resources;
    if (tells_by_values) memo.held_before.keep(*dp);
    time_before = dp->quality_time();
    combines_before = Distribution::report_total_number_of_combine_operations();
    return false;
  }

  // After the step is made: takes it into the record. Whether it left the node settled.
  bool made() {
    const long combines = Distribution::report_total_number_of_combine_operations() - combines_before;
    if (checking_build && holds) return compared_with_the_record(combines);
    if (!recorded) {
      if (follows && !(tells_by_values && memo.held_before.held_by(*dp))) memo.changed = true;
      return false;
    }
    if (follows && !memo.changed && !(held && record.left_on(dp, false))) memo.changed = true;
    record.take(dp, time_before, s.current_mode, s.end_of_the_current_working_schedule, combines, memo.pass);
    dp->step.left_write = dp->step.last_write;
    return settled_by(dp);
  }

 private:
  bool compared_with_the_record(long combines) {
    // The give-back counted them already.
    uncount_check_combines(combines);
    if (!record.left_on(dp, true) || combines != record.combines_made())
      fatal_stop("The step of %s skipped by the memo gives other values when made.\n", dp->of_task_chars());
    dp->step.left_write = dp->step.last_write;
    return settled_by(dp);
  }

  Scheduler& s;
  DecisionPoint* dp;
  WorkingStepMemo& memo;
  WorkingStepRecord& record;
  const bool follows;
  bool recorded = false;
  bool holds = false;
  bool held = false;
  bool tells_by_values = false;
  MyTime time_before = UNSET_TIME;
  long combines_before = 0;
};

}  // namespace

// Inlined into the walk, which calls it for every node it finds current.
[[gnu::always_inline]] inline void Scheduler::note_found_current(DecisionPoint* dp) {
  // What the visit's parent reads of a locked node, as it found it.
  if (dp->working_values_are_locked)
    dp->step.left_write = dp->step.last_write;
  // A node stepped before, in another visit, left its mark on no subtree open now: a
  // method that stepped settled in this pass adds the ends of the schedule its step
  // reads (a source written since stops a later leave at it), anything else unsettles.
  else if (dp->subs.length() == 0 && dp->step.record.current_in(working_step_memo->pass) && settled_by(dp))
    step_reads::narrow_to_the_ends_read(dp, end_of_the_current_working_schedule, ends_read.from, ends_read.to);
  else
    steps_left_unsettled++;
}

// The walk: a node current or locked is left as it is; else it is marked, then stepped.
void Scheduler::calculate_working_qdc_for_task_or_method_and_all_subs(DecisionPoint* dp, int include_commitments) {
  const bool summing = include_commitments == 0 && working_step_memo->summarises_subtrees();
  if (dp->working_change_counter == global_working_change_counter || dp->working_values_are_locked) {
    if (summing) note_found_current(dp);
    return;
  }
  // Asked of a settled subtree only: a call per node visited would cost more than the test.
  if (summing && dp->subtree.settled && leave_settled_subtree(dp)) return;
  // Marked before recursing: that is what ends the recursion on effect cycles.
  dp->working_change_counter = global_working_change_counter;
  if (summing)
    step_keeping_the_summary(dp);
  else
    working_values_step(dp, include_commitments);
}

// The node step: its children, then a method's sources, made current; then the method or
// task step, the quality other agents promised, the commitments and the weighting, unless
// the record gives the step back.
bool Scheduler::working_values_step(DecisionPoint* dp, int include_commitments) {
  if (checking_build) step_visits++;
  if (working_step_memo->follows_passes()) working_step_memo->visited.push_back(dp);
  if (dp->is_method_node() && dp->task_has_other_nodes() && took_the_values_of_the_named_node(dp, include_commitments))
    return false;
  for (long i = 0; i < dp->subs.length(); i++)
    calculate_working_qdc_for_task_or_method_and_all_subs(dp->subs.get(i), include_commitments);
  bool reads_itself = false;
  if (dp->is_method_node())
    step_reads::for_each_effect_source(dp, [&](long, NLE*, DecisionPoint* source) {
      if (source == nullptr) return;
      calculate_working_qdc_for_task_or_method_and_all_subs(source, include_commitments);
      if (source == dp) reads_itself = true;
    });
  RecordedStep step(*this, dp, include_commitments, reads_itself);
  if (step.gave_back()) return settled_by(dp);
  if (dp->is_method_node())
    calculate_working_qdc_for_method(dp);
  else
    calculate_working_qdc_for_task(dp);
  dp->working_quality.combine(dp->communicated_quality, VORNA_MAX);
  if (include_commitments) special_add_quality_that_may_come_from_commitment_satisfaction(dp);
  dp->working_quality.multiply_all_values_by(dp->task_or_method->weighting_factor);
  return step.made();
}

bool Scheduler::took_the_values_of_the_named_node(DecisionPoint* dp, int include_commitments) {
  // A method under several parents is worked out once, at the node that holds its
  // effects and commitments; its other nodes take the outcome.
  DecisionPoint* named = BasicTask::get_dp_of_task(dp->task_or_method);
  if (named == nullptr || named == dp) return false;
  calculate_working_qdc_for_task_or_method_and_all_subs(named, include_commitments);
  WorkingStepMemo& memo = *working_step_memo;
  if (memo.follows_passes() && !memo.changed &&
      !holds_values(*dp, named->working_quality, named->working_cost, named->working_duration,
                    named->quality_time(), Sameness::fields))
    memo.changed = true;
  dp->take_working_values_of(*named);
  return true;
}

// ---------------------------------------------------------------- settled subtrees

void Scheduler::step_keeping_the_summary(DecisionPoint* dp) {
  const MyTime end = end_of_the_current_working_schedule;
  EndsRead& ends = ends_read;
  auto count_the_step = [&] {
    if (working_values_step(dp, 0))
      step_reads::narrow_to_the_ends_read(dp, end, ends.from, ends.to);
    else
      steps_left_unsettled++;
  };
  // A method's visit counts toward the subtrees above it only.
  if (dp->subs.length() == 0) {
    count_the_step();
    return;
  }
  const long steps_unsettled_before = steps_left_unsettled;
  const EndsRead outer = ends;
  ends.from = -std::numeric_limits<MyTime>::infinity();
  ends.to = std::numeric_limits<MyTime>::infinity();
  count_the_step();
  DecisionPoint::Subtree& subtree = dp->subtree;
  subtree.settled = steps_left_unsettled == steps_unsettled_before;
  subtree.version = Distribution::latest_version();
  subtree.mode = current_mode;
  subtree.ends_from = ends.from;
  subtree.ends_to = ends.to;
  ends.from = std::max(outer.from, ends.from);
  ends.to = std::min(outer.to, ends.to);
}

void Scheduler::number_the_shape_of_the_tree() {
  if (dp_to_meta_root == nullptr) return;
  shape_stamp++;
  long next = 0;
  number_shape(dp_to_meta_root, shape_stamp, next);
}

bool Scheduler::leave_settled_subtree(DecisionPoint* dp) {
  // A method alone is never left whole: its visit costs no more than the walk.
  const DecisionPoint::Subtree& subtree = dp->subtree;
  const MyTime end = end_of_the_current_working_schedule;
  const long pass = working_step_memo->pass;
  if (dp->subs.length() == 0 || subtree.stopped_in_pass == pass ||
      subtree.shape_stamp != shape_stamp || subtree.mode != current_mode ||
      !(subtree.ends_from <= end && end < subtree.ends_to))
    return false;
  SettledSubtreeScratch& scratch = settled_subtree_scratch;
  scratch.nodes.clear();
  scratch.passed.clear();
  SettledSubtree gathered{dp, shape_stamp, global_working_change_counter, pass, scratch};
  if (gathered.gather(dp) != 0) return false;
  if (checking_build) {
    step_settled_subtree_the_long_way(dp);
    return true;
  }
  for (DecisionPoint* node : scratch.passed)
    if (node->working_values_are_locked) node->step.left_write = node->step.last_write;
  ends_read.from = std::max(ends_read.from, subtree.ends_from);
  ends_read.to = std::min(ends_read.to, subtree.ends_to);
  for (DecisionPoint* node : scratch.nodes) {
    node->working_change_counter = global_working_change_counter;
    node->step.end_read = end;
    node->step.record.give_back_in_place(pass);
  }
  return true;
}

void Scheduler::step_settled_subtree_the_long_way(DecisionPoint* dp) {
  const std::vector<DecisionPoint*> predicted = settled_subtree_scratch.nodes;
  LeftAsTheyStand left;
  long predicted_combines = 0;
  for (DecisionPoint* node : predicted) {
    predicted_combines += node->step.record.combines_made();
    left.keep(node);
  }
  const CombinesCountedSince long_way;
  const long visits_at_start = step_visits;
  const MyTime end = end_of_the_current_working_schedule;
  dp->working_change_counter = global_working_change_counter;
  step_keeping_the_summary(dp);
  if (long_way.made() != predicted_combines)
    fatal_stop("The settled subtree of %s counts other combines the long way.\n", dp->of_task_chars());
  if (step_visits - visits_at_start != static_cast<long>(predicted.size()))
    fatal_stop("The settled subtree of %s steps other nodes the long way.\n", dp->of_task_chars());
  if (const DecisionPoint* node = left.first_difference())
    fatal_stop("The settled subtree of %s leaves %s otherwise the long way.\n", dp->of_task_chars(),
               node->of_task_chars());
  for (DecisionPoint* node : predicted)
    if (node->working_change_counter != global_working_change_counter ||
        !node->step.record.current_in(working_step_memo->pass) ||
        !same_bits(node->step.end_read, end))
      fatal_stop("The settled subtree of %s is left otherwise the long way.\n", dp->of_task_chars());
}

bool Scheduler::consumes_or_produces(DecisionPoint* dp) {
  Method* method = static_cast<Method*>(dp->task_or_method);
  return dp->base_quality.some_values_are_gt_zero() &&
         (method->affects_resource->length() > 0 || method->affected_by_resource->length() > 0);
}

Resource* Scheduler::working_resource_or_exit(const ID& name, const char* message) {
  Resource* r = working_resources.get(name);
  if (r == nullptr) error_exit(message, 1);
  return r;
}

void Scheduler::calculate_working_qdc_for_method(DecisionPoint* dp) {
  // Starts from the base the builders gave the node, never from the last result: the
  // effects are applied once however often the tree is recomputed.
  Method* method = static_cast<Method*>(dp->task_or_method);
  // The gate reads the quality before the effects: a disabled method still consumes.
  const bool gated = dp->base_quality.some_values_are_gt_zero();
  if (dp->affected_by_actually->length() == 0 && !(gated && method->affected_by_resource->length() > 0)) {
    // Nothing changes the base on its way: it is copied before the resources are read, as
    // the steps below copy it.
    dp->working_quality.duplicate(dp->base_quality);
    dp->working_cost.duplicate(dp->base_cost);
    dp->working_duration.duplicate(dp->base_duration);
    if (gated) apply_resources_of_method(method, dp, nullptr);
    return;
  }
  DistributionBundle bundle;
  bundle.cost.duplicate(dp->base_cost);
  bundle.quality.duplicate(dp->base_quality);
  bundle.duration.duplicate(dp->base_duration);
  for (long i = 0; i < dp->affected_by_actually->length(); i++)
    dp->affected_by_actually->get(i)->apply_nle_to(bundle, 0, current_mode, end_of_the_current_working_schedule);
  if (gated) apply_resources_of_method(method, dp, &bundle);
  dp->working_quality.duplicate(bundle.quality);
  dp->working_cost.duplicate(bundle.cost);
  dp->working_duration.duplicate(bundle.duration);
}

void Scheduler::apply_resources_of_method(Method* method, DecisionPoint* dp, DistributionBundle* bundle) {
  float v = dp->base_duration.get_specified_value(schedule_with.d);
  const char* missing = missing_resource_for_method_q;
  for (long i = 0; i < method->affects_resource->length(); i++) {
    ResourceNLE* rnle = method->affects_resource->get(i);
    if (rnle->type == RNLE_PRODUCES) continue;
    rnle->apply_rnle_to(working_resource_or_exit(rnle->resource_id, missing), v, method);
  }
  for (long i = 0; bundle != nullptr && i < method->affected_by_resource->length(); i++) {
    ResourceNLE* rnle = method->affected_by_resource->get(i);
    rnle->apply_rnle_to(*bundle, working_resource_or_exit(rnle->resource_id, missing), v, method);
  }
  check_resources_for_restoration_and_production(method, dp);
}

void Scheduler::calculate_working_qdc_for_task(DecisionPoint* dp) {
  BasicTask* task = dp->task_or_method;
  VORNA_QualityAF qaf = task->qaf;
  long n = dp->subs.length();
  dp->working_quality.delete_all();
  dp->working_cost.delete_all();
  dp->working_duration.delete_all();
  if (n == 0) {
    dp->working_quality.set_to_100_percent_zero_value();
    dp->working_cost.set_to_100_percent_zero_value();
    dp->working_duration.set_to_100_percent_zero_value();
    return;
  }

  const long counted = dp->fold_memo.fold(dp);

  const QafProperties& properties = qaf_properties(qaf);
  if (properties.quality_of_last_child) {
    // The last subtask by this task's own list: a shared subtask's child number may be
    // the one it has under another parent.
    long all_subtasks = task->subtasks.length();
    BasicTask* last_subtask = all_subtasks > 0 ? task->subtasks.get(all_subtasks - 1) : nullptr;
    for (long i = 0; i < n; i++) {
      DecisionPoint* child = dp->subs.get(i);
      if (child->task_or_method == last_subtask) dp->working_quality.duplicate(child->working_quality);
    }
  } else if (properties.reads_end_of_schedule) {
    long in_time = 0;
    for (long i = 0; i < n; i++) {
      MyTime t = dp->subs.get(i)->quality_time();
      if (t != UNSET_TIME && t <= end_of_the_current_working_schedule) in_time++;
    }
    if (in_time != n) dp->working_quality.set_to_100_percent_zero_value();
  } else if (properties.scaled_by_sigmoid) {
    float x = static_cast<float>(counted) / static_cast<float>(n);
    dp->working_quality.apply_sigmoid_multiple(task->calc_sigmoid_multiplier(x));
  }

  // A child that has quality but no time yet is being placed: the percolation after it
  // is placed gives the parent its time, which is then the method's finish.
  if (dp->working_quality.some_values_are_gt_zero() && dp->quality_time() == UNSET_TIME) {
    MyTime latest = UNSET_TIME;
    bool all_timed = true;
    for (long i = 0; i < n; i++) {
      DecisionPoint* child = dp->subs.get(i);
      if (!child->working_quality.some_values_are_gt_zero()) continue;
      MyTime t = child->quality_time();
      if (t == UNSET_TIME) all_timed = false;
      if (t > latest) latest = t;
    }
    if (all_timed) {
      if (quality_time_log != nullptr) quality_time_log->emplace_back(dp, dp->quality_time());
      dp->set_quality_time(latest);
    }
  }
}

int Scheduler::special_add_quality_that_may_come_from_commitment_satisfaction(DecisionPoint* dp) {
  if (dp == nullptr) error_exit("Scheduler::special_include... got a null pointer.\n", 1);
  int added = 0;
  for (long i = 0; i < dp->commitments.length(); i++) {
    Commitment* c = dp->commitments.get(i);
    if (c == nullptr) error_exit("Scheduler::special_add... got a null commitment pointer.\n", 1);
    if (c->type == NON_LOCAL_COMMITMENT_TYPE || c->status != COMMITMENT_SATISFIED) continue;
    LocalCommitment* local = c->as_local();
    if (local == nullptr) continue;
    dp->working_quality
        .special_for_commitment_satisfaction_value_potential_computation__combine_via_sum_for_all_non_zero_values(
            local->quality_for_commitment_satisfaction, local->minimum_quality);
    added = 1;
  }
  return added;
}

// ---------------------------------------------------------------- what-if

namespace {
// The method's node (and its other nodes, for a method under several parents), then the
// nodes of its ancestors, nearest first.
std::vector<DecisionPoint*> what_if_chain(DecisionPoint* dp) {
  std::vector<DecisionPoint*> chain{dp};
  dp->for_each_node_of_task([&chain, dp](DecisionPoint* node) {
    if (node != dp) chain.push_back(node);
  });
  dp->for_each_node_of_task([&chain](DecisionPoint* node) { method_rating::append_ancestor_nodes(node, chain); });
  return chain;
}

// 0, never the counter plus one: a node one generation behind would then look current.
// For a method under several parents every node of the chain is out of date before any is
// recomputed, so an ancestor on one path never reads a node of another that is still to come.
void recompute_chain(Scheduler& s, DecisionPoint* dp, const std::vector<DecisionPoint*>& chain) {
  if (dp->task_has_other_nodes())
    for (DecisionPoint* node : chain) node->working_change_counter = 0;
  for (DecisionPoint* node : chain) {
    node->working_change_counter = 0;
    s.calculate_working_qdc_for_task_or_method_and_all_subs(node, 0);
  }
}
}  // namespace

void Scheduler::see_what_happens_if_we_add_method_x_to_schedule(DecisionPoint* dp, ResourceList& saved) {
  children_summaries_version++;
  dp->keep_values_in(values_before_what_if.push());
  dp->working_quality.duplicate(dp->combined_outcomes->quality);
  dp->working_duration.duplicate(dp->combined_outcomes->duration);
  dp->working_cost.duplicate(dp->combined_outcomes->cost);
  dp->take_working_values_as_base();
  dp->share_working_values_with_the_other_nodes_of_task();
  saved.duplicate_list_into_this_and_copy_items(working_resources, 1);
  const std::vector<DecisionPoint*> chain = what_if_chain(dp);
  WorkingStepMemo* outer = working_step_memo;
  if (install_where_plain(what_if_step_memo))
    for (DecisionPoint* node : chain) node->step.what_if_chain_pass = what_if_step_memo.pass;
  recompute_chain(*this, dp, chain);
  working_step_memo = outer;
}

void Scheduler::undo_see_what_happens_if_we_add_method_x_to_schedule(DecisionPoint* dp, ResourceList& saved) {
  working_resources.duplicate_list_into_this_and_copy_items(saved, 1);
  // Exactly what the node held before: for an unplaced method 100% zero and no time, for
  // one locked with a promised result that result.
  if (values_before_what_if.empty()) fatal_stop("%s", "Error, a what-if undone that was never begun.\n");
  dp->give_back_values(values_before_what_if.latest());
  values_before_what_if.pop();
  std::vector<DecisionPoint*> chain = what_if_chain(dp);
  recompute_chain(*this, dp, chain);
  for (DecisionPoint* node : chain) node->working_change_counter = global_working_change_counter;
  // The recomputation may have consumed or produced again.
  working_resources.duplicate_list_into_this_and_copy_items(saved, 1);
}

// ---------------------------------------------------------------- resources

void Scheduler::check_resources_for_restoration_and_production(Method* method, DecisionPoint* dp) {
  // The base, as the method step that calls this reads it: before the effects.
  float d = dp->base_duration.get_specified_value(schedule_with.d);
  for (long i = 0; i < method->affects_resource->length(); i++) {
    ResourceNLE* rnle = method->affects_resource->get(i);
    Resource* r = working_resource_or_exit(rnle->resource_id,
                                           "Unable to locate a resource in check_resoruces in sched.cc");
    if (rnle->type == RNLE_USES && r->type == RESOURCE_NON_CONSUMABLE) {
      static_cast<Uses*>(rnle)->restore_resource(r, d, method);
    } else if (rnle->type == RNLE_PRODUCES && dp->base_quality.some_values_are_gt_zero()) {
      rnle->apply_rnle_to(r, d, method);
    }
  }
}
