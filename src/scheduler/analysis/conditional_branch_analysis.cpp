// The conditional-branch analysis of a schedule's quality (see the header).
#include "scheduler/analysis/conditional_branch_analysis.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "foundation/fatal_stop.h"
#include "foundation/system_wrappers.h"
#include "foundation/tagged_new.h"
#include "model/nle.h"
#include "model/resource.h"
#include "model/task.h"
#include "scheduler/scheduler.h"

namespace {
// Once per process each: the general refusal and the three features refused.
OnceOnlyFlag warning_message_one_issued;
OnceOnlyFlag warning_message_two_issued;
OnceOnlyFlag warning_message_three_issued;
OnceOnlyFlag warning_message_four_issued;
// The commitment-value refusal and the two walk limits have flags of their own, so hitting one
// does not silence the others.
OnceOnlyFlag commitment_value_warning_issued;
OnceOnlyFlag too_many_leaves_warning_issued;
OnceOnlyFlag too_many_steps_warning_issued;

// Printed above and below the general refusal.
constexpr const char* DIVIDER = "---------------------------------------------------------------------------\n";

// The reason arrives as two fragments spliced into one sentence; a second call with the same flag
// prints nothing.
void warn_unsupported_feature(OnceOnlyFlag& flag, const char* middle_one, const char* middle_two) {
  if (!flag.first_time()) return;
  fprintf(stderr, "\n\nWarning, CBranchAnalyzer is trying to create the analysis tree%s%s\n", middle_one, middle_two);
  fprintf(stderr, "The standard analysis approach will be used as a fallback.");
  fprintf(stderr, "\nThis message is only issued once per scheduling session,\nthough it may apply to more than one "
                  "schedule.\n");
  fprintf(stderr, "\n\n");
}

// Printed when compute_schedules_statistics refuses a schedule for failing any of its three
// support checks.
void warn_schedule_not_supported() {
  if (!warning_message_one_issued.first_time()) return;
  fprintf(stderr, "\n%s", DIVIDER);
  fprintf(stderr, "Warning, due to the use of features unsupported by the advanced analyzer,\nthe original schedule "
                  "estimates will be used.\n");
  fprintf(stderr, "This message is only issued once per scheduling session,\nthough it may apply to more than one "
                  "schedule.\n");
  fprintf(stderr, "Note: this simply means that the quality estimates for the\nschedules is less exact and generally "
                  "only is at issue if\n");
  fprintf(stderr, "the task structure has many failure points, enables nles, and min qafs().\n");
  fprintf(stderr, "%s\n", DIVIDER);
}

// `limit` ends the first line.
void warn_walk_stopped(OnceOnlyFlag& flag, const char* limit) {
  if (!flag.first_time()) return;
  fprintf(stderr,
          "\nWarning, a schedule has more than %s; the advanced analyzer\nkeeps its original estimate.\nThis message "
          "is only issued once per scheduling session,\nthough it may apply to more than one schedule.\n\n",
          limit);
}

// A method under several parents has a node per parent, yet it is one method: it fails or
// succeeds under every parent at once. What the walk sets on the node its task names
// (values, base, lock, quality time), the other nodes take; left alone, they would keep a
// lock and values from another path.
void share_with_the_other_nodes(DecisionPoint* dp) {
  // A task with one node has nothing to share. After the copy, each other node gets note_write(),
  // so it is recorded as changed just as dp is.
  if (!dp->task_has_other_nodes()) return;
  dp->share_working_values_with_the_other_nodes_of_task();
  dp->for_each_node_of_task([dp](DecisionPoint* node) {
    if (node != dp) node->note_write();
  });
}

// The quality has just changed, so each node of the task checks its own supers, which may lie
// under different parents.
void check_supers_of_every_node(DecisionPoint* dp) {
  dp->for_each_node_of_task([](DecisionPoint* node) { node->check_supers_for_newly_acquired_quality(0.0f); });
}
}  // namespace

// ---------------------------------------------------------------- nodes

void CBranchList::delete_function(void* item) { delete static_cast<CBranch*>(item); }
// Items match by task name; a null item never matches.
bool CBranchList::has_key(CBranch* item, const char* key) { return item != nullptr && item->for_task == key; }
void cbranch_delete_function(void* item) { CBranchList::delete_function(item); }

void CBranch::print(FILE* fp) {
  fprintf(fp, "CBranch node for task %s:\n", for_task.c_str());
  fprintf(fp, "\tDensity %f\n", prob_of_this_branch);
  fprintf(fp, "\tQuality ");
  branchq.print(fp);
  fprintf(fp, "\tCost ");
  branchc.print(fp);
  fprintf(fp, "\tDuration ");
  branchd.print(fp);
  fprintf(fp, "\tFinish Time");
  branch_ft.print(fp);
  fprintf(fp, "\tQuality at TG after this method executed ");
  q_at_tg_after_this_scheduled.print(fp);
}

// ---------------------------------------------------------------- the analyzer

CBranchAnalyzer::~CBranchAnalyzer() { free_nodes(); }

// final_nodes is only emptied; the leaves themselves are freed by clearing kept_leaves, which owns
// them through unique_ptr.
void CBranchAnalyzer::free_nodes() {
  final_nodes.empty_list();
  kept_leaves.clear();
}

// Returns 1 after replacing schedule->quality with the result of the branch walk. Returns 0 and
// keeps the old estimate on an empty timeline, an unsupported feature, or a walk past either
// bound. Null arguments end the process.
int CBranchAnalyzer::compute_schedules_statistics(Scheduler* s, Schedule* schedule) {
  if (s == nullptr || schedule == nullptr) error_exit("Cbranch analyzer was passed a null schedule or a null scheduler.", 1);
  if (schedule->timeline_schedule.length() == 0) return 0;
  // The || short-circuits: after the first failing check the others are not run, and their
  // warnings are not printed.
  if (all_elements_use_supported_features(schedule) != 1 || all_tasks_have_supported_attributes(schedule) != 1 ||
      quality_leaves_out_no_commitment_value(schedule) != 1) {
    warn_schedule_not_supported();
    return 0;
  }

  // Counters and bounds are reset so that nothing from the previous schedule's walk carries over.
  free_nodes();
  leaves_built = 0;
  too_many_leaves = false;
  decision_point_steps = 0;
  too_many_steps = false;
  quiet_subtrees_left_as_they_were = 0;
  scheduler = s;
  sched = schedule;
  s->reset_all_dp_variables_prior_to_scheduling(s->dp_to_meta_root, s->dp_to_meta_root);
  s->end_of_the_current_working_schedule = 0.0f;
  s->start_time_to_schedule_for = 0.0f;
  s->the_current_time = 0.0f;
  // The walk changes only working_resources, a copy of s->resources taken here.
  s->working_resources.duplicate_list_into_this_and_copy_items(s->resources, 1);
  mirror_tree();
  step_memo = WorkingStepMemo(RecomputeKind::analysis);

  Distribution result;
  {
    // The root has no dp and finishes at time 0 with density 1. Because its ptr_to_dp is null, the
    // first call skips reflect_current_context, so unread is never read.
    CBranch root;
    root.prob_of_this_branch = 1.0f;
    root.branch_ft.append(1.0f, 0.0f);
    Distribution unread;
    recursive_depth_first_cbranch_build(0, &root, 1.0f, unread, s->working_resources, "start");
  }
  pay_all_marks();
  // The leaves found before stopping cover only part of the probability, so they are dropped.
  if (walk_stopped()) {
    free_nodes();
    if (too_many_leaves)
      warn_walk_stopped(too_many_leaves_warning_issued,
                        (std::to_string(MAX_LEAVES) + " success/failure branches").c_str());
    else
      warn_walk_stopped(too_many_steps_warning_issued,
                        (std::to_string(max_decision_point_steps) + " decision-point steps to recompute").c_str());
    return 0;
  }

  // Each leaf's quality is scaled to its path probability before merging. Leaves of 0.3 and 0.7
  // add 30% and 70% of the total density.
  for (long i = 0; i < final_nodes.length(); i++) {
    CBranch* leaf = final_nodes.get(i);
    s->dp_to_meta_root->task_or_method->refuse_if_short_by_reading_back(leaf->q_at_tg_after_this_scheduled);
    leaf->q_at_tg_after_this_scheduled.reduce_total_density_to_x_percent(leaf->prob_of_this_branch);
    result.merge_with_this(leaf->q_at_tg_after_this_scheduled);
  }
  result.sort_and_combine();

  // The old estimate goes into the annotations before it is overwritten, so the schedule records
  // both.
  std::string& notes = schedule->annotations;
  notes += "\tQ distribution computed using the standard (cheap) methods\n\t";
  schedule->quality.print_to_string(notes);
  float old_expected = schedule->quality.get_expected_value();
  float old_scheduling_value = schedule->quality.get_specified_value(schedule->schedule_with.q);
  notes += formatted_text("\tExpected value %f\n\tValue used in scheduling %f\n\tProb of scheduling value or greater %f\n",
                          old_expected, old_scheduling_value, schedule->prob_expected_q_or_better);

  schedule->quality.duplicate(result);
  // The probability is recomputed against the new distribution at the same q setting.
  schedule->prob_expected_q_or_better = schedule->quality.get_probability_value_is_gt_or_equal_to_x(
      schedule->quality.get_specified_value(schedule->schedule_with.q));
  return 1;
}

// ---------------------------------------------------------------- support checks

int CBranchAnalyzer::all_elements_use_supported_features(Schedule* schedule) {
  ScheduleElementList& timeline = schedule->timeline_schedule;
  for (long i = 0; i < timeline.length(); i++) {
    ScheduleElement* e = timeline.get(i);
    if (check_method_warn_if_unsupported_feature(e->method_to_execute, e) == 0) return 0;
  }
  return 1;
}

// Returns 0 if any check fails. All the checks run, so each warning that applies can print. The
// slack check comes before the null test, so a slack element with no method is still refused.
int CBranchAnalyzer::check_method_warn_if_unsupported_feature(Method* method, ScheduleElement* element) {
  int supported = 1;
  if (element->method_id.find(SLACK_ID_STEM) != std::string::npos) {
    supported = 0;
    warn_unsupported_feature(warning_message_two_issued, " for a slack time element.\nThis feature (delays on nles) is",
                             " not supported in the new analyzer function.");
  }
  if (method == nullptr) return supported;
  // Any value other than exactly 1.0 counts as use of embedded delays.
  if (method->percentage_of_duration_used_by_cpu != 1.0f) {
    supported = 0;
    warn_unsupported_feature(warning_message_three_issued,
                             " for a method that uses the embedded delays modeling feature.  This feature is not",
                             " yet supported in the new analyzer function.");
  }
  if (method->outcomes.length() > 1) {
    supported = 0;
    warn_unsupported_feature(warning_message_four_issued, " for a method having multiple outcomes.  This feature is not",
                             " yet supported in the new analyzer function.");
  }
  return supported;
}

int CBranchAnalyzer::quality_leaves_out_no_commitment_value(Schedule* schedule) {
  if (!schedule->quality_includes_commitment_value) return 1;
  warn_unsupported_feature(commitment_value_warning_issued,
                           " for a schedule whose quality includes the value of kept commitments.  This feature is not",
                           " yet supported in the new analyzer function.");
  return 0;
}

// Gathers every timeline method and its ancestors, then refuses if any of them has a weighting
// factor other than 1.0. No warning is printed here.
int CBranchAnalyzer::all_tasks_have_supported_attributes(Schedule* schedule) {
  TaskList tasks;
  ScheduleElementList& timeline = schedule->timeline_schedule;
  for (long i = 0; i < timeline.length(); i++) {
    Method* method = timeline.get(i)->method_to_execute;
    if (method == nullptr) continue;
    method->list_all_ancestors(tasks);
    tasks.append(method);
  }
  int supported = 1;
  // The loop stops at the first refusal.
  for (long i = 0; i < tasks.length() && supported == 1; i++)
    if (tasks.get(i)->weighting_factor != 1.0f) supported = 0;
  tasks.empty_list();
  return supported;
}

// ---------------------------------------------------------------- the tree

void CBranchAnalyzer::reset_dps_quality_from_combined_outcomes(DecisionPoint* dp) {
  // Restores the method's unconditioned combined outcomes and makes them the base, undoing any
  // quality that an earlier branch set.
  dp->working_quality.duplicate(dp->combined_outcomes->quality);
  dp->working_duration.duplicate(dp->combined_outcomes->duration);
  dp->working_cost.duplicate(dp->combined_outcomes->cost);
  dp->take_working_values_as_base();
}

// Puts back the state of the path that leads here, which deeper calls and sibling branches have
// changed. The previous method's node takes this branch's quality (all density at zero on a
// failure branch), and the resources revert to those held before that method acted. Everything is
// then recomputed with the node locked on that quality.
void CBranchAnalyzer::reflect_current_context(CBranch* prev, Distribution& q_of_prev_for_this_branch,
                                              ResourceList& resources_of_prev_for_this_branch) {
  Scheduler& s = *scheduler;
  DecisionPoint* dp = prev->ptr_to_dp;
  s.global_working_change_counter++;
  touched_every_node_of(dp);
  // The node is unlocked while its quality is replaced, then locked again after the recompute so
  // that later recomputes keep this branch's quality.
  dp->working_values_are_locked = 0;
  // Its note covers the lock too.
  dp->set_quality_time(0.0f);
  dp->working_quality.duplicate(q_of_prev_for_this_branch);
  dp->take_working_quality_as_base();
  share_with_the_other_nodes(dp);
  s.working_resources.duplicate_list_into_this_and_copy_items(resources_of_prev_for_this_branch, 1);
  recompute_working_values();
  touched_every_node_of(dp);
  dp->working_values_are_locked = 1;
  share_with_the_other_nodes(dp);
  check_supers_of_every_node(dp);
}

void CBranchAnalyzer::recursive_depth_first_cleanup_function(ResourceList& a, ResourceList& b) {
  a.delete_list(1);
  b.delete_list(1);
}

// Adds one node per timeline position. A method whose quality can be zero splits into a failure
// branch and a success branch; any other method passes on a single branch. With A, B and C each
// failing at 0.2, the walk gives four leaves at C, with probabilities 0.04, 0.16, 0.16 and 0.64.
// The return value is always 0.
int CBranchAnalyzer::recursive_depth_first_cbranch_build(long method_counter, CBranch* prev, float prob_of_this_branch,
                                                         Distribution& q_of_prev_for_this_branch,
                                                         ResourceList& resources_of_prev_for_this_branch,
                                                         std::string suffix_for_this_branch_name) {
  // Past either bound every level unwinds without building more.
  if (walk_stopped()) return 0;
  Scheduler& s = *scheduler;
  ScheduleElementList& timeline = sched->timeline_schedule;
  // Callers recurse only while a next element exists.
  if (method_counter >= timeline.length()) error_exit("Error, cbranch analyzer recursive error.\n", 1);
  if (prev->ptr_to_dp != nullptr) reflect_current_context(prev, q_of_prev_for_this_branch, resources_of_prev_for_this_branch);

  ScheduleElement* element = timeline.get(method_counter);
  if (element == nullptr) error_exit("Error, cbranch analyzer has a null schedule element.\n", 1);
  Method* method = element->method_to_execute;
  if (method == nullptr) error_exit("Error, cbranch analyzer has a null method.\n", 1);
  DecisionPoint* dp = BasicTask::get_dp_of_task(method);
  if (dp == nullptr) error_exit("Error, cbranch analyzer has a null dp.\n", 1);

  // owned frees the node on return unless it becomes a kept leaf, so an inner node lives only
  // while its subtree is built.
  std::unique_ptr<CBranch> owned(new ("CBranchAnalyzer") CBranch);
  CBranch* cb = owned.get();

  // The method on this path, from the resources as they stand before it acts.
  s.global_working_change_counter++;
  touched_every_node_of(dp);
  reset_dps_quality_from_combined_outcomes(dp);
  dp->working_values_are_locked = 0;
  dp->note_write();
  share_with_the_other_nodes(dp);
  // This copy is handed to both children, so the success branch starts from the same resources as
  // the failure branch.
  ResourceList working_resources_copy;
  working_resources_copy.duplicate_list_into_this_and_copy_items(s.working_resources, 1);
  recompute_working_values();
  touched_every_node_of(dp);
  dp->working_values_are_locked = 1;
  // Its note covers the lock too.
  dp->set_quality_time(0.0f);
  share_with_the_other_nodes(dp);
  check_supers_of_every_node(dp);

  prev->nexts.add(cb);
  cb->prev = prev;
  cb->for_task = method->id + "." + suffix_for_this_branch_name;
  cb->ptr_to_dp = dp;
  cb->prob_of_this_branch = prob_of_this_branch;
  cb->branchq.duplicate(dp->working_quality);
  cb->branchc.duplicate(dp->working_cost);
  cb->branchd.duplicate(dp->working_duration);
  // This method's duration is combined with the previous node's finish time, giving the finish
  // time along this path.
  cb->branch_ft.duplicate(dp->working_duration);
  cb->branch_ft.combine_durations(prev->branch_ft);

  if (method->deadline != UNSET_TIME) {
    // Finishing late counts as failure: a quality of {10: 1.0} with late = 0.25 becomes {10: 0.75,
    // 0: 0.25}.
    float late = cb->branch_ft.get_probability_value_is_gt_x(method->deadline);
    if (late > 0.0f) {
      touched_every_node_of(dp);
      method->refuse_if_short_by_reading_back(dp->working_quality);
      dp->working_quality.reduce_total_density_to_x_percent(1.0f - late);
      dp->working_quality.append(late, 0.0f);
      dp->working_quality.sort_and_combine();
      share_with_the_other_nodes(dp);
      cb->branchq.duplicate(dp->working_quality);
    }
  }

  // The node stays locked, so an adjusted quality reaches the task groups. The leaf holds
  // the quality over all of them, as the builder's estimate does: the method's own group
  // alone would drop what the others reached on this path.
  s.global_working_change_counter++;
  recompute_working_values();
  cb->q_at_tg_after_this_scheduled.duplicate(s.dp_to_meta_root->working_quality);

  // No other copy is held at this level; the list handed down belongs to the parent.
  ResourceList no_other_copy;
  // On the last element, a leaf is kept while fewer than MAX_LEAVES exist. Past that,
  // too_many_leaves is set, walk_stopped halts the rest, and owned frees this node.
  if (method_counter + 1 >= timeline.length()) {
    if (leaves_built >= MAX_LEAVES) {
      too_many_leaves = true;
    } else {
      leaves_built++;
      final_nodes.add(cb);
      kept_leaves.push_back(std::move(owned));
    }
  } else {
    // p0 is the chance that this method fails. The failure branch passes on quality all at zero,
    // with weight prob * p0.
    float p0 = dp->working_quality.get_probability_value_is_zero();
    if (p0 > 0.0f) {
      Distribution failed;
      failed.append(1.0f, 0.0f);
      recursive_depth_first_cbranch_build(method_counter + 1, cb, prob_of_this_branch * p0, failed,
                                          working_resources_copy, "follows_failure");
      // A p0 of 1 leaves no success branch. Before that branch is built, the node is reset,
      // because the failure subtree changed it. A quality of {0: 0.2, 10: 0.8} gives {10: 1.0} at
      // weight prob * 0.8.
      if (p0 != 1.0f && !walk_stopped()) {
        touched_every_node_of(dp);
        reset_dps_quality_from_combined_outcomes(dp);
        share_with_the_other_nodes(dp);
        Distribution succeeded(dp->working_quality);
        succeeded.redistribute_density_for_zero_values_to_others();
        recursive_depth_first_cbranch_build(method_counter + 1, cb, prob_of_this_branch * (1.0f - p0), succeeded,
                                            working_resources_copy, "follows_success");
      }
    } else {
      Distribution unchanged(dp->working_quality);
      recursive_depth_first_cbranch_build(method_counter + 1, cb, prob_of_this_branch, unchanged,
                                          working_resources_copy, "follows_no_split");
    }
  }
  // Frees this level's resource copy; no_other_copy is empty.
  recursive_depth_first_cleanup_function(working_resources_copy, no_other_copy);
  // Done under this node: only the path above it stays, and a leaf in final_nodes.
  prev->nexts.remove(cb, 0);
  cb->prev = nullptr;
  return 0;
}

// ---------------------------------------------------------------- debugging aids

void CBranchAnalyzer::recursive_print(CBranch* node) {
  // Only nodes that are still linked are printed, since the build detaches each node once its
  // subtree is done.
  if (node == nullptr) return;
  node->print(stderr);
  fprintf(stderr, "\n\n");
  for (long i = 0; i < node->nexts.length(); i++) recursive_print(node->nexts.get(i));
}

// For the first entry of dps that matches the node's dp, the node's branchq is scaled in place to
// its path probability and merged into the matching cums entry. The same is then done for every
// child.
void CBranchAnalyzer::recursively_compute_new_q_for_the_methods(CBranch* ptr, DecisionPoint** dps, Distribution* cums,
                                                                long num) {
  if (ptr == nullptr) return;
  for (long i = 0; i < num; i++) {
    if (dps[i] != ptr->ptr_to_dp) continue;
    ptr->branchq.reduce_total_density_to_x_percent(ptr->prob_of_this_branch);
    cums[i].merge_with_this(ptr->branchq);
    break;
  }
  for (long i = 0; i < ptr->nexts.length(); i++) recursively_compute_new_q_for_the_methods(ptr->nexts.get(i), dps, cums, num);
}
