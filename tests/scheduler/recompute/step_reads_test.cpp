// What a node step reads of the end of the schedule, as the ends a subtree's summary keeps
// and as the record compares it: both must agree, or a settled subtree would be left at an
// end where its steps read otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scheduler/recompute/step_reads.h"
#include "scheduler/scheduler_test_support.h"

using scheduler_test::AGENT_A;
using scheduler_test::group;
using scheduler_test::method;
using scheduler_test::task;

namespace {

class StepReads : public scheduler_test::PreparedRound {
 protected:
  // What a step of dp reads of the end: whether each effect acts, whether every child is
  // in time.
  static std::vector<bool> read_at(DecisionPoint* dp, MyTime end) {
    std::vector<bool> answers;
    if (dp->is_method_node())
      step_reads::for_each_effect_source(
          dp, [&](long, NLE* e, DecisionPoint*) { answers.push_back(step_reads::effect_in_time(e, end)); });
    else if (step_reads::task_reads_the_end(dp))
      answers.push_back(step_reads::every_child_in_time(dp, end));
    return answers;
  }
};

TEST_F(StepReads, TheEndsReadAreExactlyWhereEveryAnswerOfTheStepStands) {
  // m reads a (done at 0, delay 1) and b (done at 2, delay 3); S sums m and n in sequence.
  auto effect = [](const char* label, const char* from, const char* delay) {
    return std::string("(spec_facilitates (label ") + label + ") (agent A) (from " + from +
           ") (from_outcome o) (to m) (quality_power 0.5 1) (duration_power 0.3 1) (cost_power 0.3 1) (delay " +
           delay + " 1))\n";
  };
  prepare(std::string(AGENT_A) + group("G", "a b S", "q_sum") + method("a", "G", 5, 1, 1) +
          method("b", "G", 5, 1, 1) + task("S", "G", "m n", "q_seq_sum") + method("m", "S", 6, 3, 2) +
          method("n", "S", 4, 1, 1) + effect("F1", "a", "1") + effect("F2", "b", "3"));
  node("a")->set_quality_time(0.0f);
  node("b")->set_quality_time(2.0f);
  node("m")->set_quality_time(4.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float ends[] = {0.0f, 0.5f, 1.0f, 3.0f, 4.0f, 4.5f, 5.0f, 6.0f, 9.0f};
  for (const char* id : {"m", "S"}) {
    DecisionPoint* dp = node(id);
    for (int with_n_timed = 0; with_n_timed < 2; with_n_timed++) {
      node("n")->set_quality_time(with_n_timed ? 6.0f : UNSET_TIME);
      for (float end : ends) {
        float lo = -inf, hi = inf;
        step_reads::narrow_to_the_ends_read(dp, end, lo, hi);
        const std::string where = std::string(id) + " at " + std::to_string(end) + (with_n_timed ? ", n timed" : "");
        ASSERT_LE(lo, end) << where;
        ASSERT_LT(end, hi) << where;
        const std::vector<bool> at_end = read_at(dp, end);
        // Inside the range every answer stands; at each bound that is not infinite, one
        // answer changes, so the range is no wider and no narrower than what is read.
        for (float inside : {lo, (lo + end) / 2, end, (end + hi) / 2}) {
          if (inside > -inf && inside < hi) {
            EXPECT_EQ(read_at(dp, inside), at_end) << where << ", inside " << inside;
          }
        }
        if (hi < inf) {
          EXPECT_NE(read_at(dp, hi), at_end) << where << ", at the upper bound";
        }
        if (lo > -inf) {
          EXPECT_NE(read_at(dp, std::nextafter(lo, -inf)), at_end) << where << ", below the lower bound";
        }
      }
    }
  }
}

}  // namespace
