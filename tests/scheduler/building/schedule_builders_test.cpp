// The builders: greedy builds element by element, the loop's stop rules, the exhaustive
// orderings, placing and refusing a method, the tree reset with executed methods, and the
// quality satisfied commitments add.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "foundation/fatal_stop.h"
#include "foundation/foundation_test_support.h"
#include "language/vorna_io_test_support.h"
#include "model/distribution_test_support.h"
#include "scheduler/scheduler_test_support.h"

using distribution_test::pairs_of;
using foundation_test::stderr_of;
using scheduler_test::AGENT_A;
using scheduler_test::group;
using scheduler_test::method;
using testing::HasSubstr;

namespace {

// Each element as "id start-finish", the times read as expected values.
std::string timeline_of(Schedule& s) {
  std::string out;
  for (long i = 0; i < s.timeline_schedule.length(); i++) {
    ScheduleElement* e = s.timeline_schedule.get(i);
    // 160 bytes holds the separator, the id and two %g numbers; snprintf truncates anything longer
    // instead of writing past the buffer.
    char text[160];
    // The ", " separator goes in only once out already holds an element, so a single element
    // prints with no leading comma.
    snprintf(text, sizeof text, "%s%s %g-%g", out.empty() ? "" : ", ", e->method_id.c_str(),
             e->start_time_distribution.get_expected_value(), e->finish_time_distribution.get_expected_value());
    out += text;
  }
  return out;
}

// The ids of the timeline, one after the other.
std::string ids_of(Schedule& s) {
  std::string out;
  // Ids are joined with no separator, so "ab" reads as a then b; that works only because every
  // method id in these tests is one letter.
  for (long i = 0; i < s.timeline_schedule.length(); i++) out += s.timeline_schedule.get(i)->method_id;
  return out;
}

// Keeps one Alternative, alt, that planned refills on every call, so every plan in a test is the
// same object. Its list holds the round's own methods, found by task_named, and is emptied with
// delete_list(0), while lists of objects a test allocates itself are emptied with delete_list(1).
class Builders : public scheduler_test::PreparedRound {
 protected:
  void TearDown() override {
    // alt is emptied before the base tears the round down, because its list points at that round's
    // methods.
    alt.method_list.delete_list(0);
    PreparedRound::TearDown();
  }
  // An alternative of these methods, in this order.
  Alternative* planned(const std::vector<const char*>& ids) {
    // The previous plan is dropped first so that repeated calls in one test do not stack methods.
    alt.method_list.delete_list(0);
    for (const char* id : ids) alt.method_list.append(task_named(id));
    // The schedule id is built from this name: the tests expect SCHEDULE_plan and
    // Contingency_schedule_forSCHEDULE_plan.
    alt.of_task = "plan";
    return &alt;
  }
  // The loop's reset, then the greedy build of those methods.
  Schedule* build(const std::vector<const char*>& ids) {
    DecisionPoint* meta = scheduler->dp_to_meta_root;
    // The meta root is passed as both arguments, so the reset covers the whole tree before each
    // build.
    scheduler->reset_all_dp_variables_prior_to_scheduling(meta, meta);
    Schedule* s = nullptr;
    // The builder's printed notes land in err rather than in the test output; s stays nullptr if
    // the builder returns none.
    err = stderr_of([&] { s = scheduler->heuristically_build_schedule_for_given_alternative(meta, planned(ids)); });
    return s;
  }
  Alternative alt;
};

// Every round text starts with the AGENT_A declaration, so the methods read after it belong to
// agent A.
const std::string HAS_GROUP = std::string(AGENT_A);

TEST_F(Builders, GreedyBuildsPlaceEachElementInTime) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<const char*> plan;
    const char* expected;
  };
  // E gives quality 10 in 2, M 5 in 1 and F 5 in 2, all with cost 0; E enables M with a delay of 3
  // and probability 1, so M cannot start before 2 + 3 = 5.
  const std::string enabling = group("G", "E M F", "q_sum") + method("E", "G", 10, 2, 0) + method("M", "G", 5, 1, 0) +
                               method("F", "G", 5, 2, 0) +
                               "(spec_enables (label EM) (agent A) (from E) (from_outcome o) (to M) (delay 3 1))\n";
  // Each case holds a round text, the plan order and the expected timeline. In the first, b's
  // quality 10 beats a's 5, so b goes first even though a leads the plan: b runs 0-2, then a takes
  // its duration 3 from 2 to 5.
  Case cases[] = {
      {"the better quality first, back to back",
       group("G", "a b", "q_sum") + method("a", "G", 5, 3, 0) + method("b", "G", 10, 2, 0), {"a", "b"},
       "b 0-2, a 2-5"},
      {"twins: the later in the plan first",
       group("G", "a b", "q_sum") + method("a", "G", 5, 2, 0) + method("b", "G", 5, 2, 0), {"a", "b"},
       "b 0-2, a 2-4"},
      // Number 0 went to the slack the rating tried.
      {"waiting for the earliest start", group("G", "m", "q_sum") + method("m", "G", 5, 2, 0, "(earliest_start_time 4)"),
       {"m"}, "Slack_MyTime_1 0-4, m 4-6"},
      // M waits for E's result until 5; F fills the time between.
      {"an enabler, a filler, then the enabled", enabling, {"E", "M", "F"}, "E 0-2, F 2-4, Slack_MyTime_2 4-5, M 5-6"},
      // The promise of r arrives at 1, before a may start at 3.
      {"another agent's method due earlier",
       group("G", "a r", "q_sum") + method("a", "G", 5, 2, 0, "(earliest_start_time 3)") +
           method("r", "G", 5, 2, 0, "(method_is_non_local)") +
           "(spec_nonlocal_commitment (label R) (task r) (from_agent B) (to_agent A) (quality_distribution 7 1) "
           "(time_distribution 1 1))\n",
       {"a", "r"}, "Slack_MyTime_1 0-1, r 1-1, Slack_MyTime_3 1-3, a 3-5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shared prefix and the case's own text are read as one round.
    prepare(HAS_GROUP + c.text);
    Schedule* s = build(c.plan);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(timeline_of(*s), c.expected);
    // The id comes from alt's of_task, "plan".
    EXPECT_EQ(s->id, "SCHEDULE_plan");
    // The built schedule is expected as the last entry of good_schedules, so the build also files
    // it there.
    EXPECT_EQ(scheduler->good_schedules.get(scheduler->good_schedules.length() - 1), s);
    // One TEST_F runs every case, so the fixture is torn down and set up again by hand; without
    // this the next case would read its round on top of the previous one.
    TearDown();
    SetUp();
  }
}

TEST_F(Builders, NotesOfAGreedyBuild) {
  // m has quality 10, lasts 2 with probability 0.75 or 6 with probability 0.25, and costs 0. With
  // deadline 4, the 6-long outcome ends at 6 and earns nothing, which gives the element's (0.25
  // 0.00)(0.75 10.00).
  std::string late = "(spec_method (label m) (agent A) (supertasks G) (deadline 4) (outcomes " +
                     scheduler_test::outcome("10 1", "2 0.75 6 0.25", "0 1") + "))\n";
  // z has quality 0, so it is refused with FAILED_DUE_TO_ZERO_INITIAL_QUALITY, and only m reaches
  // the timeline.
  prepare(HAS_GROUP + group("G", "m z", "q_sum") + late + method("z", "G", 0, 1, 0));
  Schedule* s = build({"m", "z"});
  ASSERT_EQ(s->timeline_schedule.length(), 1);
  // One finish in four is after the deadline.
  EXPECT_EQ(pairs_of(s->timeline_schedule.get(0L)->quality), "(0.25 0.00)(0.75 10.00)");
  // The last pass rated only z; the plan heads its notes.
  EXPECT_EQ(s->annotations_from_last_method_rating_run,
            "\tMethods attempted to schedule: \tm z \n"
            "\tMethod z was unschedule-able because FAILED_DUE_TO_ZERO_INITIAL_QUALITY.\n");
  // With no commitments in this round, the quality noted before the commitment value equals m's
  // element quality.
  EXPECT_EQ(s->annotations, "\tBefore adding in commitment value schedule's quality was (0.25 0.00)(0.75 10.00)\n");
}

TEST_F(Builders, ASequenceOutOfOrderIsRatedOnceMore) {
  // The q_seq_sum group makes the order of a and b matter, even though both give quality 5 in 1.
  prepare(HAS_GROUP + group("G", "a b", "q_seq_sum") + method("a", "G", 5, 1, 0) + method("b", "G", 5, 1, 0));
  Schedule schedule;
  // The schedule is empty: its cost is a single 0 with probability 1.
  schedule.cost.replace_with(1.0f, 0.0f);
  // The plan lists b before a, the reverse of the group's order.
  schedule.alt_schedule_is_for = planned({"b", "a"});
  TaskList waiting;
  waiting.append(task_named("b"));
  waiting.append(task_named("a"));
  // The function name is spelled this way in the scheduler.
  Method* chosen = scheduler->get_method_with_higest_rating(schedule, waiting);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->id, "a");
  // b ends with rating -5, its quality 5 with the sign turned, which is why a is the one chosen.
  EXPECT_EQ(node("b")->method_rating, -5.0f);
  std::string notes = schedule.annotations_from_last_method_rating_run;
  const std::string again = "\tIterated for seq-sum checking.\n";
  // find equal to rfind means the note occurs at most once; the next check makes sure it occurs at
  // all, so it is exactly one extra pass.
  EXPECT_EQ(notes.find(again), notes.rfind(again));
  EXPECT_NE(notes.find(again), std::string::npos);
  // waiting holds the round's own methods, so it is cleared with 0 before the list goes out of
  // scope.
  waiting.delete_list(0);
}

class Loop : public Builders {
 protected:
  // Sets the target number of schedules, runs the alternatives loop from the meta root and returns
  // everything it printed. The monitor counter is local, so every run starts it at 0.
  std::string run(int target) {
    scheduler->set_max_num_schedules(target);
    int monitor = 0;
    return stderr_of([&] {
      scheduler->create_schedules_for_task_group_using_alternatives(scheduler->dp_to_meta_root, monitor,
                                                                    scheduler->criteria_bundle);
    });
  }
  // A fresh round from another text.
  void again(const std::string& text) {
    TearDown();
    SetUp();
    prepare(text);
  }
  long scheduled() {
    long n = 0;
    // The already_been_scheduled flags are summed; with flags of 0 or 1 this counts the
    // alternatives the loop has used.
    for (long i = 0; i < root_alternatives().length(); i++) n += root_alternatives().get(i)->already_been_scheduled;
    return n;
  }
};

// Printed when the loop keeps building past the target because too many schedules turned out poor.
const char* const WARNING = "\nDue to a large percentage of poor schedules,\ngoing over the specified target # of schedules.\n\n";

TEST_F(Loop, StopsWhenOutOfAlternativesAtTheTargetOrAtFourTimesIt) {
  // Three methods without quality give seven alternatives and only empty schedules.
  prepare(HAS_GROUP + group("G", "a b c", "q_sum") + method("a", "G", 0, 1, 0) + method("b", "G", 0, 1, 0) +
          method("c", "G", 0, 1, 0));
  // With at least 5 alternatives, stopping at 4 comes from the multiple of the target and not from
  // running out.
  ASSERT_GE(root_alternatives().length(), 5);
  // Target 1, and every schedule has zero quality: the loop warns, builds up to 4 (1 times four),
  // then reports the multiple.
  EXPECT_EQ(run(1), std::string("Building schedule #1\n") + WARNING +
                        "Building schedule #2\nBuilding schedule #3\nBuilding schedule #4\n"
                        "Built num_schedules * multiple_for_zero_q to make\n");
  EXPECT_EQ(scheduled(), 4);
  // number_with_non_zero_q is 0, so the loop saw only poor schedules.
  EXPECT_EQ(scheduler->good_schedules.number_with_non_zero_q(), 0);

  // Quality 5 and 6 give a good schedule on every alternative.
  again(HAS_GROUP + group("G", "a b", "q_sum") + method("a", "G", 5, 1, 0) + method("b", "G", 6, 1, 0));
  long n = root_alternatives().length();
  // With target -1 the loop runs until no alternative is left: every alternative is built and
  // kept, and no over-target warning is printed.
  std::string all = run(-1);
  EXPECT_EQ(scheduled(), n);
  EXPECT_EQ(scheduler->good_schedules.length(), n);
  EXPECT_THAT(all, testing::EndsWith("Building schedule #" + std::to_string(n) + "\nExit cond is best_alt == NULL\n"));
  EXPECT_EQ(all.find("Due to"), std::string::npos);

  again(HAS_GROUP + group("G", "a b", "q_sum") + method("a", "G", 5, 1, 0) + method("b", "G", 6, 1, 0));
  // With good schedules, target 1 stops after exactly one build.
  EXPECT_EQ(run(1), "Building schedule #1\nBuilt num_schedules to make\n");

  // Both lists are emptied, so the next run finds no alternative: it prints #0 and exits at once,
  // even though the target is 3.
  root_alternatives().delete_list(1);
  scheduler->good_schedules.delete_list(1);
  EXPECT_EQ(run(3), "Building schedule #0\nExit cond is best_alt == NULL\n");

  again(HAS_GROUP + group("G", "a b", "q_sum") + method("a", "G", 5, 1, 0) + method("b", "G", 6, 1, 0));
  // silent is static and shared by every scheduler, so it is set back to 0 right after; otherwise
  // later tests would lose their printed messages.
  Scheduler::silent = 1;
  EXPECT_EQ(run(1), "");
  Scheduler::silent = 0;

  // In the pure exhaustive mode, the alternative-based builder is refused and the process dies
  // with that message.
  scheduler->method_scheduling_mode = ScheduleMethodsExhaustively;
  EXPECT_DEATH(scheduler->build_schedule_for_given_alternative(scheduler->dp_to_meta_root, planned({"a"})),
               "Error, mode was ScheduleMethodsExhaustively but alternative mechanism was used.\n");
}

class Exhaustive : public Builders {
 protected:
  // One string per good schedule, holding its method ids in timeline order.
  std::vector<std::string> built_ids() {
    std::vector<std::string> out;
    for (long i = 0; i < scheduler->good_schedules.length(); i++) out.push_back(ids_of(*scheduler->good_schedules.get(i)));
    return out;
  }
};

TEST_F(Exhaustive, ThePureModeBuildsEveryOrderingOfEverySubset) {
  // The round is read, the mode set, the trees built and the alternatives generated one step at a
  // time, so the mode is already in place when the trees and alternatives are made.
  scheduler_test::PreparedRound::read(HAS_GROUP + group("G", "a b c", "q_sum") + method("a", "G", 1, 1, 0) +
                                      method("b", "G", 2, 1, 0) + method("c", "G", 3, 1, 0));
  scheduler->set_method_scheduling_mode(ScheduleMethodsExhaustively);
  build_trees();
  generate();
  int monitor = 0;
  err = stderr_of([&] {
    scheduler->create_schedules_for_task_group_exhaustively(scheduler->dp_to_meta_root, monitor,
                                                            scheduler->criteria_bundle);
  });
  std::vector<std::string> names, sets;
  for (long i = 0; i < root_alternatives().length(); i++) {
    Alternative* a = root_alternatives().get(i);
    names.push_back(a->of_task);
    std::string ids;
    a->method_list.string_print_task_ids_on_one_line(ids);
    sets.push_back(ids);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"root_exhaustive_0", "root_exhaustive_1", "root_exhaustive_2",
                                             "root_exhaustive_3", "root_exhaustive_4", "root_exhaustive_5",
                                             "root_exhaustive_6"}));
  // The seven non-empty subsets of a, b, c, counted as three bits with a high and c low: 001 is c,
  // 010 is b, 011 is b c, and so on up to 111 for a b c.
  EXPECT_EQ(sets, (std::vector<std::string>{"c ", "b ", "b c ", "a ", "a c ", "a b ", "a b c "}));
  // Every ordering of every subset: 3 singles, plus 3 pairs times 2 orders, plus 6 orderings of
  // all three, makes 15.
  EXPECT_EQ(built_ids(), (std::vector<std::string>{"c", "b", "bc", "cb", "a", "ac", "ca", "ab", "ba", "abc", "acb",
                                                   "bac", "bca", "cab", "cba"}));
  EXPECT_EQ(scheduler->num_schedules_created, 15);
  EXPECT_THAT(err, HasSubstr("Building schedules, have built 15\n"));
  // No repairs in this mode.
  EXPECT_EQ(root_alternatives().length(), 7);
}

TEST_F(Exhaustive, OrderingsLeaveOutExecutedMethodsAndDropEmptySchedules) {
  // x already ran, from 0 to 1. z has quality 0.
  scheduler_test::PreparedRound::read(HAS_GROUP + group("G", "x a b z", "q_sum") +
                                      method("x", "G", 3, 1, 0, "(start_time 0) (finish_time 1)") +
                                      method("a", "G", 1, 1, 0) + method("b", "G", 2, 1, 0) + method("z", "G", 0, 1, 0));
  scheduler->set_method_scheduling_mode(ScheduleMethodsExhaustively_via_Alternatives);
  build_trees();
  generate();
  // x's working quality is saved so the build can be checked to leave it unchanged.
  std::string x_before = pairs_of(node("x")->working_quality);
  err = stderr_of([&] {
    scheduler->exhaustively_build_schedules_for_given_alternative(scheduler->dp_to_meta_root,
                                                                  planned({"x", "a", "b"}), 0);
  });
  // x, having run, is left out of the orderings, so only a and b are permuted.
  EXPECT_EQ(built_ids(), (std::vector<std::string>{"ab", "ba"}));
  EXPECT_EQ(pairs_of(node("x")->working_quality), x_before);
  EXPECT_EQ(node("x")->quality_time(), 1.0f);
  // The second ordering puts b first, from 0 to 1, and a after it, from 1 to 2.
  EXPECT_EQ(timeline_of(*scheduler->good_schedules.get(1L)), "b 0-1, a 1-2");

  // z can only be refused: its one ordering leaves nothing, but it was made.
  int made = scheduler->num_schedules_created;
  err = stderr_of([&] {
    scheduler->exhaustively_build_schedules_for_given_alternative(scheduler->dp_to_meta_root, planned({"z"}), 0);
  });
  // z's one ordering yields an empty schedule, which is not kept.
  EXPECT_EQ(scheduler->good_schedules.length(), 2);
  EXPECT_EQ(scheduler->num_schedules_created, made + 1);
}

// Operations the round never calls: moving a method of a built schedule forward, the
// reduced rating that judges each move, and rating schedules against a client's bounds.
TEST_F(Builders, AMethodMovesForwardWhereItFitsAndClientBoundsRateSchedules) {
  // a gives 5 in 3 and b 10 in 2. E enables M with delay 0. L may start no earlier than 4, so its
  // timeline opens with slack.
  prepare(HAS_GROUP + group("G", "a b E M L", "q_sum") + method("a", "G", 5, 3, 0) + method("b", "G", 10, 2, 0) +
          method("E", "G", 10, 2, 0) + method("M", "G", 5, 1, 0) +
          method("L", "G", 1, 1, 0, "(earliest_start_time 4)") +
          "(spec_enables (label EM) (agent A) (from E) (from_outcome o) (to M) (delay 0 1))\n");
  // Every id passed here names a method, so the cast to Method* holds.
  auto by_id = [this](const char* id) { return static_cast<Method*>(task_named(id)); };

  // The reduced rating: enables first, so M is refused before E, with or without delays.
  DecisionPoint* meta = scheduler->dp_to_meta_root;
  scheduler->reset_all_dp_variables_prior_to_scheduling(meta, meta);
  // An empty schedule for the plan E then M, made after a full reset.
  Schedule* empty = scheduler->begin_schedule_for_alternative(planned({"E", "M"}));
  for (int delays = 0; delays < 2; delays++) {
    SCOPED_TRACE(delays);
    // E, which enables M, rates 100000 with the delays flag at either value; M, whose enabler is
    // not yet placed, rates below 0.
    EXPECT_EQ(scheduler->special_rate_method_for_contingency(*empty, by_id("E"), delays), 100000.0f);
    EXPECT_LT(scheduler->special_rate_method_for_contingency(*empty, by_id("M"), delays), 0.0f);
  }
  delete empty;

  // a moves to the front; the given schedule stays as it was.
  Schedule* s = build({"a", "b"});
  ASSERT_EQ(timeline_of(*s), "b 0-2, a 2-5");
  Schedule* moved = nullptr;
  // The schedule is first built as b 0-2, a 2-5, and a is asked to move forward.
  err = stderr_of([&] { moved = scheduler->copy_schedule_and_move_method_forward(s, by_id("a"), 0); });
  ASSERT_NE(moved, nullptr);
  // a now takes 0-3 and b follows from 3 to 5.
  EXPECT_EQ(timeline_of(*moved), "a 0-3, b 3-5");
  EXPECT_EQ(moved->id, "Contingency_schedule_forSCHEDULE_plan");
  // The copy's quality is a's 5 plus b's 10, with probability 1.
  EXPECT_EQ(pairs_of(moved->quality), "(1.00 15.00)");
  // The original is left untouched: the move works on a copy.
  EXPECT_EQ(timeline_of(*s), "b 0-2, a 2-5");
  delete moved;
  // M cannot come before its enabler, and there is no other place for it.
  s = build({"E", "M"});
  ASSERT_EQ(timeline_of(*s), "E 0-2, M 2-3");
  // M cannot be placed before E, which enables it, so no copy is returned.
  err = stderr_of([&] { moved = scheduler->copy_schedule_and_move_method_forward(s, by_id("M"), 1); });
  EXPECT_EQ(moved, nullptr);
  // a is not in the E-M schedule, so the process exits with code 1. The dots are escaped because
  // EXPECT_EXIT matches its text as a regular expression.
  EXPECT_EXIT(scheduler->copy_schedule_and_move_method_forward(s, by_id("a"), 0), testing::ExitedWithCode(1),
              "Error, asked to move method but it is not in the scheudle\\.  The particulars are: \n");
  s = build({"L"});
  // L's schedule opens with a slack element before L, and moving L forward exits with code 1.
  EXPECT_EXIT(scheduler->copy_schedule_and_move_method_forward(s, by_id("L"), 0), testing::ExitedWithCode(1),
              "Contingency on slack time methods not yet implemented\\.\n");

  // Client bounds: minimums above 0 count as 0, and a term outside [0, 1] earns nothing.
  ScheduleCriteriaBundle cb;
  // Quality and duration weigh the same; the slider points are totalled only after every slider is
  // set.
  cb.goodness_quality_slider = cb.goodness_duration_slider = 1.0f;
  cb.meta_goodness_slider = 1.0f;
  cb.total_up_slider_points();
  ScheduleList list;
  // S1 has quality 4 and finishes at 4; S2 has quality 12 and finishes at 6. Each is a single
  // value with probability 1.
  for (auto [id, q, d] : {std::tuple{"S1", 4.0f, 4.0f}, std::tuple{"S2", 12.0f, 6.0f}}) {
    Schedule* one = new Schedule;
    one->id = id;
    one->quality.replace_with(1.0f, q);
    one->cost.replace_with(1.0f, 0.0f);
    one->finish_time.replace_with(1.0f, d);
    list.append(one);
  }
  // minq is 5 in every call, which counts as 0 as the comment above says; maxq and maxd vary.
  auto rate = [&](float maxq, float maxd) {
    MinMaxBundle bounds;
    bounds.minq = 5.0f;
    bounds.maxq = maxq;
    bounds.maxd = maxd;
    return stderr_of([&] { list.rate_schedules_and_sort(cb, scheduler->schedule_with, bounds); });
  };
  // S1: 4/16/2 + (8-4)/8/2; S2: 12/16/2 + (8-6)/8/2.
  EXPECT_EQ(rate(16.0f, 8.0f), "");
  // The list is sorted with the highest rating first.
  EXPECT_EQ(list.get(0L)->id, "S2");
  // S2: 12/16/2 = 0.375 plus (8-6)/8/2 = 0.125 gives 0.5. S1: 0.125 plus 0.25 gives 0.375.
  EXPECT_EQ(list.get(0L)->rating, 0.5f);
  EXPECT_EQ(list.get(1L)->rating, 0.375f);
  // S2's quality term is 12/5/2.
  EXPECT_EQ(rate(5.0f, 8.0f), "Warning, client specified maxq for schedule rating is too low.\n");
  EXPECT_EQ(list.get(0L)->id, "S1");
  EXPECT_FLOAT_EQ(list.get(0L)->rating, 0.4f + 0.25f);
  EXPECT_EQ(list.get(1L)->rating, 0.125f);
  // S2 finishes after the given maximum: its quality term alone, 12/16/2.
  EXPECT_EQ(rate(16.0f, 5.0f), "Warning, client specified maxd for schedule rating is too low.\n");
  EXPECT_EQ(list.get(0L)->id, "S2");
  EXPECT_EQ(list.get(0L)->rating, 0.375f);
  EXPECT_FLOAT_EQ(list.get(1L)->rating, 0.125f + 0.1f);
  // The schedules were allocated by the test, so delete_list(1) is used here.
  list.delete_list(1);
}

class Placement : public Builders {};

TEST_F(Placement, ARefusedMethodLeavesOnlyItsSlackAndGivesBackWhatItTook) {
  // m gives quality 5 in 2 at cost 3 and uses 4 of fuel. It may start at 4 but is due at 3, so it
  // can never make its deadline; n gives 4 in 1 at cost 1.
  prepare(HAS_GROUP + group("G", "m n", "q_sum") +
          method("m", "G", 5, 2, 3, "(earliest_start_time 4) (deadline 3)") + method("n", "G", 4, 1, 1) +
          "(spec_consumable_resource (label fuel) (agent A) (state 10) (depleted_at 0))\n"
          "(spec_uses (label U) (agent A) (from m) (to fuel) (consumes 4 1))\n");
  DecisionPoint* meta = scheduler->dp_to_meta_root;
  scheduler->reset_all_dp_variables_prior_to_scheduling(meta, meta);
  Schedule* s = scheduler->begin_schedule_for_alternative(planned({"m", "n"}));
  scheduler->good_schedules.append(s);
  // m's node is told directly that it may start no earlier than 4, which produces the slack placed
  // before the refusal.
  node("m")->earliest_method_may_be_scheduled = 4;
  // The fuel level before the attempt, so the refused attempt can be shown to hand back what it
  // took.
  float fuel = scheduler->working_resources.get("fuel")->get_resource_status();
  scheduler->add_method_to_schedule(*s, static_cast<Method*>(task_named("m")));
  // Of m's attempt, only the slack up to its earliest start remains in the timeline.
  EXPECT_EQ(timeline_of(*s), "Slack_MyTime_0 0-4");
  EXPECT_EQ(scheduler->end_of_the_current_working_schedule, 4.0f);
  EXPECT_EQ(scheduler->working_resources.get("fuel")->get_resource_status(), fuel);
  DecisionPoint* m = node("m");
  // The refused node is locked at zero quality, cost and duration, so the recalculation of G adds
  // nothing from m.
  EXPECT_EQ(m->working_values_are_locked, 1);
  for (Distribution* d : {&m->working_quality, &m->working_cost, &m->working_duration})
    EXPECT_EQ(pairs_of(*d), "(1.00 0.00)");
  EXPECT_EQ(pairs_of(node("G")->working_cost), "(1.00 0.00)");
  EXPECT_EQ(pairs_of(node("G")->working_duration), "(1.00 0.00)");
  EXPECT_THAT(s->annotations_from_last_method_rating_run,
              HasSubstr("\tMethod m was unschedule-able because it hit add_method with zero quality.  **If"));

  // n lands after the slack at 4 and runs to 5; G's cost becomes n's 1.
  scheduler->add_method_to_schedule(*s, static_cast<Method*>(task_named("n")));
  EXPECT_EQ(timeline_of(*s), "Slack_MyTime_0 0-4, n 4-5");
  EXPECT_EQ(pairs_of(node("G")->working_cost), "(1.00 1.00)");
}

TEST_F(Placement, TheRecomputationWithRecordsLeavesWhatOneWithoutThemLeaves) {
  // A reads nothing the placement changes (its a2 reads b2, visited before it); B holds
  // the placed method; S is a sequence sum whose done child comes in time once b1 is done.
  const std::string powers = "(quality_power 0.5 1) (duration_power 0.3 1) (cost_power 0.3 1) (delay 0 1)";
  // G sums A, B and S. A takes the best of a1 and a2; the facilitation from b2 reaches a2 with the
  // powers above.
  prepare(HAS_GROUP + group("G", "A B S", "q_sum") + scheduler_test::task("A", "G", "a1 a2", "q_max") +
          method("a1", "A", 5, 2, 1) + method("a2", "A", 3, 1, 1) + scheduler_test::task("B", "G", "b1 b2", "q_sum") +
          method("b1", "B", 4, 1, 1) + method("b2", "B", 6, 2, 1) + scheduler_test::task("S", "G", "s1", "q_seq_sum") +
          method("s1", "S", 2, 1, 1, "(start_time 0) (finish_time 0.5)") +
          "(spec_facilitates (label F) (agent A) (from b2) (from_outcome o) (to a2) " + powers + ")\n");
  DecisionPoint* meta = scheduler->dp_to_meta_root;
  scheduler->reset_all_dp_variables_prior_to_scheduling(meta, meta);
  // Only b1 is placed; the state of every other node is recorded after that.
  Schedule* s = scheduler->begin_schedule_for_alternative(planned({"b1", "a1"}));
  scheduler->good_schedules.append(s);
  scheduler->add_method_to_schedule(*s, static_cast<Method*>(task_named("b1")));
  // b1 and s1 are left out of the comparison; it covers the nodes around them.
  const char* ids[] = {"G", "A", "a1", "a2", "B", "b2", "S"};
  auto state = [&]() {
    std::string out;
    for (const char* id : ids) {
      DecisionPoint* dp = node(id);
      char time[32];
      // %a prints the exact bits of the float, so both recomputations must match exactly, not just
      // round the same.
      snprintf(time, sizeof time, " %a ", dp->quality_time());
      out += std::string(id) + time + pairs_of(dp->working_quality) + pairs_of(dp->working_cost) +
             pairs_of(dp->working_duration) + "\n";
    }
    return out;
  };
  const std::string placed = state();
  // The count of combine operations is global, so a starting point is read and each pass is
  // measured as a difference.
  long start = Distribution::report_total_number_of_combine_operations();
  // Each recomputation runs under a new value of the change counter.
  scheduler->global_working_change_counter++;
  scheduler->recalculate_trees_of_task(node("b1"));
  long with_records = Distribution::report_total_number_of_combine_operations() - start;
  scheduler->global_working_change_counter++;
  // The full recomputation from G must leave the same state as the one from b1's trees.
  scheduler->calculate_working_qdc_for_task_or_method_and_all_subs(node("G"), 0);
  EXPECT_EQ(state(), placed);
  // The full recomputation is expected to take as many combine operations as the one from b1.
  EXPECT_EQ(Distribution::report_total_number_of_combine_operations() - start - with_records, with_records);
}

TEST_F(Placement, CommitmentQualityRaisesTheElementOnceAndExecutedMethodsStayPinned) {
  // C on m and K on done are both due by 12. done already ran, from 0 to 1, with quality 3.
  prepare(HAS_GROUP + group("G", "m done", "q_sum") + method("m", "G", 10, 2, 0) +
          method("done", "G", 3, 1, 0, "(start_time 0) (finish_time 1)") +
          "(spec_commitment (label C) (type deadline) (task m) (importance 1) (minimum_quality 0) "
          "(earliest_start_time -9) (deadline 12) (time_satisfied -9))\n"
          "(spec_commitment (label K) (type deadline) (task done) (importance 1) (minimum_quality 0) "
          "(earliest_start_time -9) (deadline 12) (time_satisfied -9))\n");
  // Each local commitment adds quality 5 with probability 1 when satisfied, so m's element goes
  // from 10 to 15.
  for (long i = 0; i < scheduler->all_local_commitments.length(); i++)
    scheduler->all_local_commitments.get(i)->as_local()->quality_for_commitment_satisfaction.replace_with(1.0f, 5.0f);
  // Two builds in a row: the raise must not pile up across builds, and the counts come out the
  // same each time.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Schedule* s = build({"m"});
    ASSERT_EQ(s->timeline_schedule.length(), 1);
    EXPECT_EQ(pairs_of(s->timeline_schedule.get(0L)->quality), "(1.00 15.00)");
    EXPECT_EQ(s->annotations_from_last_method_rating_run,
              "\tMethods attempted to schedule: \tm \n"
              "\tMethod m had quality increased due to commitment satisfaction.\n"
              "\t the element's q before was (1.00 10.00)\n");
    // Both commitments count as satisfied, K through the method that already ran.
    EXPECT_EQ(s->num_satisfied_local_commitments, 2);
    // The executed method's node is back at its pinned value after the next reset.
    DecisionPoint* meta = scheduler->dp_to_meta_root;
    // The reset before the next build must restore done to quality 3 at time 1.
    scheduler->reset_all_dp_variables_prior_to_scheduling(meta, meta);
    EXPECT_EQ(pairs_of(node("done")->working_quality), "(1.00 3.00)");
    EXPECT_EQ(node("done")->quality_time(), 1.0f);
  }
}

}  // namespace
