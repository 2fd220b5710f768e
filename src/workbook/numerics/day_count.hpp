// Day counts of the financial date functions: how many days lie between two
// dates and what fraction of a year they make, under the five bases that
// YEARFRAC and the security functions take (0 US 30/360, 1 actual/actual, 2
// actual/360, 3 actual/365, 4 European 30/360). Internal to the workbook
// component.
#pragma once

#include <cstdint>
#include <optional>

#include "workbook/base/date_serial.hpp"

namespace brondale {

// A whole day of the 1900 date system and its calendar date.
struct Day {
  int64_t serial = 0;
  CivilDate date;
};


// The Day of a serial of the 1900 system; nullopt outside the calendar.
std::optional<Day> DayOfSerial(int64_t serial);

enum class Count360 : uint8_t {
  kUsDays360,   // DAYS360's US method
  kUsYearFrac,  // YEARFRAC basis 0: also the end on February's last day
  kEuropean,    // day 31 becomes 30 on both ends
};

// Days from a to b counting every month as 30 days.
int64_t Days360(const CivilDate& a, const CivilDate& b, Count360 method);

// Whether `basis` is one of the five (0..4).
inline bool IsDayCountBasis(int64_t basis) { return basis >= 0 && basis <= 4; }

// Days from start to end under `basis`: 30/360 counts for 0 and 4, actual
// days otherwise.
int64_t BasisDays(const Day& start, const Day& end, int64_t basis);

// The fraction of a year from start to end (start not after end) under
// `basis`, as YEARFRAC gives it.
double YearFraction(const Day& start, const Day& end, int64_t basis);

}  // namespace brondale
