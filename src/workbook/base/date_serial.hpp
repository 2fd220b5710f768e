// Dates as spreadsheet serial numbers in the 1900 system: 1 is 1 January
// 1900, and 60 is 29 February 1900, a day that never was but that the 1900
// system counts (so serials from 61, 1 March 1900, on are one above the
// real day count). 0 reads as "0 January 1900". The last serial is
// 2958465, 31 December 9999.
#pragma once

#include <cstdint>
#include <optional>

namespace brondale {

inline constexpr int64_t kLastDateSerial = 2958465;

struct CivilDate {
  int64_t year = 1900;
  int month = 1;  // 1..12
  int day = 1;    // 1..31; 0 only for serial 0
};

// The serial of year-month-day, day within the month (29 February 1900 is 60).
int64_t DateToSerial(int64_t year, int month, int day);
// The date of a serial's day; nullopt below 0 or past kLastDateSerial.
std::optional<CivilDate> SerialToDate(double serial);
// Days of the month, counting 29 for February 1900 like the serials do.
int DaysInMonth(int64_t year, int month);
// 0 for Sunday through 6 for Saturday; serial 1 is a Sunday in this system.
int DayOfWeek(int64_t serial);

}  // namespace brondale
