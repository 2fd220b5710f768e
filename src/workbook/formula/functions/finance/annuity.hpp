// The annuity formulas the financial families share: payments at the end
// of each period, or at its start when `at_start`; cash paid out negative.
// Internal to the function library.
#pragma once

#include <cmath>

namespace brondale {

// The future value after `periods` payments of `payment` on `present`.
inline double AnnuityFutureValue(double rate, double periods, double payment, double present, bool at_start) {
  if (rate == 0) return -(present + payment * periods);
  const double growth = std::pow(1 + rate, periods);
  return -(present * growth + payment * (at_start ? 1 + rate : 1) * (growth - 1) / rate);
}

// The payment that brings `present` to `future` in `periods` periods.
inline double AnnuityPayment(double rate, double periods, double present, double future, bool at_start) {
  if (rate == 0) return -(present + future) / periods;
  const double growth = std::pow(1 + rate, periods);
  return -rate * (present * growth + future) / ((at_start ? 1 + rate : 1) * (growth - 1));
}

}  // namespace brondale
