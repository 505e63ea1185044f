// The count of combines a run reports is the count of the long way, whatever shortcut the
// run takes and whatever a checking build makes beside one: every correction of the count
// goes through here. Inline, as the alternatives' combine memo counts from a header the
// model library also reads.
#pragma once

#include "model/distribution.h"

// A shortcut that gives back a result counts the combines the long way would have made.
inline void count_skipped_combines(long n) { Distribution::count_combine_operations(n); }

// A check's long way, made beside a shortcut that counts its combines, is not counted twice.
inline void uncount_check_combines(long n) { Distribution::count_combine_operations(-n); }

// The combines counted since it was made.
class CombinesCountedSince {
 public:
  CombinesCountedSince() : start(Distribution::report_total_number_of_combine_operations()) {}
  long made() const { return Distribution::report_total_number_of_combine_operations() - start; }
  // What a check's long way counted since: taken back from the count, and returned.
  long uncount_check() {
    const long n = made();
    uncount_check_combines(n);
    return n;
  }

 private:
  long start;
};
