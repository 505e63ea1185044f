// The method rating tests' fixture: a schedule under construction, rated method by
// method, and the effects between its nodes.
#pragma once

#include <cctype>
#include <string>

#include "scheduler/scheduler_test_support.h"

namespace method_rating_test {

inline std::string effect(const std::string& form, const std::string& from, const std::string& to,
                          const std::string& delay = "0 1", const std::string& powers = "") {
  // Tasks (upper case) have no outcomes to name.
  std::string outcome = isupper(from[0]) ? "" : " (from_outcome o)";
  return "(spec_" + form + " (label " + from + to + ") (agent A) (from " + from + ")" + outcome + " (to " + to + ") " +
         powers + " (delay " + delay + "))\n";
}

class MethodRating : public scheduler_test::ScheduleUnderConstruction {};

}  // namespace method_rating_test
