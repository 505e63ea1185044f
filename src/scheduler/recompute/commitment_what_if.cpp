// The what-if the commitment score asks for each rating, made only as far up the
// method's ancestors as anything can tell.
//
// The score reads the task nodes of the schedule's undetermined local commitments (and
// the method nodes under them). The full what-if recomputes the method's node and every
// ancestor, reads, gives the node back and recomputes them all again. An ancestor step
// nothing reads, that recurses into nothing out of date and sets no quality time, leaves
// only its combine operations: the undo's step of the same node then gives the values it
// held, once the node below it is back as it was, provided the node holds what its step
// gives from its children. A node current in the generation holds that when every method
// step reads its base alone: a rating then steps methods again only to the same values.
// (With effects, resources or promises, a rating may step a method again to other values
// and leave its parent as it was: the full what-if is made.) Such steps are not made;
// their combines are counted. The method's own node is always stepped.
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <vector>

#include "foundation/checking_build.h"
#include "foundation/fatal_stop.h"
#include "model/nle.h"
#include "scheduler/scheduler.h"
#include "scheduler/recompute/qaf_properties.h"
#include "scheduler/recompute/shortcut_checks.h"
#include "scheduler/recompute/step_reads.h"
#include "scheduler/recompute/working_step_memo.h"
#include "scheduler/recompute/combine_count.h"

namespace {
// Whether a quality may have a value above zero.
enum class Sign { NONE, SOME, UNKNOWN };

Sign sign_of(Distribution& d) { return d.some_values_are_gt_zero() ? Sign::SOME : Sign::NONE; }

bool has_values(const Distribution& d) { return d.length() > 0; }

// The combines of one task step (calculate_working_qdc_for_task and the combine with the
// communicated quality after it): fixed by the number of children and the function.
long combines_of_task_step(DecisionPoint* node) {
  long n = node->subs.length();
  long per_child = qaf_properties(node->task_or_method->qaf).combines_per_child();
  return (n > 0 ? (n - 1) * per_child : 0) + 1;
}

// What a child adds to its parent's summary.
struct Contribution {
  bool unsettled = false;
  bool without_quality = false;
  bool with_negative_quality = false;
  bool untimed_with_quality = false;
  bool not_in_time = false;
};

Contribution contribution_of(const Distribution& quality, const Distribution& cost, const Distribution& duration,
                             MyTime time, bool current_or_locked, MyTime end) {
  Contribution c;
  c.unsettled = !current_or_locked || !has_values(quality) || !has_values(cost) || !has_values(duration);
  c.without_quality = !const_cast<Distribution&>(quality).some_values_are_gt_zero();
  for (long i = 0; i < quality.length(); i++)
    if (quality.data[i].value < 0.0f) c.with_negative_quality = true;
  c.untimed_with_quality = !c.without_quality && time == UNSET_TIME;
  c.not_in_time = time == UNSET_TIME || time > end;
  return c;
}

Contribution contribution_of(DecisionPoint* node, bool current_or_locked, MyTime end) {
  return contribution_of(node->working_quality, node->working_cost, node->working_duration,
                         node->quality_time(), current_or_locked, end);
}

// The method's node and the ancestors stepped for real (the nearest `real` of its
// `height` ancestors), the rest left alone.
// What the step's own quality (before the promised quality and the weight) is sure to be,
// by the sign rule of the task's function, from what the children are sure to have.
struct ChildrenSigns {
  Sign below;  // the child the what-if came up through
  long others;
  long others_without_quality;
  bool others_not_negative;
  bool none_has_quality;
  bool all_in_time;
};

Sign sign_of_the_step(QafSignRule rule, BasicTask* task, const ChildrenSigns& c) {
  Sign own = Sign::UNKNOWN;
  switch (rule) {
    case QafSignRule::ANY_CHILD:
      if (c.below == Sign::SOME || c.others_without_quality < c.others) own = Sign::SOME;
      if (c.none_has_quality) own = Sign::NONE;
      break;
    case QafSignRule::EVERY_CHILD:
      if (c.below == Sign::SOME && c.others_without_quality == 0) own = Sign::SOME;
      if (c.below == Sign::NONE || c.others_without_quality > 0) own = Sign::NONE;
      break;
    case QafSignRule::SUM:
      if (c.below == Sign::SOME && c.others_not_negative) own = Sign::SOME;
      if (c.none_has_quality) own = Sign::NONE;
      break;
    case QafSignRule::SUM_IN_TIME:
      if (c.below == Sign::SOME && c.others_not_negative) own = Sign::SOME;
      if (c.none_has_quality || !c.all_in_time) own = Sign::NONE;
      break;
    case QafSignRule::SIGMOID:
      // The sum times the multiplier for the share of children with quality.
      if (c.below != Sign::UNKNOWN) {
        long counted = (c.below == Sign::SOME ? 1 : 0) + c.others - c.others_without_quality;
        float x = static_cast<float>(counted) / static_cast<float>(c.others + 1);
        float m = task->calc_sigmoid_multiplier(x);
        if (c.below == Sign::SOME && c.others_not_negative && m > 0.0f) own = Sign::SOME;
        if (c.none_has_quality && m >= 0.0f) own = Sign::NONE;
      }
      break;
    case QafSignRule::NONE_FROM_NONE:
    case QafSignRule::UNKNOWN:
      if (c.none_has_quality) own = Sign::NONE;
      break;
  }
  return own;
}

class CommitmentWhatIf {
 public:
  CommitmentWhatIf(Scheduler& s, Schedule& schedule, DecisionPoint* dp) : s(s), schedule(schedule), dp(dp) {}

  // Whether the node and its ancestors make a single path (no node of it under two
  // parents) in a round whose method steps read their base alone.
  bool take_path() {
    if (!steps_read_base_alone()) return false;
    if (dp->task_has_other_nodes() || dp->working_values_are_locked || dp->supers.length() > 1) return false;
    if (dp->supers.length() == 1) {
      const DecisionPoint::PathUp& path = path_up_of(dp->supers.get(0L));
      if (!path.single) return false;
      height = static_cast<size_t>(path.depth) + 1;
    }
    // The undo's step of the method reads its effects' sources: one among the ancestors
    // would then hold its what-if values.
    if (step_reads::some_effect_source(dp, [&](long, NLE*, const DecisionPoint* source) {
          for (size_t k = 0; k < height; k++)
            if (at(k) == source) return true;
          return false;
        }))
      return false;
    CommitmentList& undetermined = schedule.undetermined_local_commitments;
    for (long i = 0; i < undetermined.length(); i++) {
      DecisionPointList* nodes = undetermined.get(i)->dps_for_tasks;
      for (long k = 0; nodes != nullptr && k < nodes->length(); k++) read_by_commitments.push_back(nodes->get(k));
    }
    return true;
  }

  bool steps_read_base_alone() {
    if (s.rating_round_stamp == 0) return false;
    if (s.steps_read_base_alone_stamp == s.rating_round_stamp) {
      if (checking_build && steps_read_base_alone_afresh() != s.steps_read_base_alone)
        fatal_stop("The round's memo of whether the method steps read their base alone differs from the tree, "
                   "rating %s.\n",
                   dp->of_task_chars());
      return s.steps_read_base_alone;
    }
    s.steps_read_base_alone_stamp = s.rating_round_stamp;
    s.steps_read_base_alone = steps_read_base_alone_afresh();
    return s.steps_read_base_alone;
  }

  bool steps_read_base_alone_afresh() const {
    bool alone = s.all_non_local_commitments.length() == 0 && s.dp_to_meta_root != nullptr;
    for (long r = 0; alone && r < s.dp_to_meta_root->subs.length(); r++) {
      DecisionPointList& methods = s.dp_to_meta_root->subs.get(r)->dps_for_methods_for_task;
      for (long i = 0; alone && i < methods.length(); i++) {
        DecisionPoint* m = methods.get(i);
        Method* method = static_cast<Method*>(m->task_or_method);
        alone = m->affected_by_actually->length() == 0 && method->affects_resource->length() == 0 &&
                method->affected_by_resource->length() == 0;
      }
    }
    return alone;
  }

  void begin(ResourceList& saved) {
    counter_at_begin = s.global_working_change_counter;
    MethodNodeValues& before = s.values_before_what_if.push();
    dp->keep_values_in(before);
    MyTime end = s.end_of_the_current_working_schedule;
    bool dp_current = dp->working_change_counter == s.global_working_change_counter;
    below_before = contribution_of(before.working_quality, before.working_cost, before.working_duration,
                                   before.time_task_or_method_gets_quality, dp_current, end);
    // A node brought up to date changes what its parent's summary counts.
    if (!dp_current) s.children_summaries_version++;
    dp->working_quality.duplicate(dp->combined_outcomes->quality);
    dp->working_duration.duplicate(dp->combined_outcomes->duration);
    dp->working_cost.duplicate(dp->combined_outcomes->cost);
    dp->take_working_values_as_base();
    saved.duplicate_list_into_this_and_copy_items(s.working_resources, 1);
    step(dp);
    // Up to the first ancestor whose step cannot be left out, for real; then on from the
    // node above it, which reads what the real steps gave.
    for (;;) {
      size_t stop = first_step_that_tells(real);
      if (stop == height) break;
      s.children_summaries_version++;
      for (; real <= stop; real++) {
        DecisionPoint* node = at(real);
        if (real == stop) {
          // Made only here: most what-ifs step the method alone.
          if (!kept_top) kept_top.emplace();
          kept_top->keep(*node);
          below_before = contribution_of(node, current_or_locked(node), end);
        }
        step(node);
      }
    }
    count_left_out_steps();
  }

  void end(ResourceList& saved) {
    s.working_resources.duplicate_list_into_this_and_copy_items(saved, 1);
    if (s.values_before_what_if.empty()) fatal_stop("%s", "Error, a what-if undone that was never begun.\n");
    const MethodNodeValues& before = s.values_before_what_if.latest();
    dp->give_back_values(before);
    step(dp);
    for (size_t i = 0; i < real; i++) step(at(i));
    bool top_as_before = real == 0 ? holds_values(*dp, before.working_quality, before.working_cost,
                                                  before.working_duration, before.time_task_or_method_gets_quality,
                                                  Sameness::readers)
                                   : kept_top->held_by(*at(real - 1), Sameness::readers);
    s.values_before_what_if.pop();
    if (top_as_before) {
      count_left_out_steps();
    } else {
      s.children_summaries_version++;
      for (size_t i = real; i < height; i++) step(at(i));
    }
    // The ancestors left alone were current when the what-if began; they still are while
    // the generation stays.
    size_t marked = top_as_before && s.global_working_change_counter == counter_at_begin ? real : height;
    dp->working_change_counter = s.global_working_change_counter;
    for (size_t i = 0; i < marked; i++) at(i)->working_change_counter = s.global_working_change_counter;
    s.working_resources.duplicate_list_into_this_and_copy_items(saved, 1);
  }

 private:
  void step(DecisionPoint* node) {
    node->working_change_counter = 0;
    s.calculate_working_qdc_for_task_or_method_and_all_subs(node, 0);
  }

  bool current_or_locked(DecisionPoint* node) const {
    return node->working_change_counter == s.global_working_change_counter || node->working_values_are_locked;
  }

  // The i-th ancestor (0: the parent), walked up to as far as asked.
  DecisionPoint* at(size_t i) {
    while (up.size() <= i) up.push_back((up.empty() ? dp : up.back())->supers.get(0L));
    return up[i];
  }

  // The path up from node, kept for the round: the tree does not change within it.
  const DecisionPoint::PathUp& path_up_of(DecisionPoint* node) {
    long stamp = s.rating_round_stamp;
    std::vector<DecisionPoint*> pending;
    for (DecisionPoint* n = node; n->rating_round.path_up.stamp != stamp;) {
      pending.push_back(n);
      if (n->task_or_method == nullptr || n->supers.length() != 1) break;
      n = n->supers.get(0L);
    }
    // From the top down: each node reads its parent's.
    for (size_t i = pending.size(); i-- > 0;) {
      DecisionPoint* n = pending[i];
      DecisionPoint::PathUp path;
      path.stamp = stamp;
      path.single = n->task_or_method != nullptr && n->supers.length() <= 1;
      if (path.single) {
        path.combines = combines_of_task_step(n);
        if (n->supers.length() == 1) {
          const DecisionPoint::PathUp& above = n->supers.get(0L)->rating_round.path_up;
          path.single = above.single;
          path.depth = above.depth + 1;
          path.combines += above.combines;
        }
      }
      n->rating_round.path_up = path;
    }
    if (checking_build) {
      const DecisionPoint::PathUp afresh = path_up_afresh(node);
      const DecisionPoint::PathUp& kept = node->rating_round.path_up;
      if (kept.single != afresh.single || kept.depth != afresh.depth || kept.combines != afresh.combines)
        fatal_stop("The round's kept path up from %s differs from the tree.\n", node->of_task_chars());
    }
    return node->rating_round.path_up;
  }

  // The same, walked up without what the round kept.
  static DecisionPoint::PathUp path_up_afresh(DecisionPoint* n) {
    DecisionPoint::PathUp path;
    path.single = n->task_or_method != nullptr && n->supers.length() <= 1;
    if (path.single) {
      path.combines = combines_of_task_step(n);
      if (n->supers.length() == 1) {
        const DecisionPoint::PathUp above = path_up_afresh(n->supers.get(0L));
        path.single = above.single;
        path.depth = above.depth + 1;
        path.combines += above.combines;
      }
    }
    return path;
  }

  void count_left_out_steps() {
    count_skipped_combines(real < height ? at(real)->rating_round.path_up.combines : 0);
  }

  bool read_by_a_commitment(DecisionPoint* node) const {
    for (DecisionPoint* read : read_by_commitments)
      if (read == node) return true;
    return false;
  }

  // The summary of every child of node, `below` counted as it was before the what-if.
  // Within a round of ratings it is kept: the ratings leave the children as they found
  // them, but for the changes that renew the version.
  const DecisionPoint::ChildrenSummary& summary_of(DecisionPoint* node, DecisionPoint* below,
                                                    const Contribution& below_was) {
    DecisionPoint::ChildrenSummary& summary = node->rating_round.children_summary;
    MyTime end = s.end_of_the_current_working_schedule;
    if (s.rating_round_stamp != 0 && summary.stamp == s.rating_round_stamp &&
        summary.counter == s.global_working_change_counter && summary.end == end &&
        summary.version == s.children_summaries_version) {
      if (checking_build) {
        const DecisionPoint::ChildrenSummary afresh = summary_afresh(node, below, below_was);
        if (afresh.unsettled != summary.unsettled || afresh.without_quality != summary.without_quality ||
            afresh.with_negative_quality != summary.with_negative_quality ||
            afresh.untimed_with_quality != summary.untimed_with_quality || afresh.not_in_time != summary.not_in_time)
          fatal_stop("The round's kept summary of the children of %s differs from the children.\n",
                     node->of_task_chars());
      }
      return summary;
    }
    summary = summary_afresh(node, below, below_was);
    summary.stamp = s.rating_round_stamp;
    summary.counter = s.global_working_change_counter;
    summary.end = end;
    summary.version = s.children_summaries_version;
    return summary;
  }

  DecisionPoint::ChildrenSummary summary_afresh(DecisionPoint* node, DecisionPoint* below,
                                                const Contribution& below_was) const {
    DecisionPoint::ChildrenSummary summary;
    MyTime end = s.end_of_the_current_working_schedule;
    for (long k = 0; k < node->subs.length(); k++) {
      DecisionPoint* child = node->subs.get(k);
      Contribution c = child == below ? below_was : contribution_of(child, current_or_locked(child), end);
      summary.unsettled += c.unsettled;
      summary.without_quality += c.without_quality;
      summary.with_negative_quality += c.with_negative_quality;
      summary.untimed_with_quality += c.untimed_with_quality;
      summary.not_in_time += c.not_in_time;
    }
    return summary;
  }

  // The index of the first ancestor from `from` on whose what-if step something could
  // tell, the node below it holding its what-if values; `height` when none.
  size_t first_step_that_tells(size_t from) {
    DecisionPoint* below = from == 0 ? dp : at(from - 1);
    if (!has_values(below->working_quality) || !has_values(below->working_cost) ||
        !has_values(below->working_duration))
      return from;
    if (from == height) return height;
    Sign after = Sign::UNKNOWN;
    if (tells_at(at(from), below, sign_of(below->working_quality), below->quality_time(),
                 below_before, after))
      return from;
    // Above it every node below holds its own values: only the sign read from the what-if
    // differs from one rating to the next.
    if (!read_by_commitments.empty()) return walk_above(from, after);
    DecisionPoint* stop = stop_above(at(from), after);
    size_t found = stop == nullptr ? height : height - 1 - static_cast<size_t>(stop->rating_round.path_up.depth);
    if (checking_what_if && walk_above(from, after) != found)
      fatal_stop("The what-if's kept stop above %s differs from the walk up.\n", at(from)->of_task_chars());
    return found;
  }

  size_t walk_above(size_t from, Sign sign) {
    MyTime end = s.end_of_the_current_working_schedule;
    for (size_t i = from + 1; i < height; i++) {
      DecisionPoint* below = at(i - 1);
      if (tells_at(at(i), below, sign, below->quality_time(), contribution_of(below, true, end),
                   sign))
        return i;
    }
    return height;
  }

  // What walk_above finds from the parent of `below`, kept per sign while nothing the
  // walk reads may have changed: the round, the generation, the end of the schedule and
  // the version of the children's summaries.
  DecisionPoint* stop_above(DecisionPoint* below, Sign sign) {
    MyTime end = s.end_of_the_current_working_schedule;
    std::vector<std::pair<DecisionPoint*, Sign>> pending;
    DecisionPoint* stop = nullptr;
    while (below->supers.length() == 1) {
      const DecisionPoint::StopAbove& kept = below->rating_round.stop_above[static_cast<int>(sign)];
      if (kept.stamp == s.rating_round_stamp && kept.counter == s.global_working_change_counter &&
          same_bits(kept.end, end) && kept.version == s.children_summaries_version) {
        stop = kept.stop;
        break;
      }
      pending.emplace_back(below, sign);
      DecisionPoint* node = below->supers.get(0L);
      if (tells_at(node, below, sign, below->quality_time(), contribution_of(below, true, end),
                   sign)) {
        stop = node;
        break;
      }
      below = node;
    }
    for (const auto& [node, node_sign] : pending) {
      DecisionPoint::StopAbove& kept = node->rating_round.stop_above[static_cast<int>(node_sign)];
      kept.stamp = s.rating_round_stamp;
      kept.counter = s.global_working_change_counter;
      kept.end = end;
      kept.version = s.children_summaries_version;
      kept.stop = stop;
    }
    return stop;
  }

  // Whether something could tell on node's what-if step, `below` being the child the
  // what-if came up through; if not, `after` is the sign of quality the node above reads.
  bool tells_at(DecisionPoint* node, DecisionPoint* below, Sign below_sign, MyTime below_time,
                const Contribution& below_was, Sign& after) {
    MyTime end = s.end_of_the_current_working_schedule;
    const QafProperties& qaf = qaf_properties(node->task_or_method->qaf);
    if (!qaf.known() || node->working_values_are_locked ||
        node->working_change_counter != s.global_working_change_counter || !has_values(node->communicated_quality) ||
        read_by_a_commitment(node))
      return true;
    // The other children: current (or locked, which the step never enters), and what
    // they say about the step's quality and time.
    const DecisionPoint::ChildrenSummary& all = summary_of(node, below, below_was);
    long others = node->subs.length() - 1;
    if (all.unsettled - below_was.unsettled > 0) return true;
    long others_without_quality = all.without_quality - below_was.without_quality;
    bool below_untimed = below_time == UNSET_TIME;
    bool untimed_child_with_quality = (below_sign == Sign::SOME && below_untimed) ||
                                      all.untimed_with_quality - below_was.untimed_with_quality > 0;
    bool all_in_time = !below_untimed && below_time <= end && all.not_in_time - below_was.not_in_time == 0;
    // The step's own quality, before the communicated quality and the weight: a
    // compaction keeps the largest value, and no combination makes a value above zero
    // of values that have none.
    bool none_has_quality = below_sign == Sign::NONE && others_without_quality == others;
    bool others_not_negative = all.with_negative_quality - below_was.with_negative_quality == 0;
    // A step that reads the end of the schedule is another step once the end moved.
    if (step_reads::task_reads_the_end(node) && !same_bits(node->step.end_read, end)) return true;
    const Sign own = sign_of_the_step(qaf.sign_rule, node->task_or_method,
                                      {below_sign, others, others_without_quality, others_not_negative,
                                       none_has_quality, all_in_time});
    bool untimed = node->quality_time() == UNSET_TIME;
    // The step sets the node's time only when it has quality, has no time yet and every
    // child with quality has one.
    if (untimed && own != Sign::NONE && !untimed_child_with_quality) return true;
    // What the node above reads; the node itself holds the values from before.
    after = own;
    if (node->communicated_quality.some_values_are_gt_zero()) after = Sign::SOME;
    float weight = node->task_or_method->weighting_factor;
    if (weight == 0.0f) after = Sign::NONE;
    if (!(weight >= 0.0f)) after = Sign::UNKNOWN;
    return false;
  }

  Scheduler& s;
  Schedule& schedule;
  DecisionPoint* dp;
  // The ancestors walked up to so far, of `height` in all.
  std::vector<DecisionPoint*> up;
  size_t height = 0;
  std::vector<DecisionPoint*> read_by_commitments;
  size_t real = 0;
  int counter_at_begin = 0;
  // The top node stepped for real, as it was before its step: what its parent reads.
  std::optional<KeptValues> kept_top;
  // The node below the first ancestor left out, as it was before the what-if.
  Contribution below_before;
};

// The checking build makes every shortened what-if also in full, from the same state, and
// stops at the first difference in what either leaves.
struct State {
  Distribution quality, cost, duration, base_quality, base_cost, base_duration;
  MyTime time = UNSET_TIME;
  // Given back, not compared: what a sequence sum's last step read of the end.
  MyTime end_read = UNSET_TIME;
  int counter = 0;
  int locked = 0;
};

State state_of(DecisionPoint* node) {
  State x;
  x.quality = node->working_quality;
  x.cost = node->working_cost;
  x.duration = node->working_duration;
  x.base_quality = node->base_quality;
  x.base_cost = node->base_cost;
  x.base_duration = node->base_duration;
  x.time = node->quality_time();
  x.end_read = node->step.end_read;
  x.counter = node->working_change_counter;
  x.locked = node->working_values_are_locked;
  return x;
}

void give(DecisionPoint* node, const State& x) {
  node->working_quality = x.quality;
  node->working_cost = x.cost;
  node->working_duration = x.duration;
  node->base_quality = x.base_quality;
  node->base_cost = x.base_cost;
  node->base_duration = x.base_duration;
  node->step.end_read = x.end_read;
  node->working_change_counter = x.counter;
  node->working_values_are_locked = x.locked;
  // Its note covers the rest too.
  node->set_quality_time(x.time);
}

class WhatIfCheck {
 public:
  explicit WhatIfCheck(Scheduler& s) : s(s) {
    collect(s.dp_to_meta_root);
    for (DecisionPoint* node : nodes) states.push_back(state_of(node));
    resources.duplicate_list_into_this_and_copy_items(s.working_resources, 1);
    combines = Distribution::report_total_number_of_combine_operations();
    counter = s.global_working_change_counter;
  }
  ~WhatIfCheck() { resources.delete_list(1); }

  struct After {
    std::vector<State> states;
    ResourceList resources;
    long combines = 0;
    long counts[4] = {0, 0, 0, 0};
    ~After() { resources.delete_list(1); }
  };

  void take(After& after, const long counts[4]) {
    for (DecisionPoint* node : nodes) after.states.push_back(state_of(node));
    after.resources.duplicate_list_into_this_and_copy_items(s.working_resources, 1);
    after.combines = Distribution::report_total_number_of_combine_operations() - combines;
    for (int k = 0; k < 4; k++) after.counts[k] = counts[k];
  }

  void restore() {
    for (size_t i = 0; i < nodes.size(); i++) give(nodes[i], states[i]);
    s.working_resources.duplicate_list_into_this_and_copy_items(resources, 1);
    uncount_check_combines(Distribution::report_total_number_of_combine_operations() - combines);
    s.global_working_change_counter = counter;
  }

  void compare(const After& a, const After& b, DecisionPoint* dp) {
    const char* what = nullptr;
    const char* of = nullptr;
    for (size_t i = 0; i < nodes.size() && what == nullptr; i++) {
      const State& x = a.states[i];
      const State& y = b.states[i];
      const auto readers = Sameness::readers;
      if (!same(x.quality, y.quality, readers) || !same(x.cost, y.cost, readers) ||
          !same(x.duration, y.duration, readers) || !same(x.base_quality, y.base_quality, readers) ||
          !same(x.base_cost, y.base_cost, readers) || !same(x.base_duration, y.base_duration, readers))
        what = "the values";
      else if (!same_bits(x.time, y.time))
        what = "the quality time";
      else if (x.counter != y.counter)
        what = "the mark";
      else if (x.locked != y.locked)
        what = "the lock";
      if (what != nullptr) of = nodes[i]->of_task_chars();
    }
    if (what == nullptr && a.combines != b.combines) what = "the count of combines";
    for (int k = 0; what == nullptr && k < 4; k++)
      if (a.counts[k] != b.counts[k]) what = "the commitment counts";
    if (what == nullptr && !shortcut_check::same_resources(const_cast<ResourceList&>(a.resources),
                                                           const_cast<ResourceList&>(b.resources)))
      what = "the resources";
    if (what != nullptr)
      fatal_stop("The shortened commitment what-if of %s leaves %s%s%s otherwise than the full one "
                 "(combines %ld, full %ld).\n",
                 dp->of_task_chars(), what, of != nullptr ? " of " : "", of != nullptr ? of : "", a.combines,
                 b.combines);
  }

 private:
  void collect(DecisionPoint* node) {
    if (node == nullptr || !seen.insert(node).second) return;
    nodes.push_back(node);
    for (long i = 0; i < node->subs.length(); i++) collect(node->subs.get(i));
  }
  Scheduler& s;
  std::vector<DecisionPoint*> nodes;
  std::vector<State> states;
  std::unordered_set<DecisionPoint*> seen;
  ResourceList resources;
  long combines = 0;
  int counter = 0;
};
}  // namespace

void Scheduler::determine_effect_on_commitments_of_adding_method_to_schedule(
    Schedule& schedule, Method* method, long& num_whatif_satisfied, long& num_whatif_violated,
    long& num_existing_satisfied, long& num_existing_violated) {
  DecisionPoint* dp = BasicTask::get_dp_of_task(method);
  ResourceList saved;
  CommitmentWhatIf what_if(*this, schedule, dp);
  bool on_path = what_if.take_path();
  if (checking_what_if && on_path) {
    // The full what-if first, then the state put back for the shortened one, which the
    // run goes on from.
    WhatIfCheck check(*this);
    WhatIfCheck::After shortened, full;
    long counts[4];
    see_what_happens_if_we_add_method_x_to_schedule(dp, saved);
    tabulate_newly_violated_and_satisfied_local_commitments(schedule, counts[0], counts[1], counts[2], counts[3]);
    undo_see_what_happens_if_we_add_method_x_to_schedule(dp, saved);
    saved.delete_list(1);
    check.take(full, counts);
    check.restore();
    what_if.begin(saved);
    tabulate_newly_violated_and_satisfied_local_commitments(schedule, counts[0], counts[1], counts[2], counts[3]);
    what_if.end(saved);
    saved.delete_list(1);
    check.take(shortened, counts);
    check.compare(shortened, full, dp);
    num_whatif_satisfied = counts[0];
    num_whatif_violated = counts[1];
    num_existing_satisfied = counts[2];
    num_existing_violated = counts[3];
    return;
  }
  if (on_path) {
    what_if.begin(saved);
  } else {
    see_what_happens_if_we_add_method_x_to_schedule(dp, saved);
  }
  tabulate_newly_violated_and_satisfied_local_commitments(schedule, num_whatif_satisfied, num_whatif_violated,
                                                          num_existing_satisfied, num_existing_violated);
  if (on_path) {
    what_if.end(saved);
  } else {
    undo_see_what_happens_if_we_add_method_x_to_schedule(dp, saved);
  }
  saved.delete_list(1);
}
