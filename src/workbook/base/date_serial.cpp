// Date serials of the 1900 system; see date_serial.hpp.
#include "workbook/base/date_serial.hpp"

#include <cmath>

namespace brondale {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (the usual era-based
// conversion), and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

const int64_t kDay0 = DaysFromCivil(1899, 12, 31);  // serial 0
constexpr int64_t kPhantomLeapDay = 60;

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

int64_t DateToSerial(int64_t year, int month, int day) {
  if (year == 1900 && month == 2 && day == 29) return kPhantomLeapDay;
  const int64_t days = DaysFromCivil(year, month, day) - kDay0;
  return days >= kPhantomLeapDay ? days + 1 : days;
}

std::optional<CivilDate> SerialToDate(double serial) {
  if (!(serial >= 0) || serial >= static_cast<double>(kLastDateSerial + 1)) return std::nullopt;
  const int64_t n = static_cast<int64_t>(std::floor(serial));
  if (n == 0) return CivilDate{1900, 1, 0};
  if (n == kPhantomLeapDay) return CivilDate{1900, 2, 29};
  return CivilFromDays(kDay0 + (n > kPhantomLeapDay ? n - 1 : n));
}

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && (IsLeap(year) || year == 1900)) return 29;
  return kDays[month - 1];
}

int DayOfWeek(int64_t serial) { return static_cast<int>(((serial + 6) % 7 + 7) % 7); }

}  // namespace brondale
