// What a maintainer needs to act on a failure, gathered once for every front
// end: the run's error message, the default report of a failure no trap
// caught, the terminal's.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace brondale {

struct FailureReport {
  int number = 0;            // the failure's number; 0 for one without
  std::string description;   // its one line ("cannot load /data/comp.vts: no such file")
  // What there is of "Operation", "File", "Cell or block" and "Cause", in
  // that order, and "What to do" where the failure's kind calls for more
  // than fixing what the cause names.
  std::vector<std::pair<std::string, std::string>> facts;

  // "Error 1001: description", or "Error: description" without a number.
  std::string Headline() const;
  // One "Label: value" line per fact.
  std::string Details() const;
  // The file named, or "".
  std::string File() const;
};

// The report of a workbook failure, a fault the run found in a register, or
// any other failure (its text alone).
FailureReport ReportOf(const std::exception& failure);

}  // namespace brondale
