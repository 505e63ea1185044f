/*
 * Tests non-local effects (NLEs) between tasks. They cover ids and kinds at construction, deep
 * duplication, switching between uncertainty and expected-value powers, and the pair rules that
 * combine a power distribution with a quality, cost or duration distribution. They also cover both
 * apply paths, bounded facilitates bounds, outcome weighting and repair, printing, and NLEList
 * selection. Index 1 is the potential path: raw powers, no source or time check. Index 0 is the
 * working path: gated by the source decision point's quality time plus delay, and scaled by the
 * source's working quality. apply_nle_to changes the bundle in place, so each check first resets
 * it with certain_bundle(quality, cost, duration).
 */
#include "model/nle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/effect_test_support.h"
#include "model/outcome.h"
#include "model/task.h"
#include "scheduler/tree/decision_point.h"

using namespace effect_test;

namespace {

// Fills the uncertainty distributions that the uncertainty mode reads directly. An empty Pairs
// leaves that power empty, which the pair rules treat as no effect.
void set_powers(NLE& e, const Pairs& q, const Pairs& c, const Pairs& d) {
  fill(e.quality_power_uncertainty, q);
  fill(e.cost_power_uncertainty, c);
  fill(e.duration_power_uncertainty, d);
}

// Each power is a certain 0.5. Under facilitates on the potential path this turns quality 10 into
// 15, and halves cost 4 and duration 8, as the potential-path test shows.
void half_powers(NLE& e) { set_powers(e, {{1.0f, 0.5f}}, {{1.0f, 0.5f}}, {{1.0f, 0.5f}}); }

// A source method mirrored by a decision point that got quality at 10, and a target.
class NLEWorkingPath : public ::testing::Test {
 protected:
  // The source's decision point gets quality at time 10. The working path compares the caller's
  // time against this value plus any propagation delay.
  void SetUp() override {
    source->id = "source";
    target->id = "target";
    // Without this link the source has no decision point, and the working path gives no
    // facilitates effect, as NoDecisionPointOrEmptySourceQualityIsNoEffect shows.
    source->set_dp_of_task(&source_dp);
    source_dp.set_quality_time(10.0f);
  }
  void TearDown() override {
    delete source;
    delete target;
  }
  void link(NLE& e) {
    e.from = source;
    e.to = target;
  }

  Method* source = new Method;
  Method* target = new Method;
  DecisionPoint source_dp;
  // Reused by each test in the fixture and reset with certain_bundle before each application.
  DistributionBundle b;
};

}  // namespace

TEST(NLEConstruction, IdsTypesAndDuplicates) {
  // Resetting the counter makes each kind's first id end in _0, whatever earlier tests created.
  reset_nle_creation_counter();
  UnBoundedFacilitates f;
  UnBoundedHinders h;
  BoundedFacilitates bf;
  Enables en;
  Disables dis;
  EXPECT_EQ(f.nle_id, "facilitates_0");
  EXPECT_EQ(h.nle_id, "hinders_0");
  EXPECT_EQ(bf.nle_id, "bounded_facilitates_0");
  EXPECT_EQ(en.nle_id, "enables_0");
  EXPECT_EQ(dis.nle_id, "disables_0");
  EXPECT_STREQ(f.type_to_string(), "facilitates");
  EXPECT_STREQ(h.type_to_string(), "hinders");
  EXPECT_STREQ(bf.type_to_string(), "bounded_facilitates");
  EXPECT_STREQ(dis.type_to_string(), "disables");
  expect_pairs(en.cost_power_expected_value, {{1.0f, 1.0f}});

  // A copy keeps its kind, mode and bounds, and owns its own powers.
  bf.nle_id = "boost";
  half_powers(bf);
  bf.quality_upper_bounds = 40.0f;
  bf.switch_to_mode(SCHEDULE_USING_EXPECTED_VALUE_ONLY);
  // A duplicate appends _0 to the current id, so "boost" gives "boost_0" and "hinders_0" gives
  // "hinders_0_0".
  NLE* copy = bf.duplicate();
  ASSERT_NE(dynamic_cast<BoundedFacilitates*>(copy), nullptr);
  EXPECT_EQ(copy->nle_id, "boost_0");
  // In expected-value mode the copy's quality_power points at the copy's own expected-value
  // distribution, not at the original's.
  EXPECT_EQ(copy->quality_power, &copy->quality_power_expected_value);
  EXPECT_EQ(static_cast<BoundedFacilitates*>(copy)->quality_upper_bounds, 40.0f);
  // Changing the original after copying leaves the copy's 0.5, so the powers were copied rather
  // than shared.
  bf.quality_power_uncertainty.data[0].value = 9.0f;
  EXPECT_EQ(copy->quality_power_uncertainty.data[0].value, 0.5f);
  NLE* hinders_copy = h.duplicate();
  EXPECT_NE(dynamic_cast<UnBoundedHinders*>(hinders_copy), nullptr);
  EXPECT_EQ(hinders_copy->nle_id, "hinders_0_0");
  delete copy;
  delete hinders_copy;
}

TEST(NLEMode, ExpectedValueCopiesAreRebuiltOnEachSwitch) {
  UnBoundedFacilitates f;
  set_powers(f, {{0.5f, 0.2f}, {0.5f, 0.6f}}, {{1.0f, 0.5f}}, {});
  // The two halves 0.2 and 0.6 collapse to one certain pair with the mean 0.4.
  f.switch_to_mode(SCHEDULE_USING_EXPECTED_VALUE_ONLY);
  expect_pairs(*f.quality_power, {{1.0f, 0.4f}});
  EXPECT_EQ(f.duration_power->length(), 0);  // empty stays empty, not the statistic of nothing
  fill(f.quality_power_uncertainty, {{1.0f, 0.8f}});
  // Switching again recomputes from the new uncertainty value 0.8, so the expected-value copy is
  // not kept from the first switch.
  f.switch_to_mode(SCHEDULE_USING_EXPECTED_VALUE_ONLY);
  expect_pairs(*f.quality_power, {{1.0f, 0.8f}});
  f.switch_to_mode(SCHEDULE_USING_UNCERTAINTY);
  EXPECT_EQ(f.quality_power, &f.quality_power_uncertainty);
}

TEST(NLEPairRules, EachRuleOnWorkedValues) {
  Distribution w, x, y;
  fill(w, {{0.5f, 0.5f}, {0.5f, 1.0f}});
  fill(x, {{1.0f, 10.0f}});
  // Positive rule on these values: 10 × (1 + 0.5) = 15 and 10 × (1 + 1) = 20.
  apply_positive_rule(w, x, y);
  expect_pairs(y, {{0.5f, 15.0f}, {0.5f, 20.0f}});
  // Product rule: 10 × 0.5 = 5 and 10 × 1 = 10.
  apply_product_rule(w, x, y);
  expect_pairs(y, {{0.5f, 5.0f}, {0.5f, 10.0f}});
  fill(x, {{0.5f, 10.0f}, {0.5f, 30.0f}});
  fill(w, {{1.0f, 0.5f}});
  // Bounded positive rule with bound 20: 10 moves halfway up to 15, and 30, already above the
  // bound, becomes 20.
  apply_bounded_positive_rule(w, x, y, 20.0f);
  expect_pairs(y, {{0.5f, 15.0f}, {0.5f, 20.0f}});
  // Bounded negative rule with bound 20: 30 moves halfway down to 25, and 10, already below the
  // bound, becomes 20.
  apply_bounded_negative_rule(w, x, y, 20.0f);
  expect_pairs(y, {{0.5f, 20.0f}, {0.5f, 25.0f}});
  // Results never go below 0: a power above 1, or a negative one.
  fill(w, {{1.0f, 1.5f}});
  // Negative rule with power 1.5: 10 × (1 − 1.5) and 30 × (1 − 1.5) both clamp to 0, checked as
  // one certain pair.
  apply_negative_rule(w, x, y);
  expect_pairs(y, {{1.0f, 0.0f}});
  fill(w, {{1.0f, -2.0f}});
  // Positive rule with power −2: 10 × (1 − 2) = −10, clamped to 0.
  apply_positive_rule(w, x, y);
  expect_pairs(y, {{1.0f, 0.0f}});
  // An empty power is no effect.
  w.delete_all();
  // With an empty power, y ends up equal to x.
  apply_positive_rule(w, x, y);
  expect_pairs(y, {{0.5f, 10.0f}, {0.5f, 30.0f}});
}

TEST(NLEPotentialPath, RawPowersAndWhichKindsAct) {
  UnBoundedFacilitates f;
  half_powers(f);
  DistributionBundle b;
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // Potential path: facilitates scales quality up by the power and cost and duration down by it,
  // with no time or source check, so UNSET_TIME is enough.
  f.apply_nle_to(b, 1, SCHEDULE_USING_UNCERTAINTY, UNSET_TIME);
  expect_pairs(b.quality, {{1.0f, 15.0f}});
  expect_pairs(b.cost, {{1.0f, 2.0f}});
  expect_pairs(b.duration, {{1.0f, 4.0f}});
  // Expected-value mode: the power {0.2, 0.6} acts as 0.4.
  set_powers(f, {{0.5f, 0.2f}, {0.5f, 0.6f}}, {}, {});
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // 10 × (1 + 0.4) = 14, using the mean of the power rather than its two values.
  f.apply_nle_to(b, 1, SCHEDULE_USING_EXPECTED_VALUE_ONLY, UNSET_TIME);
  expect_pairs(b.quality, {{1.0f, 14.0f}});
  // A hinders or a disables never acts on potentials; an enables multiplies by 1.
  UnBoundedHinders h;
  half_powers(h);
  Disables dis;
  Enables en;
  // These three calls leave quality at 14 and cost at 4, so none of them changes the bundle on
  // this path.
  h.apply_nle_to(b, 1, SCHEDULE_USING_UNCERTAINTY, UNSET_TIME);
  dis.apply_nle_to(b, 1, SCHEDULE_USING_UNCERTAINTY, UNSET_TIME);
  en.apply_nle_to(b, 1, SCHEDULE_USING_UNCERTAINTY, UNSET_TIME);
  expect_pairs(b.quality, {{1.0f, 14.0f}});
  expect_pairs(b.cost, {{1.0f, 4.0f}});
}

TEST_F(NLEWorkingPath, FacilitatesScalesByTheDegreeOfSourceQuality) {
  UnBoundedFacilitates f;
  link(f);
  half_powers(f);
  fill(source_dp.working_quality, {{0.5f, 10.0f}, {0.5f, 20.0f}});
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // Source qualities 10 and 20 against a best of 20 give degrees 0.5 and 1. The powers become 0.25
  // and 0.5, so quality is 12.5 and 15 and cost is 3 and 2.
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 12.0f);
  expect_pairs(b.quality, {{0.5f, 12.5f}, {0.5f, 15.0f}});
  expect_pairs(b.cost, {{0.5f, 2.0f}, {0.5f, 3.0f}});

  // The zero-quality half of the source counts in both steps.
  fill(source_dp.working_quality, {{0.5f, 0.0f}, {0.5f, 20.0f}});
  DistributionBundle powers;
  Distribution q(source_dp.working_quality);
  // Trace: step one turns the source's 0.5 chance of zero quality into power 0 with 0.5, and power
  // 0.5 with 0.5.
  f.consider_uncertainty_of_quality_in_from_task_in_nle_effect(powers, q);
  // Step two scales each power by the source quality over its best: 0.5 × 0/20 adds another 0.25
  // at 0, and 0.5 × 20/20 keeps 0.5 with 0.25.
  f.consider_degree_of_effects_by_examining_quality_of_from_task_in_nle(powers, q);
  powers.quality.sort_and_combine();
  expect_pairs(powers.quality, {{0.75f, 0.0f}, {0.25f, 0.5f}});
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 12.0f);
  expect_pairs(b.quality, {{0.75f, 10.0f}, {0.25f, 15.0f}});

  // A source whose best quality is 0 keeps the step-1 powers, all 0 here.
  fill(source_dp.working_quality, {{1.0f, 0.0f}});
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 12.0f);
  expect_pairs(b.quality, {{1.0f, 10.0f}});
}

TEST_F(NLEWorkingPath, DelayTestDecidesWhetherTheEffectActs) {
  UnBoundedFacilitates f;
  link(f);
  set_powers(f, {{1.0f, 1.0f}}, {}, {});
  fill(f.propagation_delay, {{0.5f, 1.0f}, {0.5f, 3.0f}});
  fill(source_dp.working_quality, {{1.0f, 5.0f}});
  // The propagation delay {1, 3} counts as its mean 2 here, so the effect acts from time 12.
  EXPECT_EQ(f.nle_delay_is_ok(12.0f), 1);  // 10 + 2 <= 12
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // At 11.9 the delay test fails and the bundle is unchanged. At 12 a power of 1 with degree 5/5
  // doubles quality to 20.
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 11.9f);
  expect_pairs(b.quality, {{1.0f, 10.0f}});
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 12.0f);
  expect_pairs(b.quality, {{1.0f, 20.0f}});
  // No delay given: it acts from the time the source has quality, not before.
  f.propagation_delay.delete_all();
  EXPECT_EQ(f.nle_delay_is_ok(10.0f), 1);
  EXPECT_EQ(f.nle_delay_is_ok(9.5f), 0);

  // The source has no quality yet: only an enables acts, and zeroes the quality.
  source_dp.set_quality_time(UNSET_TIME);
  UnBoundedHinders h;
  link(h);
  half_powers(h);
  Disables dis;
  link(dis);
  Enables en;
  link(en);
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  h.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  dis.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  expect_pairs(b.quality, {{1.0f, 10.0f}});
  // Enables sets the target's quality to 0 and leaves duration at 8.
  en.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  expect_pairs(b.quality, {{1.0f, 0.0f}});
  expect_pairs(b.duration, {{1.0f, 8.0f}});
}

TEST_F(NLEWorkingPath, HindersEnablesAndDisables) {
  UnBoundedHinders h;
  link(h);
  set_powers(h, {{1.0f, 0.5f}}, {{1.0f, 0.5f}}, {{1.0f, 1.0f}});
  fill(source_dp.working_quality, {{1.0f, 5.0f}});
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // Hinders reverses the facilitates directions: quality 10 × 0.5 = 5, cost 4 × 1.5 = 6, duration
  // 8 × (1 + 1) = 16.
  h.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 10.0f);
  expect_pairs(b.quality, {{1.0f, 5.0f}});
  expect_pairs(b.cost, {{1.0f, 6.0f}});
  expect_pairs(b.duration, {{1.0f, 16.0f}});
  // A hinders of power 1.5 leaves quality 0, not -5.
  set_powers(h, {{1.0f, 1.5f}}, {{1.0f, 1.5f}}, {{1.0f, 1.5f}});
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // Quality 10 × (1 − 1.5) clamps to 0, while cost grows to 4 × 2.5 = 10.
  h.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 10.0f);
  expect_pairs(b.quality, {{1.0f, 0.0f}});
  expect_pairs(b.cost, {{1.0f, 10.0f}});

  // The source has quality with 0.75: enabled with 0.75, disabled with 0.75.
  fill(source_dp.working_quality, {{0.25f, 0.0f}, {0.75f, 5.0f}});
  Enables en;
  link(en);
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // Enables zeroes the target where the source has zero quality (0.25) and keeps 10 otherwise.
  en.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 10.0f);
  expect_pairs(b.quality, {{0.25f, 0.0f}, {0.75f, 10.0f}});
  Disables dis;
  link(dis);
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // Disables is the mirror case: the target is zeroed where the source has quality (0.75), and
  // cost is untouched.
  dis.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 10.0f);
  expect_pairs(b.quality, {{0.75f, 0.0f}, {0.25f, 10.0f}});
  expect_pairs(b.cost, {{1.0f, 4.0f}});
}

TEST_F(NLEWorkingPath, BoundedFacilitatesTakesBoundsOnceFromTheTargetNode) {
  DecisionPoint target_dp;
  Outcome combined;
  certain_bundle(b, 20.0f, 8.0f, 6.0f);
  combined.quality.duplicate(b.quality);
  combined.cost.duplicate(b.cost);
  combined.duration.duplicate(b.duration);
  target_dp.combined_outcomes = &combined;
  target->set_dp_of_task(&target_dp);

  BoundedFacilitates bf;
  link(bf);
  half_powers(bf);
  // These must be set before the first application, because the bounds are computed then: 20 × 1.5
  // = 30, 8 / 2 = 4 and 6 / 3 = 2.
  bf.quality_multiplier_that_determines_bounds = 1.5f;
  bf.cost_divisor_that_determines_bounds = 2.0f;
  bf.duration_divisor_that_determines_bounds = 3.0f;
  certain_bundle(b, 10.0f, 8.0f, 1.0f);
  // Quality 10 moves halfway up to 30, cost 8 moves halfway down to 4, and duration 1 is below 2,
  // so it becomes 2.
  bf.apply_nle_to(b, 1, SCHEDULE_USING_UNCERTAINTY, UNSET_TIME);
  EXPECT_FLOAT_EQ(bf.quality_upper_bounds, 30.0f);
  EXPECT_FLOAT_EQ(bf.cost_lower_bounds, 4.0f);
  EXPECT_FLOAT_EQ(bf.duration_lower_bounds, 2.0f);
  expect_pairs(b.quality, {{1.0f, 20.0f}});   // halfway up to 30
  expect_pairs(b.cost, {{1.0f, 6.0f}});       // halfway down to 4
  expect_pairs(b.duration, {{1.0f, 2.0f}});   // already below: the bound
  // The bounds stay; a value above the upper bound yields the bound.
  fill(combined.quality, {{1.0f, 100.0f}});
  certain_bundle(b, 40.0f, 8.0f, 8.0f);
  // The combined quality is now 100, but the bound stays 30 and the input 40 is clipped to it.
  bf.apply_nle_to(b, 1, SCHEDULE_USING_UNCERTAINTY, UNSET_TIME);
  expect_pairs(b.quality, {{1.0f, 30.0f}});

  // Working path: the powers conditioned on the source quality {10, 20} are {0.25, 0.5}.
  fill(source_dp.working_quality, {{0.5f, 10.0f}, {0.5f, 20.0f}});
  certain_bundle(b, 10.0f, 8.0f, 8.0f);
  bf.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 9.0f);  // before the source has quality
  expect_pairs(b.quality, {{1.0f, 10.0f}});
  bf.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 10.0f);
  // With degree powers 0.25 and 0.5: quality 10 + 0.25 × 20 = 15 and 10 + 0.5 × 20 = 20, and cost
  // 8 − 0.25 × 4 = 7 and 8 − 0.5 × 4 = 6.
  expect_pairs(b.quality, {{0.5f, 15.0f}, {0.5f, 20.0f}});
  expect_pairs(b.cost, {{0.5f, 6.0f}, {0.5f, 7.0f}});
}

TEST_F(NLEWorkingPath, NoDecisionPointOrEmptySourceQualityIsNoEffect) {
  // Emptying the source's attributes removes the decision point link made in SetUp.
  source->attributes.delete_list(0);  // the source is outside the scheduled tree
  UnBoundedFacilitates f;
  link(f);
  half_powers(f);
  Enables en;
  link(en);
  BoundedFacilitates bf;  // its target has no decision point either
  link(bf);
  half_powers(bf);
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  bf.apply_nle_to(b, 1, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  expect_pairs(b.quality, {{1.0f, 10.0f}});
  // With no target decision point the bounds are never taken, and this flag stays 0.
  EXPECT_EQ(bf.have_received_initial_distributions, 0);
  // Enables still zeroes the target quality without a source decision point.
  en.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  expect_pairs(b.quality, {{1.0f, 0.0f}});

  // In time, but the source's working quality is empty: the target keeps its quality.
  source->set_dp_of_task(&source_dp);
  source_dp.working_quality.delete_all();
  certain_bundle(b, 10.0f, 4.0f, 8.0f);
  // The delay test passes at time 100, but an empty working quality leaves quality and cost
  // unchanged.
  f.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  expect_pairs(b.quality, {{1.0f, 10.0f}});
  expect_pairs(b.cost, {{1.0f, 4.0f}});
  en.apply_nle_to(b, 0, SCHEDULE_USING_UNCERTAINTY, 100.0f);
  expect_pairs(b.quality, {{1.0f, 0.0f}});
}

TEST_F(NLEWorkingPath, OutcomesWeightAndRepair) {
  UnBoundedFacilitates f;
  link(f);
  set_powers(f, {{1.0f, 0.5f}}, {}, {});
  f.weight_effect_according_to_outcome_liklihood(1.0f);
  expect_pairs(f.quality_power_uncertainty, {{1.0f, 0.5f}});
  // Weight 0.4 keeps power 0.5 with probability 0.4 and puts the remaining 0.6 at power 0.
  f.weight_effect_according_to_outcome_liklihood(0.4f);
  expect_pairs(f.quality_power_uncertainty, {{0.4f, 0.5f}, {0.6f, 0.0f}});

  // The source method has no outcomes yet, so the repair ends the process with this message.
  EXPECT_DEATH(f.enforce_proper_usage_of_outcomes(),
               regex_of("Error, no outcomes for the task.\nCannot continue.\n\n\a**Unrecoverable Error**\n"
                        "**Scheduling operation terminated**\n"));
  Outcome* first = new Outcome;
  first->outcome_id = "good";
  source->outcomes.append(first);
  testing::internal::CaptureStderr();
  // With one outcome, the NLE is attached to it and a warning goes to stderr.
  f.enforce_proper_usage_of_outcomes();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.outcome_from_if_applicable, first);
  EXPECT_EQ(f.outcome_id_from_if_applicable, "good");
  EXPECT_EQ(err.find("Error, a nle from a method is not attached to an outcome.\n"
                     "All nles from methods must be associated with an outcome.\nThe NLE follows:\nNLE "),
            0u);
  // From a task that is not a method, the outcome is dropped.
  Task task;
  f.from = &task;
  testing::internal::CaptureStderr();
  // A plain Task source makes the repair drop the outcome and reset its id to EMPTY_ID.
  f.enforce_proper_usage_of_outcomes();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.outcome_from_if_applicable, nullptr);
  EXPECT_EQ(f.outcome_id_from_if_applicable, EMPTY_ID);
  EXPECT_NE(err.find("Processing continues -- ignoring the outcome attachment.\n"), std::string::npos);
}

TEST_F(NLEWorkingPath, PrintForms) {
  UnBoundedHinders h;
  link(h);
  h.nle_id = "slow";
  h.owner_agent = "ann";
  fill(h.propagation_delay, {{1.0f, 2.0f}});
  set_powers(h, {{1.0f, 0.5f}}, {}, {});
  testing::internal::CaptureStdout();
  h.print(stdout);
  Enables en;
  Outcome o;
  o.probability = 0.25f;
  en.outcome_from_if_applicable = &o;
  en.outcome_id_from_if_applicable = "o1";
  // This NLE has no from or to, so both print as not specified. Its outcome prints with its
  // probability and id.
  en.print(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  char head[256];
  // The expected header is built with snprintf because it contains the NLE's address, printed with
  // %ld.
  snprintf(head, sizeof head,
           "NLE slow (agent ann) (address %ld) of type hinders from vorna method::source:outcome not specified "
           "(aka qwerty__empty_no_id) to vorna method::target\n"
           "Delay:(1.00 2.00)\nQuality power:(1.00 0.50)\nDuration power:\n",
           reinterpret_cast<long>(&h));
  EXPECT_EQ(out.find(head), 0u);
  EXPECT_NE(out.find("from not specified:outcome density_0.25 (aka o1) to not specified\nPropagation delay: \n"),
            std::string::npos);
}

TEST_F(NLEWorkingPath, ListAddsAtFrontAndSelectsBySourceOrTarget) {
  NLEList list;
  NLE* a = new UnBoundedFacilitates;
  NLE* b = new Enables;
  NLE* c = new Disables;
  link(*a);
  b->from = target;
  b->to = source;
  c->from = source;
  c->to = source;
  list.add(a);
  list.add(b);
  list.add(c);
  // add puts each NLE at the front, so the last one added, c, is at index 0.
  EXPECT_EQ(list.get(0L), c);
  NLEList* from_source = list.return_all_from("source");
  NLEList* to_source = list.return_all_to("source");
  NLEList* relating = list.return_all_relating_to("source");
  NLEList* none = list.return_all_from("SOURCE");  // ids compare exactly
  EXPECT_TRUE(from_source->length() == 2 && from_source->in_list(a) && from_source->in_list(c));
  EXPECT_TRUE(to_source->length() == 2 && to_source->in_list(b) && to_source->in_list(c));
  // The from and to selections are joined, so c, being both from and to source, appears twice.
  EXPECT_EQ(relating->length(), 4);  // c is both from and to
  EXPECT_EQ(none->length(), 0);
  for (NLEList* l : {from_source, to_source, relating, none}) {
    // The selection lists hold the same NLEs as list, so they are emptied with 0, while list and
    // copies are emptied with 1 at the end.
    l->delete_list(0);
    delete l;
  }
  // Copies are added one by one at the front.
  NLEList copies;
  // The copy count is 3. Each copy goes to the front, so the order c, b, a is reversed and the
  // copy of a comes first.
  EXPECT_EQ(copies.append_list_and_copy_nles(list), 3);
  EXPECT_NE(dynamic_cast<UnBoundedFacilitates*>(copies.get(0L)), nullptr);
  copies.delete_list(1);
  list.delete_list(1);
}

TEST(NLEListTest, UntypedAccessIsRefused) {
  NLEList list;
  UnBoundedFacilitates f;
  // NLEList refuses untyped access through void* and ends the process with these messages.
  EXPECT_DEATH(list.append(static_cast<void*>(&f)),
               "^Error, attempting to use a void\\* list access function when sub\nprohibits untyped access.\n$");
  EXPECT_DEATH(list.get(0L), "Msg: NLEList access function.");
}
