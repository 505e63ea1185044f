// The round's and the build's memos of method rating (the sequence check's, and the path
// up a what-if walks): ratings that keep them rate as ratings with nothing kept.
#include <gtest/gtest.h>

#include <string>

#include "scheduler/rating/method_rating_codes.h"
#include "scheduler/rating/method_rating_test_support.h"

using method_rating_test::MethodRating;
using method_rating_test::effect;
using scheduler_test::AGENT_A;
using scheduler_test::group;
using scheduler_test::method;
using scheduler_test::task;

namespace {

// Within a round the builder keeps what each node knows of its waiting methods: a method
// locked by a disabler during the round no longer holds back the sequence after it.
TEST_F(MethodRating, ASequenceSeesAMethodLockedEarlierInTheSameRound) {
  for (bool in_a_round : {false, true}) {
    prepare_schedule(std::string(AGENT_A) + group("G", "d S", "q_sum") + task("S", "G", "a b", "q_seq") +
                         method("d", "G", 5, 1, 0) + method("a", "S", 4, 1, 0) + method("b", "S", 4, 1, 0) +
                         effect("disables", "d", "a"),
                     {"a", "b"});
    schedule->start_time_to_schedule_for = 3;
    place("d", 2);
    if (in_a_round) scheduler->rating_round_stamp = ++scheduler->memo_stamps_used;
    EXPECT_EQ(rate("b"), FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX) << in_a_round;
    EXPECT_EQ(rate("a"), FAILED_ENFORCE_DISABLES) << in_a_round;
    EXPECT_GT(rate("b"), 0.0f) << in_a_round;
    scheduler->rating_round_stamp = 0;
    TearDown();
    SetUp();
  }
}

// Within a round a rating keeps what it found of the path above each node (the what-if's
// walk, the sequences above): rating every method of a chain twice in one round, the
// second time from the deepest up, gives what the same ratings give outside a round.
TEST_F(MethodRating, AChainRatesInARoundAsOutsideOne) {
  // a beside T1 under G, b beside the sequence S under T1, c before T2 in S, d and e under
  // T2; the end of the schedule moved since S's last step, so a what-if through S steps it.
  std::string text = std::string(AGENT_A) + group("G", "a T1", "q_min") + task("T1", "G", "b S", "q_min") +
                     task("S", "T1", "c T2", "q_seq_sum") + task("T2", "S", "d e", "q_min") + method("a", "G", 4, 1, 0) +
                     method("b", "T1", 3, 1, 0) + method("c", "S", 5, 1, 0) + method("d", "T2", 2, 1, 0) +
                     method("e", "T2", 6, 1, 0);
  const char* ids[] = {"a", "b", "c", "d", "e"};
  auto ratings = [&](bool in_a_round, bool c_placed) {
    prepare_schedule(text, {"a", "b", "c", "d", "e"});
    if (c_placed) place("c", 1);
    scheduler->end_of_the_current_working_schedule = 7;
    if (in_a_round) scheduler->rating_round_stamp = ++scheduler->memo_stamps_used;
    std::string out;
    for (int pass = 0; pass < 2; pass++) {
      for (int k = 0; k < 5; k++) {
        const char* id = ids[pass == 0 ? k : 4 - k];
        long combines = Distribution::report_total_number_of_combine_operations();
        out += std::string(id) + " " + std::to_string(rate(id)) + " " +
               std::to_string(Distribution::report_total_number_of_combine_operations() - combines);
        for (const char* above : {"G", "T1", "S", "T2"})
          out += " " + std::to_string(node(above)->quality_time());
        out += "\n";
      }
    }
    scheduler->rating_round_stamp = 0;
    TearDown();
    SetUp();
    return out;
  };
  for (bool c_placed : {false, true}) {
    std::string outside = ratings(false, c_placed);
    EXPECT_EQ(ratings(true, c_placed), outside) << c_placed;
    // d waits behind c in the sequence until c is placed.
    bool d_refused = outside.find("d " + std::to_string(FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX)) == 0 ||
                     outside.find("\nd " + std::to_string(FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX)) !=
                         std::string::npos;
    EXPECT_EQ(d_refused, !c_placed) << outside;
  }
}

// A greedy build keeps what ratings read of the structure (a method's path up, a subtask's
// place under a sequence) for all its rounds: rounds of ratings, one method placed after
// each, give what the same ratings give with nothing kept, beside a subtask shared by two
// sequences at different places and a sequence over a subtree.
TEST_F(MethodRating, SequencesRateInABuildAsOutsideOne) {
  std::string text = std::string(AGENT_A) + group("G", "S1 S2 S3", "q_sum") + task("S1", "G", "a T", "q_seq") +
                     task("S2", "G", "T b", "q_seq_sum") + task("T", "S1 S2", "t", "q_max") +
                     task("S3", "G", "c U", "q_seq_max") + task("U", "S3", "d e", "q_min") + method("a", "S1", 4, 1, 0) +
                     method("b", "S2", 3, 1, 0) + method("t", "T", 5, 1, 0) + method("c", "S3", 2, 1, 0) +
                     method("d", "U", 6, 1, 0) + method("e", "U", 1, 1, 0);
  const char* ids[] = {"a", "b", "t", "c", "d", "e"};
  const char* order[] = {"c", "a", "e", "t", "d"};
  auto ratings = [&](bool kept) {
    prepare_schedule(text, {"a", "b", "t", "c", "d", "e"});
    if (kept) scheduler->structure_memo_stamp = ++scheduler->memo_stamps_used;
    std::string out;
    for (const char* placed : order) {
      if (kept) scheduler->rating_round_stamp = ++scheduler->memo_stamps_used;
      for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 6; k++) {
          const char* id = ids[pass == 0 ? k : 5 - k];
          out += std::string(id) + " " + std::to_string(rate(id)) + "\n";
        }
      }
      scheduler->rating_round_stamp = 0;
      place(placed, 1);
    }
    scheduler->structure_memo_stamp = 0;
    TearDown();
    SetUp();
    return out;
  };
  std::string outside = ratings(false);
  EXPECT_EQ(ratings(true), outside);
  // Before c is placed, d waits behind it.
  EXPECT_NE(outside.find("d " + std::to_string(FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX)), std::string::npos);
}

// A build's later rounds keep more: a subtree whose methods are all placed stays done, and
// a method a disabler locked in an earlier round, refused again, leaves the round's memos
// standing. Rounds of ratings, one method placed after each, give what the same ratings
// give with nothing kept, beside a sequence over a subtree and one behind the locked method.
TEST_F(MethodRating, ABuildsLaterRoundsRateAsOutsideOne) {
  std::string text = std::string(AGENT_A) + group("G", "d S1 S2", "q_sum") + task("S1", "G", "U c", "q_seq") +
                     task("U", "S1", "e f", "q_min") + task("S2", "G", "a b", "q_seq_min") + method("d", "G", 5, 1, 0) +
                     method("e", "U", 6, 1, 0) + method("f", "U", 1, 1, 0) + method("c", "S1", 2, 1, 0) +
                     method("a", "S2", 4, 1, 0) + method("b", "S2", 3, 1, 0) + effect("disables", "d", "a");
  const char* ids[] = {"d", "e", "f", "c", "a", "b"};
  const char* order[] = {"d", "e", "f", "b", "c"};
  auto ratings = [&](bool kept) {
    prepare_schedule(text, {"d", "e", "f", "c", "a", "b"});
    schedule->start_time_to_schedule_for = 3;
    if (kept) scheduler->structure_memo_stamp = ++scheduler->memo_stamps_used;
    std::string out;
    long rounds_kept = 0;
    for (const char* placed : order) {
      if (kept) scheduler->rating_round_stamp = ++scheduler->memo_stamps_used;
      long stamp = scheduler->rating_round_stamp;
      bool was_locked = node("a")->working_values_are_locked == 1;
      for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 6; k++) {
          const char* id = ids[pass == 0 ? k : 5 - k];
          out += std::string(id) + " " + std::to_string(rate(id)) + "\n";
        }
      }
      if (kept && was_locked) {
        EXPECT_EQ(scheduler->rating_round_stamp, stamp) << placed;
        rounds_kept++;
      }
      scheduler->rating_round_stamp = 0;
      place(placed, 2);
    }
    scheduler->structure_memo_stamp = 0;
    TearDown();
    SetUp();
    if (kept) {
      EXPECT_GT(rounds_kept, 0);
    }
    return out;
  };
  std::string outside = ratings(false);
  EXPECT_EQ(ratings(true), outside);
  // The disabler locks a; c waits behind U until e and f are placed.
  EXPECT_NE(outside.find("a " + std::to_string(FAILED_ENFORCE_DISABLES)), std::string::npos);
  EXPECT_NE(outside.find("c " + std::to_string(FAILED_ENFORCE_SEQ_OR_SEQ_SUM_OR_SEQ_MIN_OR_SEQ_MAX)), std::string::npos);
  EXPECT_NE(outside.find("c 1"), std::string::npos) << outside;
}

}  // namespace
