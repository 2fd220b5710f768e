// The coupon dates of a security. Coupon dates step back from maturity (or,
// for an odd period's quasi-coupon dates, from the date that anchors it) by
// whole periods of 12 / frequency months, keeping the anchor's day of the
// month (the month's last day where the month is shorter), or the month's
// last day throughout when the anchor is one. Internal to the workbook
// component.
#pragma once

#include <cstdint>
#include <optional>

#include "workbook/numerics/day_count.hpp"

namespace brondale {

// The coupon date `index` periods after `anchor` (before it when negative),
// for `frequency` coupons a year.
Day CouponDate(const Day& anchor, int64_t index, int frequency);

// The coupon period around `settlement` of a security maturing at
// `maturity`: the last coupon date on or before settlement, the next one
// after it, and how many coupons remain from the next to maturity.
struct CouponPeriod {
  Day previous;
  Day next;
  int64_t coupons_left = 0;
};
CouponPeriod FindCouponPeriod(const Day& settlement, const Day& maturity, int frequency);

// The index k of the period [CouponDate(anchor, k), CouponDate(anchor, k+1))
// holding `day`.
int64_t QuasiPeriodIndex(const Day& anchor, const Day& day, int frequency);

// The length in days of the coupon period from `previous` to `next`, as
// `basis` counts it: actual days for 1, 365 / frequency for 3, 360 /
// frequency otherwise.
double CouponPeriodLength(const Day& previous, const Day& next, int frequency, int64_t basis);

// The sum, over the quasi-coupon periods anchored at `anchor` that
// [from, to] touches, of the days of [from, to] in each over that
// period's length: the fraction of a coupon [from, to] earns. Under the
// bases whose periods all have one length, the days of the whole span over
// that length.
double CouponFractions(const Day& from, const Day& to, const Day& anchor, int frequency, int64_t basis);

}  // namespace brondale
