// The conditional-branch analysis tests' fixture: a prepared round, schedules whose
// timelines name the methods in order, and the analyses run on them with their leaves.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scheduler/analysis/conditional_branch_analysis.h"
#include "scheduler/scheduler_test_support.h"

namespace analysis_test {

using scheduler_test::outcome;

// A method with one outcome of the given distributions and cost 0.
inline std::string uncertain(const std::string& label, const std::string& quality, const std::string& duration,
                             const std::string& extra = "") {
  return "(spec_method (label " + label + ") (agent A) (supertasks G) " + extra + " (outcomes " +
         outcome(quality, duration, "0 1") + "))\n";
}

inline std::string pairs(Distribution& d) {
  std::string text;
  d.print_to_string(text);
  return text;
}

class Analysis : public scheduler_test::PreparedRound {
 protected:
  void TearDown() override {
    schedules.clear();
    PreparedRound::TearDown();
  }

  // A schedule of the methods in this order, as the analyzer reads it.
  Schedule* schedule_of(std::initializer_list<const char*> ids) {
    auto s = std::make_unique<Schedule>();
    for (const char* id : ids) {
      auto* e = new ScheduleElement;
      e->method_id = id;
      e->method_to_execute = static_cast<Method*>(task_named(id));
      s->timeline_schedule.add(e);
    }
    s->quality.append(1.0f, 7.0f);
    schedules.push_back(std::move(s));
    return schedules.back().get();
  }

  int analyse(Schedule* s) { return analyse_with(analyzer, s); }
  int analyse_with(CBranchAnalyzer& by, Schedule* s) {
    testing::internal::CaptureStderr();
    int done = by.compute_schedules_statistics(scheduler, s);
    err = testing::internal::GetCapturedStderr();
    return done;
  }

  // "id probability" of each leaf, in list order.
  std::vector<std::string> leaves() {
    std::vector<std::string> out;
    for (long i = 0; i < analyzer.final_nodes.length(); i++) {
      char p[32];
      snprintf(p, sizeof p, " %.2f", analyzer.final_nodes.get(i)->prob_of_this_branch);
      out.push_back(analyzer.final_nodes.get(i)->for_task + p);
    }
    return out;
  }

  CBranchAnalyzer analyzer;
  std::vector<std::unique_ptr<Schedule>> schedules;
};

}  // namespace analysis_test
