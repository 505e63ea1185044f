// Method rating: the weights, the failure codes with their notes and lasting effects, the
// orders the preference scores give, and a rating leaving the round as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scheduler/rating/method_rating_codes.h"
#include "scheduler/rating/method_rating_test_support.h"

using method_rating_test::MethodRating;
using method_rating_test::effect;
using scheduler_test::AGENT_A;
using scheduler_test::group;
using scheduler_test::method;
using scheduler_test::task;

namespace {

// Power clauses added to each facilitates effect, both in the test where n facilitates f and in
// the one where T facilitates n.
const char* const FACILITATION = "(quality_power 0.5 1) (duration_power 0 1) (cost_power 0 1)";

TEST_F(MethodRating, WeightsAndAPlainMethodRating) {
  prepare_schedule(std::string(AGENT_A) + group("G", "m", "q_sum") + method("m", "G", 10, 2, 1), {"m"});
  // The expected values are exact float results, so EXPECT_EQ is used rather than a tolerance.
  EXPECT_EQ(scheduler->scale_local_method_rating(1.0f, 2.9f), 190.0000153f);
  EXPECT_EQ(scheduler->scale_local_method_rating(0.5f, 4.0f), 5000.0f);
  EXPECT_EQ(scheduler->scale_local_method_rating(1.0f, 1.0f), 10.0f);
  EXPECT_EQ(rate("m"), 100000.0f);
  // m's quality of 10 is half of this 20, and the rating rises from 100000 by that 0.5.
  scheduler->highest_possible_quality_in_list_of_candidate_tasks = 20.0f;
  EXPECT_EQ(rate("m"), 100000.5f);
  // A passing rating writes no note.
  EXPECT_EQ(schedule->annotations_from_last_method_rating_run, "");
}

TEST_F(MethodRating, EachFailureCodeAtItsBoundaryWithItsNoteAndLastingEffect) {
  // Each case names a failure code at its boundary, or the passing value just across it;
  // next_start is used both as the time to schedule for and as the end of the working schedule.
  struct Case {
    const char* name;
    std::string text;
    float next_start;
    float rating;
    float earliest;  // left on the node; -99 when not checked
  };
  std::string base = std::string(AGENT_A) + group("G", "src m", "q_sum");
  std::string src = method("src", "G", 5, 1, 0);
  // The fuel holds 2, but m consumes 4. That is why the "out of fuel" case fails.
  std::string fuel = "(spec_consumable_resource (label fuel) (agent A) (state 2) (depleted_at 0))\n"
                     "(spec_uses (label U) (agent A) (from m) (to fuel) (consumes 4 1))\n"
                     "(spec_limits (label L) (agent A) (from fuel) (to m) (quality_power 1 1) (duration_power 0 1)"
                     " (cost_power 0 1) (resource_model duration_independent))\n";
  // Boundary pairs: src is placed at 2 and its enablement has a delay of 3, so it strikes at 5.
  // Rating at 4.9 fails, and rating at 5 passes. Earliest start 4 fails at 3.5 and passes at 4. A
  // 0.76 chance of finishing after deadline 3 fails, while 0.75 passes.
  Case cases[] = {
      {"zero quality", base + src + method("m", "G", 0, 1, 0), 0, FAILED_DUE_TO_ZERO_INITIAL_QUALITY, -99},
      {"enabler without quality", base + src + method("m", "G", 4, 1, 0) + effect("enables", "src", "m"), 0,
       FAILED_ENFORCE_ENABLES_DUE_TO_QUALITY, UNSET_TIME},
      {"enabler striking after next start", base + src + method("m", "G", 4, 1, 0) + effect("enables", "src", "m", "3 1"),
       4.9f, FAILED_ENFORCE_ENABLES_DUE_TO_DELAY, 5},
      {"enabler striking at next start", base + src + method("m", "G", 4, 1, 0) + effect("enables", "src", "m", "3 1"), 5,
       100000, 0},
      {"deadline missed with probability 0.76",
       base + src + "(spec_method (label m) (agent A) (supertasks G) (deadline 3) (outcomes " +
           scheduler_test::outcome("4 1", "1 0.24 5 0.76", "0 1") + "))\n",
       0, FAILED_ENFORCE_HARD_DEADLINES, -99},
      // Passes, finishing (at 4 expected) in the last quarter before its deadline.
      {"deadline missed with probability 0.75",
       base + src + "(spec_method (label m) (agent A) (supertasks G) (deadline 3) (outcomes " +
           scheduler_test::outcome("4 1", "1 0.25 5 0.75", "0 1") + "))\n",
       0, 110000, -99},
      {"too early", base + src + method("m", "G", 4, 1, 0, "(earliest_start_time 4)"), 3.5f,
       FAILED_ENFORCE_EARLIEST_START_TIME, 4},
      {"at the earliest start", base + src + method("m", "G", 4, 1, 0, "(earliest_start_time 4)"), 4, 100000, 4},
      {"out of fuel", base + src + method("m", "G", 4, 1, 0) + fuel, 0, FAILED_DUE_TO_LACK_OF_RESOURCES, -99},
      {"later in a sequence", std::string(AGENT_A) + group("G", "S", "q_sum") + task("S", "G", "src m", "q_seq") +
           method("src", "S", 5, 1, 0) + method("m", "S", 4, 1, 0), 0,
       FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare_schedule(c.text, {"src", "m"});
    // Only the striking cases place src, so its enablement has a time to count from. The unplaced
    // enabler case leaves src without quality.
    if (std::string(c.name).find("striking") != std::string::npos) place("src", 2);
    schedule->start_time_to_schedule_for = c.next_start;
    // Both values are set so that m is rated as starting at this case's next start.
    scheduler->end_of_the_current_working_schedule = c.next_start;
    EXPECT_EQ(rate("m"), c.rating);
    // A failing code is negative and is named in a one-line note, while a passing rating leaves
    // the notes empty.
    const char* label = method_rating_label(c.rating);
    EXPECT_EQ(schedule->annotations_from_last_method_rating_run,
              c.rating < 0 ? std::string("\tMethod m was unschedule-able because ") + label + ".\n" : "");
    if (c.earliest != -99) {
      EXPECT_EQ(node("m")->earliest_method_may_be_scheduled, c.earliest);
    }
    // The enabler is marked as one even when m's rating fails.
    if (std::string(c.name).find("enabler") != std::string::npos) {
      EXPECT_EQ(node("src")->is_enabler_in_current_schedule, 1);
    }
    // Rating never consumes fuel, whether m fails or passes. Cases without a resource compare 2
    // with 2.
    EXPECT_EQ(scheduler->working_resources.length() ? scheduler->working_resources.get(0L)->state : 2.0f, 2.0f);
    // Each case gets a fresh fixture, so no node state or note carries over into the next case.
    TearDown();
    SetUp();
  }
}

// d1 strikes at 2, before the next start of 3. d2 strikes at 3 through its delay of 1. The two
// cases differ only in d2's chance of quality: 0.25 fails and 0.2 passes.
TEST_F(MethodRating, DisablersThatHaveStruckLockTheMethodFromThreeQuarters) {
  struct Case {
    float first, second, rating;
  };
  for (Case c : {Case{0.5f, 0.25f, FAILED_ENFORCE_DISABLES}, Case{0.5f, 0.2f, 100000}}) {
    prepare_schedule(std::string(AGENT_A) + group("G", "d1 d2 m", "q_sum") + method("d1", "G", 5, 1, 0) +
                         method("d2", "G", 5, 1, 0) + method("m", "G", 4, 1, 0) + effect("disables", "d1", "m") +
                         effect("disables", "d2", "m", "1 1"),
                     {"m"});
    schedule->start_time_to_schedule_for = 3;
    for (auto [id, p] : {std::pair{"d1", c.first}, std::pair{"d2", c.second}}) {
      node(id)->working_quality.delete_all();
      // Each disabler gets quality 0 with chance 1 - p and quality 5 with chance p.
      node(id)->working_quality.append(1 - p, 0);
      node(id)->working_quality.append(p, 5);
      node(id)->take_working_quality_as_base();
      node(id)->set_quality_time(2);  // d2 strikes exactly at next start
    }
    EXPECT_EQ(rate("m"), c.rating);
    // Only a failing rating leaves m's working values locked.
    EXPECT_EQ(node("m")->working_values_are_locked, c.rating < 0 ? 1 : 0);
    TearDown();
    SetUp();
  }
}

TEST_F(MethodRating, ScoresOrderTheCandidates) {
  // One pending disabler of m among one planned method; n facilitates f.
  prepare_schedule(std::string(AGENT_A) + group("G", "d m n f", "q_sum") + method("d", "G", 5, 1, 0) +
                       method("m", "G", 4, 1, 0) + method("n", "G", 4, 1, 0) + method("f", "G", 4, 1, 0) +
                       effect("disables", "d", "m") + effect("facilitates", "n", "f", "0 1", FACILITATION),
                   {"m"});
  // For the planned m, with d still pending, the score rises from 0 to 1000.
  EXPECT_EQ(scheduler->prefer_disablees(*schedule, method_named("m"), node("m"), 0), 1000.0f);
  // Planning f gives n a planned facilitatee to be preferred for.
  alt->method_list.append(method_named("f"));
  // n facilitates planned f (n = 2: 2 / 3 of 100); f waits for its facilitator.
  EXPECT_FLOAT_EQ(scheduler->prefer_facilitators(*schedule, method_named("n"), node("n"), 0), 66.66667f);
  EXPECT_EQ(scheduler->delay_facilitatees(*schedule, method_named("f"), node("f"), 160), 160.0f);
  // Once n, f's facilitator, is planned too, f's score of 60 drops to 0.
  alt->method_list.append(method_named("n"));
  EXPECT_EQ(scheduler->delay_facilitatees(*schedule, method_named("f"), node("f"), 60), 0.0f);
  // The facilitator is rated above the method it facilitates.
  EXPECT_GT(rate("n"), rate("f"));
  // Rating n gives back any quality time it lent n.
  EXPECT_EQ(node("n")->quality_time(), UNSET_TIME);

  Method* m = method_named("m");
  // With both preferences set and strong, the two scores cancel, and 500 passes through unchanged.
  m->perform_earlier_if_possible = m->perform_later_if_possible = m->preference_is_strong = 1;
  EXPECT_EQ(scheduler->prefer_later_if_desired(*schedule, m, node("m"),
                                               scheduler->prefer_earlier_if_desired(*schedule, m, node("m"), 500)),
            500.0f);
  // A method starting at 9 finishes at 10. The nearer deadline of 12 lifts 100000 to 110000, and
  // the far deadline of 100 lifts it only to 105000.
  for (auto [deadline, expected] : {std::pair{100.0f, 105000.0f}, std::pair{12.0f, 110000.0f}}) {
    m->deadline = deadline;
    schedule->start_time_to_schedule_for = 9;  // finishing at 10
    EXPECT_EQ(scheduler->prefer_earlier_deadlines(*schedule, m, node("m"), 100000), expected);
  }
}

TEST_F(MethodRating, TheCommitmentScoreWeighsEachKindOfChange) {
  struct Case {
    const char* importance;
    const char* type;
    const char* deadline;
    float expected;
  };
  // Existing satisfied, existing violated (floored), what-if satisfied, what-if violated.
  Case cases[] = {
      {"0", "do", "-9", 2000.0f},
      {"0", "deadline", "1", 0.0f},
      {"-1", "do", "-9", 1100.0f},
      {"-1", "deadline", "1", 809.99998f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.importance) + c.type);
    prepare_schedule(std::string(AGENT_A) + group("G", "m", "q_sum") + method("m", "G", 4, 2, 0) +
                         "(spec_commitment (label c) (type " + c.type + ") (task m) (importance " + c.importance +
                         ") (minimum_quality 1) (earliest_start_time -9) (deadline " + c.deadline +
                         ") (time_satisfied -9))\n",
                     {"m"});
    // The existing violated case starts from 9000 and still ends at 0. The others start from 1000:
    // plus 1000 when satisfied, plus 100 for a what-if that is satisfied, and down to about 810
    // for a what-if that is violated.
    float r = scheduler->prefer_satisfying_and_avoid_violating_commitments(*schedule, method_named("m"), node("m"),
                                                                           c.expected == 0.0f ? 9000.0f : 1000.0f);
    EXPECT_FLOAT_EQ(r, c.expected);
    TearDown();
    SetUp();
  }
}

TEST_F(MethodRating, TheQualityGainIsReadAtTheMetaNode) {
  prepare_schedule(std::string(AGENT_A) + group("G", "m n", "q_sum") + method("m", "G", 10, 2, 0) +
                       method("n", "G", 5, 1, 0),
                   {"m", "n"});
  DecisionPoint* meta = scheduler->dp_to_meta_root;
  // The score prints the method it rates, and each call checks that m is named.
  auto rating_with_m = [&](float rating) {
    testing::internal::CaptureStdout();
    float r = scheduler->prefer_increased_quality(*schedule, method_named("m"), node("m"), rating);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Method is m\n"), std::string::npos);
    return r;
  };
  // Nothing yet: any quality is a gain of 1.0.
  EXPECT_EQ(rating_with_m(1.0f), 2.0f);
  EXPECT_EQ(meta->working_quality.get_expected_value(), 0.0f);
  // n placed, as the builder does, recomputing its task group only: 5 to 15 is a gain of 2.
  schedule->cost.replace_with(1.0f, 0.0f);
  // Placing n brings the meta node's expected quality to 5 before m is scored again.
  scheduler->add_method_to_schedule(*schedule, method_named("n"));
  EXPECT_EQ(rating_with_m(0.0f), 3.0f);
  EXPECT_EQ(meta->working_quality.get_expected_value(), 5.0f);
}

TEST_F(MethodRating, ARatingLeavesTheRoundAsItFoundItButForItsLastingEffects) {
  // m, under T, gives T quality; T facilitates planned n; m uses fuel and satisfies a commitment.
  prepare_schedule(std::string(AGENT_A) + group("G", "T n", "q_sum") + task("T", "G", "m", "q_max") +
                       method("m", "T", 4, 2, 1) + method("n", "G", 4, 1, 0) +
                       effect("facilitates", "T", "n", "0 1", FACILITATION) +
                       "(spec_consumable_resource (label fuel) (agent A) (state 10) (depleted_at 0))\n"
                       "(spec_uses (label U) (agent A) (from m) (to fuel) (consumes 4 1))\n"
                       "(spec_commitment (label c) (type do) (task m) (importance 0) (minimum_quality 1)"
                       " (earliest_start_time -9) (deadline -9) (time_satisfied -9))\n",
                   {"m", "n"});
  // These are all the nodes the rating can touch, from the meta root down to the planned n.
  std::vector<DecisionPoint*> nodes{scheduler->dp_to_meta_root, node("G"), node("T"), node("m"), node("n")};
  // The snapshot holds the global change counter, every working distribution and quality time of
  // these nodes, and the fuel state. Any value a rating left changed shows up as a difference.
  auto snapshot = [&] {
    std::string s = std::to_string(scheduler->global_working_change_counter);
    for (DecisionPoint* dp : nodes) {
      for (Distribution* d : {&dp->working_quality, &dp->working_duration, &dp->working_cost}) d->print_to_string(s);
      s += std::to_string(dp->quality_time());
    }
    return s + std::to_string(scheduler->working_resources.get("fuel")->state);
  };
  std::string before = snapshot();
  // The score alone lends T a quality time and gives it back (its resource use is the
  // rating's to undo).
  EXPECT_GT(scheduler->prefer_facilitators(*schedule, method_named("m"), node("m"), 0), 0.0f);
  EXPECT_EQ(node("T")->quality_time(), UNSET_TIME);
  // The fuel is set back to 10 by hand, because the score alone does not restore it and the full
  // rating below must start from the same state.
  scheduler->working_resources.get("fuel")->state = 10;
  EXPECT_GT(rate("m"), 100000.0f);
  // A full rating, with its resource check, facilitation score and commitment score, leaves the
  // counter, the distributions, the times and the fuel exactly as they were.
  EXPECT_EQ(snapshot(), before);
  // The earliest time m may be scheduled is 0 after the rating.
  EXPECT_EQ(node("m")->earliest_method_may_be_scheduled, 0.0f);
}

TEST_F(MethodRating, TheResourceTestOfAMethodAloneCountsAndLeavesWhatTheLoanWould) {
  // m and z read nothing but their own values; z promises nothing itself, but another agent
  // promised quality for it; u uses fuel.
  prepare_schedule(std::string(AGENT_A) + group("G", "m z u", "q_sum") + method("m", "G", 10, 2, 1) +
                       method("z", "G", 0, 2, 1) + method("u", "G", 3, 1, 0) +
                       "(spec_consumable_resource (label fuel) (agent A) (state 10) (depleted_at 0))\n"
                       "(spec_uses (label U) (agent A) (from u) (to fuel) (consumes 4 1))\n",
                   {"m", "z", "u"});
  // z gets a quality of 5 from outside. The counter is then bumped and the whole tree recomputed,
  // so that every node is current at the counter read next.
  node("z")->communicated_quality.replace_with(1.0f, 5.0f);
  scheduler->global_working_change_counter++;
  scheduler->calculate_working_qdc_for_task_or_method_and_all_subs(scheduler->dp_to_meta_root, 0);
  const int counter = scheduler->global_working_change_counter;
  struct Case {
    const char* id;
    // A nonzero stamp is written into the node's change counter before the check.
    int stamp;  // 0: as the round left it
    int locked;
    float rating;
    long combines;
    bool resources_alone;
  };
  const float lacking = FAILED_DUE_TO_LACK_OF_RESOURCES;
  // m and z, which use nothing, pass with 2 combines and leave the resources alone. z fails
  // instead when it is already stamped at the next generation, taking 1 combine, or when it is
  // locked, taking none. u uses fuel, so it passes but does touch the resources.
  const Case cases[] = {
      {"m", 0, 0, 7.0f, 2, true},
      {"z", 0, 0, 7.0f, 2, true},
      // Already current at the loan's generation: the lent outcome is read unrecomputed.
      {"z", counter + 1, 0, lacking, 1, true},
      {"z", 0, 1, lacking, 0, true},
      {"u", 0, 0, 7.0f, 2, false},
  };
  for (const Case& c : cases) {
    DecisionPoint* dp = node(c.id);
    if (c.stamp != 0) dp->working_change_counter = c.stamp;
    dp->working_values_are_locked = c.locked;
    std::string held;
    for (Distribution* d : {&dp->working_quality, &dp->working_duration, &dp->working_cost, &dp->base_quality})
      d->print_to_string(held);
    // The flag is cleared before each check, so it reports only that check.
    scheduler->rating_step_left_resources = false;
    const long before = Distribution::report_total_number_of_combine_operations();
    EXPECT_EQ(scheduler->check_for_hard_resource_disablement(*schedule, method_named(c.id), dp, 7.0f), c.rating)
        << c.id << c.stamp << c.locked;
    EXPECT_EQ(Distribution::report_total_number_of_combine_operations() - before, c.combines) << c.id;
    EXPECT_EQ(scheduler->rating_step_left_resources, c.resources_alone) << c.id;
    // The check never leaves the global counter moved.
    EXPECT_EQ(scheduler->global_working_change_counter, counter);
    std::string after;
    for (Distribution* d : {&dp->working_quality, &dp->working_duration, &dp->working_cost, &dp->base_quality})
      d->print_to_string(after);
    // The node's working and base values are printed again and must match those printed before the
    // check.
    EXPECT_EQ(after, held) << c.id;
    if (!c.locked) {
      // An unlocked node ends at the round's counter again, even when it was stamped one ahead.
      EXPECT_EQ(dp->working_change_counter, counter) << c.id;
    }
    // The lock and the fuel are reset so that the next case starts from the round's state.
    dp->working_values_are_locked = 0;
    scheduler->working_resources.get("fuel")->state = 10;
  }
}

}  // namespace
