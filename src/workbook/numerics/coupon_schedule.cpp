// The coupon dates of a security; see coupon_schedule.hpp.
#include "workbook/numerics/coupon_schedule.hpp"

#include <algorithm>

#include "workbook/numerics/numeric_rounding.hpp"

namespace brondale {
namespace {

bool IsMonthEnd(const CivilDate& d) { return d.day == DaysInMonth(d.year, d.month); }

}  // namespace

Day CouponDate(const Day& anchor, int64_t index, int frequency) {
  const CivilDate& a = anchor.date;
  const int64_t months = a.year * 12 + (a.month - 1) + index * (12 / frequency);
  const int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
  const int month = static_cast<int>(months - year * 12) + 1;
  const int last = DaysInMonth(year, month);
  const int day = IsMonthEnd(a) ? last : std::min(a.day, last);
  return Day{DateToSerial(year, month, day), CivilDate{year, month, day}};
}

int64_t QuasiPeriodIndex(const Day& anchor, const Day& day, int frequency) {
  const int64_t months = (day.date.year - anchor.date.year) * 12 + (day.date.month - anchor.date.month);
  const int64_t step = 12 / frequency;
  int64_t k = months >= 0 ? months / step : -((-months + step - 1) / step);
  while (CouponDate(anchor, k, frequency).serial > day.serial) --k;
  while (CouponDate(anchor, k + 1, frequency).serial <= day.serial) ++k;
  return k;
}

CouponPeriod FindCouponPeriod(const Day& settlement, const Day& maturity, int frequency) {
  const int64_t k = QuasiPeriodIndex(maturity, settlement, frequency);  // negative before maturity
  return CouponPeriod{CouponDate(maturity, k, frequency), CouponDate(maturity, k + 1, frequency), -k};
}

double CouponPeriodLength(const Day& previous, const Day& next, int frequency, int64_t basis) {
  switch (basis) {
    case 1: return static_cast<double>(next.serial - previous.serial);
    case 3: return 365.0 / frequency;
    default: return 360.0 / frequency;
  }
}

double CouponFractions(const Day& from, const Day& to, const Day& anchor, int frequency, int64_t basis) {
  // Where every period has the same length the span is counted at once:
  // a 30/360 count cut at each coupon date would lose the days a short
  // February gives back.
  if (basis != 1) {
    return static_cast<double>(BasisDays(from, to, basis)) / CouponPeriodLength(from, to, frequency, basis);
  }
  double total = 0;
  for (int64_t k = QuasiPeriodIndex(anchor, from, frequency);; ++k) {
    const Day start = CouponDate(anchor, k, frequency);
    if (start.serial >= to.serial) break;
    const Day end = CouponDate(anchor, k + 1, frequency);
    const Day& a = start.serial > from.serial ? start : from;
    const Day& b = end.serial < to.serial ? end : to;
    total += static_cast<double>(BasisDays(a, b, basis)) / CouponPeriodLength(start, end, frequency, basis);
  }
  return total;
}

}  // namespace brondale
