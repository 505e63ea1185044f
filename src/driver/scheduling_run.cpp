// The scheduling program's run: arguments, the merge of the file's settings with them,
// one round for the first agent, the output files and the build statistics.
#include "driver/scheduling_run.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "foundation/fatal_stop.h"
#include "foundation/system_wrappers.h"
#include "foundation/tagged_new.h"
#include "language/parser_actions.h"
#include "language/vorna_io.h"
#include "model/distribution.h"
#include "scheduler/scheduler.h"

namespace {

constexpr float VERSION = 10.02f;

// The output files, each "PREFIX.NAME", in the order they are removed.
enum OutputFile {
  ALTERNATIVES_STAVO,
  ALTERNATIVES_JMP,
  SCHEDULES_STAVO,
  SCHEDULES_JMP,
  TVORNA_SCHEDULES,
  TVORNA_USED_FOR_SCHEDULING,
  SIMPLE_SCHEDULE,
  SCHEDULES_FOR_PEOPLE,
  OBSERVED_SCHEDULE_MIN_MAX,
  NUMBER_OF_OUTPUT_FILES
};
constexpr const char* OUTPUT_NAMES[NUMBER_OF_OUTPUT_FILES] = {
    "alternatives.stavo", "alternatives.jmp",           "schedules.stavo",      "schedules.jmp",
    "tvorna_schedules",   "tvorna_used_for_scheduling", "simple_schedule",      "schedules_for_people",
    "observed_schedule_min_max"};

// The outputs in the order they are first written: the data files as they are opened,
// then the echo, the transfer format and the schedule text.
constexpr OutputFile WRITING_ORDER[NUMBER_OF_OUTPUT_FILES] = {
    SCHEDULES_STAVO, SCHEDULES_JMP,     ALTERNATIVES_STAVO, ALTERNATIVES_JMP, SCHEDULES_FOR_PEOPLE,
    OBSERVED_SCHEDULE_MIN_MAX, TVORNA_USED_FOR_SCHEDULING, SIMPLE_SCHEDULE, TVORNA_SCHEDULES};

// The data files, opened in this order before scheduling and written by the scheduler.
constexpr OutputFile DATA_FILES[] = {SCHEDULES_STAVO,  SCHEDULES_JMP,        ALTERNATIVES_STAVO,
                                     ALTERNATIVES_JMP, SCHEDULES_FOR_PEOPLE, OBSERVED_SCHEDULE_MIN_MAX};

constexpr const char* BUILD_STATISTICS =
    "\nBuild Statistics:\n\tNumber of distribution combine operations performed %ld.\n\tNumber of alternatives "
    "generated %ld.\n\tNumber of alternatives generated at the task group node %ld.\n\tNumber of good (non-zero q) "
    "schedules created %ld.\n\tTotal number of schedules created %ld.\n\tTime spent creating alternatives %lf "
    "seconds.\n\tTime spent creating schedules %lf seconds.\n";

void print_usage() {
  std::cerr << "\n\n"
            << "Usage Notes:\n"
            << "---------------------------------------------------------------------------\n"
            << "The scheduler can either be invoked in full parameter\n"
            << "mode or in limited parameter mode.  In limited parameter mode, the\n"
            << "scheduler accepts two parameters:\n"
            << "\t* tvorna-input-file\n"
            << "\t* (optional) the prefix to be used for scheduler output files \n"
            << "\t   The default file prefix is 'output'. \n\n"
            << "When running in limited parameter mode, the \n"
            << "defaults are used for the various paremters.  Note:\n"
            << "\tthe defaults suit only very simple task structures; for anything\n"
            << "\tlarger, give every parameter in the full mode below.\n"
            << "\nIn the full parameter mode, the following parameters \n"
            << "must all be specified:\n"
            << "\t* #sched_to_make\n"
            << "\t* pruning_setting\n"
            << "\t* #alts_at_task_level\n"
            << "\t* #alts_at_tg_level\n"
            << "\t* display_via_dot\n"
            << "\t* tvorna-input-file\n"
            << "\t* output-file-prefix (the prefix to be used for scheduler output files)\n"
            << "\t* use_advanced_schedule_analysis_to_compute_q\n"
            << "\n\tWhere pruning_setting='p' for pruning and 'n' "
            << "for no pruning.\n\n"
            << "\tWhere display_via_dot='1' for display and '0' "
            << "for no display.\n\n"
            << "\tWhere use_advanced_schedule_analysis_to_compute_q='1' "
            << "for\n\t\tuse trees and '0' for use the standard estimate.\n"
            << "\t   The current default is to use the tree approach.\n";
}

// The output path that is the input file itself (same device and inode), or null. A
// missing input matches nothing: opening it fails next.
const std::string* output_that_is_the_input(const char* input, const std::string* paths) {
  struct stat in {};
  if (stat(input, &in) != 0) return nullptr;
  for (int i = 0; i < NUMBER_OF_OUTPUT_FILES; i++) {
    struct stat out {};
    if (stat(paths[i].c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino) return &paths[i];
  }
  return nullptr;
}

// A setting given as one character; an empty argument gives none, printed as nothing.
std::string setting_text(char setting) { return setting == '\0' ? std::string() : std::string(1, setting); }

void flush_all_streams() {
  fflush(nullptr);
  std::cerr.flush();
  std::cout.flush();
}

// The run's objects, made at entry in this order. An allocation failure ends the program
// with them in place: tearing down a half-built model could fail in its turn.
struct RunObjects {
  TaskList task_groups;
  ResourceList resources;
  CommitmentList commitments;
  ScheduleCriteriaBundle criteria;
  Scheduler scheduler;
  ScheduleSettingBundle schedule_with;
  EnvelopeToggleBundle toggle_bundle;
  VornaIO io;
  AgentIDList agents;
  AgentID my_agent_id;
};

// What passes from one stage of the run to the next. The settings start as the
// arguments give them and the file's settings then override some of them.
struct RunState {
  RunState(const SchedulingRunOptions& run_options, const char*& run_stage)
      : options(run_options), stage(run_stage), in_memory(run_options.in_memory) {}

  const SchedulingRunOptions& options;
  // The caller's: where the run is, the tag of a failed allocation inside the standard library.
  const char*& stage;
  // The Java library's in-memory run keeps quiet through this switch; the program never sets it.
  const bool say = Scheduler::silent == 0;
  InMemoryTask* const in_memory;

  int nsched = 15;
  char pruning_setting = 'p';
  long intermediate_alt_size = 50;
  long tg_alt_size = 100;
  int display_via_dot = 0;
  const char* input = nullptr;
  std::string output_file_prefix = "output";
  int use_trees = 1;
  // All eight arguments given: the file's settings that differ from them are warned about.
  bool full_mode = false;
  double run_started = 0.0;

  std::string paths[NUMBER_OF_OUTPUT_FILES];
  ControlParameterBundle control;
  // Taken as read, before anything else may touch the control parameters.
  float execution_clock = 0.0f;
  float money_spent = 0.0f;

  // The data files the run opens, by output; null where it does not.
  FILE* files[NUMBER_OF_OUTPUT_FILES] = {};

  int monitor = 0;
  Schedule* best = nullptr;
  int exit_status = 0;
  std::string statistics;
};

// Arguments: the settings from the in-memory task, all eight arguments or the short form
// (input and prefix); any other count prints the usage and ends the program.
void take_arguments(RunState& run, int argc, char** argv) {
  run.full_mode = run.in_memory == nullptr && argc == 9;
  if (run.in_memory != nullptr) {
    run.nsched = run.in_memory->numschedules;
    run.pruning_setting = run.in_memory->pruning_setting;
    run.intermediate_alt_size = run.in_memory->intermediate_alt_size;
    run.tg_alt_size = run.in_memory->tg_alt_size;
    run.display_via_dot = run.in_memory->display_via_dot;
  } else if (run.full_mode) {
    run.nsched = atoi(argv[1]);
    run.pruning_setting = argv[2][0];
    run.intermediate_alt_size = atoi(argv[3]);
    run.tg_alt_size = atoi(argv[4]);
    run.display_via_dot = atoi(argv[5]);
    run.input = argv[6];
    run.output_file_prefix = argv[7];
    run.use_trees = atoi(argv[8]) != 0 ? 1 : 0;
  } else if (argc == 2 || argc == 3) {
    run.input = argv[1];
    if (argc == 3) run.output_file_prefix = argv[2];
  } else {
    print_usage();
    // The program ends here, as at every refusal, without tearing down what main made.
    flush_all_streams();
    exit(1);
  }
}

void print_parameters(const RunState& run) {
  if (!run.say) return;
  std::cerr << "Scheduling with the following parameters\n";
  std::cerr << "\tmax # schedules to make " << run.nsched << std::endl;
  std::cerr << "\tpruning setting = " << setting_text(run.pruning_setting) << std::endl;
  std::cerr << "\tmax # alts at interior nodes " << run.intermediate_alt_size << std::endl;
  std::cerr << "\tmax # alts at task group nodes " << run.tg_alt_size << std::endl;
  if (run.use_trees == 1)
    fprintf(stderr, "Using the more accurate TREE approach to compute schedule quality.\n");
  else
    fprintf(stderr, "Using the less accurate STANDARD approach to compute schedule quality.\n");
}

// Clears away the outputs of an earlier run with the same prefix, never the input.
void remove_old_outputs(RunState& run) {
  for (int i = 0; i < NUMBER_OF_OUTPUT_FILES; i++) run.paths[i] = run.output_file_prefix + "." + OUTPUT_NAMES[i];
  // Removing the outputs must never remove the input.
  if (const std::string* clash = output_that_is_the_input(run.input, run.paths)) {
    fprintf(stderr, "Error, the input file %s is also the output file %s; use another output prefix.\n", run.input,
            clash->c_str());
    flush_all_streams();
    exit(1);
  }
  // An old output that stayed would be appended to and pass for this run's.
  for (const std::string& path : run.paths) ib_unlink_if_present(path.c_str());
}

// Reading: the task structures, commitments and control parameters, from the in-memory
// text or from the input file.
void read_structures(RunObjects& objects, RunState& run) {
  yydebug = 0;
  if (run.in_memory != nullptr) {
    if (run.say) fprintf(stderr, "\n\nReading t-vorna input string.\n");
    run.stage = "VornaIO::read_vorna_task_structures_from_string";
    objects.io.read_vorna_task_structures_from_string(run.in_memory->text, objects.agents, objects.task_groups,
                                                      objects.commitments, objects.criteria, objects.resources,
                                                      run.control);
  } else {
    remove_old_outputs(run);
    fprintf(stderr, "\n\nReading t-vorna input file.\n");
    run.stage = "VornaIO::read_vorna_task_structures_and_commitments";
    objects.io.read_vorna_task_structures_and_commitments(run.input, objects.agents, objects.task_groups,
                                                          objects.commitments, objects.criteria, objects.resources,
                                                          run.control);
    fprintf(stderr, "\n\nProcess tvorna file, %ld lines read\n\n\n", static_cast<long>(i_vorna));
  }
  run.execution_clock = run.control.execution_clock_to_schedule_for;
  run.money_spent = run.control.cost_accrued_thus_far;
}

// Settings: the file's number of schedules and pruning override the arguments; its
// analysis approach overrides only the short form's default. The full form warns where
// the two differ.
void merge_file_settings(RunState& run) {
  const ControlParameterBundle& control = run.control;
  if (run.full_mode) {
    int flag = control.use_advanced_cbranch_analyzer;
    if ((flag == 1 && run.use_trees == 0) || (flag == 0 && run.use_trees == 1))
      fprintf(stderr, run.options.library_analysis_warning
                          ? "\aWarning, command line parameter setting for analysis approach overiding "
                            "the setting in tvorna file.\n"
                          : "\aWarning, command line parameter setting for analysis approach may be overiding "
                            "the setting in tvorna file (or another default).\n");
    if (control.target_max_number_of_schedules != -1)
      fprintf(stderr, "\aWarning, tvorna pref for num schedules overiding command line parameters.\n");
    if (control.prune_setting != '-')
      fprintf(stderr, "\aWarning, tvorna pref for prunning setting overiding command line parameters.\n");
  } else {
    run.use_trees = control.use_advanced_cbranch_analyzer == 1 ? 1 : 0;
  }
  if (control.target_max_number_of_schedules != -1) run.nsched = control.target_max_number_of_schedules;
  if (control.prune_setting != '-') run.pruning_setting = control.prune_setting;
}

void print_merged_settings(const RunState& run) {
  if (!run.say) return;
  flush_all_streams();
  fprintf(stderr, "Settings as specified post-tvorna processing:\n");
  fprintf(stderr, "Time to schedule for %f\n", run.execution_clock);
  fprintf(stderr, "Money spent so far %f\n", run.money_spent);
  fprintf(stderr, "Using advanced analysis? ");
  std::cerr << run.use_trees << "." << std::endl;
  fprintf(stderr, "Target max num schedules %d.\n", run.nsched);
  fprintf(stderr, "Pruning setting %s\n", setting_text(run.pruning_setting).c_str());
}

// The run schedules for the first agent and keeps only its resources. The tree analysis
// cannot take methods with multiple outcomes: such a structure falls back to the standard one.
void settle_agent_and_analysis(RunObjects& objects, RunState& run) {
  if (!(objects.agents.length() > 0)) {
    fprintf(stderr, "Error, no agents defined in t-vorna file.\n");
    exit_or_abort();
  }
  if (objects.task_groups.some_methods_use_multiple_outcomes_feature() && run.use_trees == 1) {
    if (run.say) {
      fprintf(stderr, "Warning, the input file contains methods that use the multiple-outcomes feature.  ");
      fprintf(stderr, "This feature is not supported by the more precise cbranch analyzer.\n");
      fprintf(stderr, "Falling back to standard schedule analysis.\n");
    }
    run.use_trees = 0;
  }
  objects.my_agent_id = *objects.agents.get(0L);
  if (run.say) fprintf(stderr, "Scheduling for agent %s.\n\n", objects.my_agent_id.c_str());
  objects.resources.prune_away_resources_not_owned_by_this_agent(objects.my_agent_id);
}

// Opens the data files before scheduling and writes the echo of the input. Every name is
// checked first: a run must not die at a later file with the earlier ones left empty behind it.
void open_data_files(RunObjects& objects, RunState& run) {
  if (run.in_memory != nullptr) return;
  const std::string* paths = run.paths;
  const bool all_data_files = run.options.all_data_files;
  for (OutputFile output : WRITING_ORDER)
    if (output != TVORNA_USED_FOR_SCHEDULING || all_data_files) ib_refuse_name_too_long(paths[output].c_str());
  for (OutputFile output : DATA_FILES) run.files[output] = ib_fopen(paths[output].c_str(), "a");
  // Before the scheduler tidies the distributions: the echo shows the values as read.
  run.stage = "VornaIO::write_vorna_task_structures_and_commitments";
  if (all_data_files)
    objects.io.write_vorna_task_structures_and_commitments(paths[TVORNA_USED_FOR_SCHEDULING].c_str(), objects.agents,
                                                           objects.task_groups, objects.commitments,
                                                           objects.criteria, objects.resources, run.control);
}

// Hands the scheduler the merged settings, then the agent's task groups, the commitments
// and the criteria.
void configure_scheduler(RunObjects& objects, RunState& run) {
  Scheduler& scheduler = objects.scheduler;
  objects.toggle_bundle.q = objects.toggle_bundle.d = objects.toggle_bundle.c = 0;
  objects.schedule_with.q = objects.schedule_with.d = objects.schedule_with.c = -2.0f;
  if (run.use_trees == 1)
    scheduler.use_advanced_schedule_analysis_to_compute_quality();
  else
    scheduler.use_standard_schedule_analysis_to_compute_quality();
  scheduler.emphasize_schedules_that_satisfy_hard_commitments();
  scheduler.set_max_num_schedules(run.nsched);
  scheduler.set_task_prune_setting(run.intermediate_alt_size);
  scheduler.set_tg_prune_setting(run.tg_alt_size);
  scheduler.set_scheduler_values_to_schedule_with(objects.schedule_with);
  if (tolower(static_cast<unsigned char>(run.pruning_setting)) == 'p')
    scheduler.turn_on_pruning_of_alternatives();
  else
    scheduler.turn_off_pruning_of_alternatives();
  MethodSchedulingModes mode = run.control.scheduling_mode;
  if (mode == UndefinedSchedulingMode)
    mode = ScheduleMethodsHeuristically;
  else if (run.say)
    std::cerr << "Warning, command line scheduler setting being over-ridden by one in the tvorna file.\n";
  scheduler.set_method_scheduling_mode(mode);
  scheduler.set_scheduler_envelope_toggles(objects.toggle_bundle);

  for (long i = 0; i < objects.task_groups.length(); i++) {
    BasicTask* tg = objects.task_groups.get(i);
    if (tg->owner_agent != objects.my_agent_id) continue;
    scheduler.add_new_task_group(static_cast<TaskGroup*>(tg), run.monitor);
    if (run.display_via_dot == 1) tg->display_hierarchy_via_dot("rankdir=LR;");
  }
  scheduler.add_new_commitments(objects.commitments);
  scheduler.set_scheduler_criteria(objects.criteria);
}

// Scheduling: one round for the agent. The exit status tells whether a usable schedule came out.
void schedule(RunObjects& objects, RunState& run) {
  run.stage = "Scheduler::schedule_task_groups";
  run.best = objects.scheduler.schedule_task_groups(objects.my_agent_id, run.monitor, run.execution_clock,
                                                    run.money_spent, SCHEDULE_USING_UNCERTAINTY, objects.resources);
  run.exit_status = run.best == nullptr || run.best->rating < 0.0f ? 1 : 0;
}

// Outputs: the schedule text back into the in-memory task, or the transfer format, the
// schedule file and the data files.
void write_outputs(RunObjects& objects, RunState& run) {
  Scheduler& scheduler = objects.scheduler;
  if (run.in_memory != nullptr) {
    run.stage = "Scheduler::get_tvorna_schedule";
    run.in_memory->schedule_text = scheduler.get_tvorna_schedule();
    return;
  }
  const std::string* paths = run.paths;
  FILE* const* files = run.files;
  run.stage = "VornaIO::write_schedule_in_temporary_transfer_format";
  objects.io.write_schedule_in_temporary_transfer_format(paths[SIMPLE_SCHEDULE].c_str(), run.best);
  run.stage = "Scheduler::write_tvorna_schedule_file";
  scheduler.write_tvorna_schedule_file(paths[TVORNA_SCHEDULES].c_str());
  run.stage = "Scheduler::output_alt_and_schedule_data";
  // Both close the people file.
  if (run.options.all_data_files) {
    scheduler.output_alt_and_schedule_data(files[SCHEDULES_STAVO], files[SCHEDULES_JMP], files[ALTERNATIVES_STAVO],
                                           files[ALTERNATIVES_JMP], files[SCHEDULES_FOR_PEOPLE],
                                           files[OBSERVED_SCHEDULE_MIN_MAX], paths[SCHEDULES_FOR_PEOPLE].c_str());
  } else {
    scheduler.output_schedules_for_people(files[SCHEDULES_FOR_PEOPLE], paths[SCHEDULES_FOR_PEOPLE].c_str());
  }
}

// The build statistics, printed now unless the options want them after the clean-up.
void take_statistics(RunObjects& objects, RunState& run) {
  run.stage = "scheduling_run";
  long num_alts = 0, num_alts_at_tg = 0, num_good = 0, num_all = 0;
  double time_on_alts = 0.0, time_on_scheds = 0.0;
  objects.scheduler.return_build_stats_to_client(num_alts, num_alts_at_tg, num_good, num_all, time_on_alts,
                                                 time_on_scheds);
  flush_all_streams();
  run.statistics = formatted_text(BUILD_STATISTICS, Distribution::report_total_number_of_combine_operations(),
                                  num_alts, num_alts_at_tg, num_good, num_all, time_on_alts, time_on_scheds);
  if (!run.options.statistics_after_clean_up && run.say) fputs(run.statistics.c_str(), stderr);
}

// Frees the model and closes the data files the scheduler left open.
void clean_up(RunObjects& objects, RunState& run) {
  objects.scheduler.delete_all();
  objects.task_groups.delete_list(1);
  objects.commitments.delete_list(1);
  objects.agents.delete_list(1);
  objects.resources.delete_list(1);
  // The scheduler closed the people file.
  for (OutputFile output : {SCHEDULES_STAVO, SCHEDULES_JMP, ALTERNATIVES_STAVO, ALTERNATIVES_JMP})
    if (run.files[output] != nullptr) ib_fclose(run.files[output], run.paths[output].c_str());
  FILE* min_max = run.files[OBSERVED_SCHEDULE_MIN_MAX];
  const char* min_max_path = run.paths[OBSERVED_SCHEDULE_MIN_MAX].c_str();
  if (min_max != nullptr) {
    if (run.options.all_data_files) {
      // Left open for exit to close; its writes are checked here.
      ib_fflush(min_max, min_max_path);
    } else {
      // A run that returns to a long-lived host must not leave a stream behind.
      ib_fclose(min_max, min_max_path);
    }
  }
}

void print_conclusion(const RunState& run) {
  if (!run.say) return;
  if (run.options.statistics_after_clean_up) {
    flush_all_streams();
    fprintf(stderr, "\n\n%s", run.statistics.c_str());
  }
  fprintf(stderr, "\tTotal run time (including final sorting and i/o) %lf seconds.\n",
          wall_clock_seconds() - run.run_started);
  fprintf(stderr, "\nScheduling operation concluded normally.\n");
  fprintf(stderr, "\nReturning exit condition %d to caller.\n", run.exit_status);
}

// The stages of the run, in order; `stage` names the one under way for the caller's report
// of a failed allocation.
int run_with(RunObjects& objects, const char*& stage, int argc, char** argv, const SchedulingRunOptions& options) {
  RunState run(options, stage);
  take_arguments(run, argc, argv);
  srandom(1);
  print_parameters(run);
  run.run_started = wall_clock_seconds();
  read_structures(objects, run);
  merge_file_settings(run);
  print_merged_settings(run);
  settle_agent_and_analysis(objects, run);
  open_data_files(objects, run);
  configure_scheduler(objects, run);
  schedule(objects, run);
  write_outputs(objects, run);
  take_statistics(objects, run);
  clean_up(objects, run);
  print_conclusion(run);
  return run.exit_status;
}

}  // namespace

int scheduling_run(int argc, char** argv, const SchedulingRunOptions& options) {
  if (options.banner) printf("\nVELA (Kestrion) scheduler version %0.2f.\n\n", VERSION);
  const char* stage = "scheduling_run";
  // The standard library reports running out of memory by throwing; the run stops as the
  // tagged allocations do. Caught here, not by a process-wide handler a host would inherit.
  try {
    RunObjects* objects = new ("scheduling_run") RunObjects;
    int status = run_with(*objects, stage, argc, argv, options);
    delete objects;
    return status;
  } catch (const std::bad_alloc&) {
    report_allocation_failure(stage);
  }
}
