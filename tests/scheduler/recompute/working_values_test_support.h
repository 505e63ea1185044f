// The recomputation tests' fixture, a round recomputed from its meta node, and the ways
// they read working values: by pairs, exactly, or every field as a copy carries it on.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "language/vorna_io_test_support.h"
#include "scheduler/scheduler_test_support.h"

namespace working_values_test {

using scheduler_test::AGENT_A;
using scheduler_test::group;
using scheduler_test::method;
using scheduler_test::task;

inline std::string pairs(Distribution& d) { return vorna_io_test::pairs(d); }

// Finished methods are pinned to their outcome, so their parent folds known values.
inline std::string finished(const std::string& label, const std::string& super, float q, float d, float c, float at) {
  return method(label, super, q, d, c, "(start_time 0) (finish_time " + std::to_string(at) + ")");
}

class WorkingValues : public scheduler_test::PreparedRound {
 protected:
  void recompute() {
    scheduler->global_working_change_counter++;
    scheduler->calculate_working_qdc_for_task_or_method_and_all_subs(scheduler->dp_to_meta_root, 0);
  }
  // m waits under an effect from a, done at 0, and under a sequence-sum task S, whose
  // quality depends on the end of the schedule; more_subs and more_forms add to G.
  void prepare_effect_over_sequence(const std::string& more_subs = "", const std::string& more_forms = "") {
    const std::string powers = "(quality_power 0.5 1) (duration_power 0.3 1) (cost_power 0.3 1) (delay 0 1)";
    prepare(std::string(AGENT_A) + group("G", "a S" + more_subs, "q_sum") + method("a", "G", 5, 1, 1) +
            task("S", "G", "m n", "q_seq_sum") + method("m", "S", 6, 3, 2) + finished("n", "S", 4, 1, 1, 4) +
            more_forms + "(spec_facilitates (label F) (agent A) (from a) (from_outcome o) (to m) " + powers + ")\n");
    DecisionPoint* a = node("a");
    a->working_values_are_locked = 1;
    a->set_quality_time(0.0f);
  }
};

// Every pair of the distribution, exactly.
inline std::string exact(Distribution& d) {
  std::string out;
  for (long i = 0; i < d.length(); i++) {
    char text[64];
    snprintf(text, sizeof text, "(%a %a)", d.get(i)->density, d.get(i)->value);
    out += text;
  }
  return out;
}

inline std::string exact_values(DecisionPoint* dp) {
  return exact(dp->working_quality) + " " + exact(dp->working_cost) + " " + exact(dp->working_duration);
}

// Every field of the distribution and every pair of its array, as a copy carries them on.
inline std::string whole(const Distribution& d) {
  char text[160];
  snprintf(text, sizeof text, "[%ld %ld %d %d %d %d %a %a %a %a %a %a]", d.next_slot, d.num_storable_items,
           d.data_is_sorted, d.combined_under_sigmoid_and_multiplier_not_applied, d.unsorted_statistics_are_valid,
           d.sorted_statistics_are_valid, d.weighted_value_avg, d.value_sum, d.density_sum, d.value_min, d.value_max,
           d.value_median);
  std::string out = text;
  for (long i = 0; i < d.num_storable_items; i++) {
    snprintf(text, sizeof text, "(%a %a)", d.data[i].density, d.data[i].value);
    out += text;
  }
  return out;
}

inline std::string whole_values(const DecisionPoint* dp) {
  char time[32];
  snprintf(time, sizeof time, " %a", dp->quality_time());
  return whole(dp->working_quality) + " " + whole(dp->working_cost) + " " + whole(dp->working_duration) + time;
}

}  // namespace working_values_test
