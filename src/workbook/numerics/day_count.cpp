// Day counts of the financial date functions; see day_count.hpp.
#include "workbook/numerics/day_count.hpp"

#include <algorithm>
#include <cmath>

#include "workbook/base/date_serial.hpp"

namespace brondale {
namespace {

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
bool IsLastOfFebruary(const CivilDate& d) { return d.month == 2 && d.day == DaysInMonth(d.year, 2); }

// Actual/actual (basis 1): within a year the days over that year's length
// (366 when a 29 February falls in the span), over several years the
// days over the average length of the years the span touches.
double ActualActual(const Day& start, const Day& end) {
  const CivilDate& a = start.date;
  const CivilDate& b = end.date;
  const double days = static_cast<double>(end.serial - start.serial);
  const bool within_a_year =
      a.year == b.year || (b.year == a.year + 1 && (b.month < a.month || (b.month == a.month && b.day <= a.day)));
  if (within_a_year) {
    double length = 365;
    if (a.year == b.year) {
      if (IsLeap(a.year)) length = 366;
    } else {
      const bool feb29_in_start_year = IsLeap(a.year) && start.serial <= DateToSerial(a.year, 2, 29);
      const bool feb29_in_end_year = IsLeap(b.year) && end.serial >= DateToSerial(b.year, 2, 29);
      if (feb29_in_start_year || feb29_in_end_year) length = 366;
    }
    return days / length;
  }
  const double total = static_cast<double>(DateToSerial(b.year + 1, 1, 1) - DateToSerial(a.year, 1, 1));
  return days / (total / static_cast<double>(b.year - a.year + 1));
}

}  // namespace

std::optional<Day> DayOfSerial(int64_t serial) {
  const std::optional<CivilDate> date = SerialToDate(static_cast<double>(serial));
  if (!date) return std::nullopt;
  return Day{serial, *date};
}

int64_t Days360(const CivilDate& a, const CivilDate& b, Count360 method) {
  int64_t d1 = a.day, d2 = b.day;
  switch (method) {
    case Count360::kEuropean:
      d1 = std::min<int64_t>(d1, 30);
      d2 = std::min<int64_t>(d2, 30);
      break;
    case Count360::kUsYearFrac:
      if (IsLastOfFebruary(a) && IsLastOfFebruary(b)) d2 = 30;
      [[fallthrough]];
    case Count360::kUsDays360:
      if (IsLastOfFebruary(a)) d1 = 30;
      if (d1 == 31) d1 = 30;
      if (d2 == 31 && d1 >= 30) d2 = 30;
      break;
  }
  return (b.year - a.year) * 360 + (b.month - a.month) * 30 + (d2 - d1);
}

int64_t BasisDays(const Day& start, const Day& end, int64_t basis) {
  switch (basis) {
    case 0: return Days360(start.date, end.date, Count360::kUsYearFrac);
    case 4: return Days360(start.date, end.date, Count360::kEuropean);
    default: return end.serial - start.serial;
  }
}

double YearFraction(const Day& start, const Day& end, int64_t basis) {
  const double days = static_cast<double>(end.serial - start.serial);
  switch (basis) {
    case 0: return static_cast<double>(Days360(start.date, end.date, Count360::kUsYearFrac)) / 360;
    case 1: return ActualActual(start, end);
    case 2: return days / 360;
    case 3: return days / 365;
    default: return static_cast<double>(Days360(start.date, end.date, Count360::kEuropean)) / 360;
  }
}

}  // namespace brondale
