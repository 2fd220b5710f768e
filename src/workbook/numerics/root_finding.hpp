// Solving f(rate) = 0 for the iterative financial functions (IRR, XIRR, RATE,
// and YIELD and ODDFYIELD per coupon period) as spreadsheets do: Newton's
// method from the guess, and when it does not settle, a search for a sign
// change over rates above -1 followed by bisection. Internal to the workbook
// component.
#pragma once

#include <cmath>
#include <functional>
#include <optional>

namespace brondale {

// f gives the value and its derivative at a rate above -1. nullopt when
// no root is found: the caller answers #NUM!.
inline std::optional<double> SolveRate(const std::function<double(double, double*)>& f, double guess) {
  constexpr int kNewtonSteps = 100;
  constexpr double kTolerance = 1e-10;
  double rate = guess;
  for (int i = 0; i < kNewtonSteps && rate > -1; ++i) {
    double slope = 0;
    const double value = f(rate, &slope);
    if (!std::isfinite(value) || !std::isfinite(slope) || slope == 0) break;
    const double next = rate - value / slope;
    if (std::fabs(next - rate) <= kTolerance * std::max(1.0, std::fabs(rate))) {
      double unused = 0;
      if (next > -1 && std::fabs(f(next, &unused)) < 1e-6) return next;
      break;
    }
    rate = next;
  }
  // Bracketing: rates from just above -1 up to large ones, nearest the
  // guess first so that the root found is the one Newton would have found.
  double unused = 0;
  const double start = guess > -1 ? guess : 0;
  const double floor_rate = -1 + 1e-9;
  double up = start, down = start;
  const auto bisect = [&](double a, double b, std::optional<double>& root) {
    double fa = f(a, &unused);
    const double fb = f(b, &unused);
    if (!std::isfinite(fa) || !std::isfinite(fb) || (fa > 0) == (fb > 0)) return;
    for (int i = 0; i < 200 && b - a > 1e-15 * std::max(1.0, std::fabs(a)); ++i) {
      const double mid = (a + b) / 2;
      const double fm = f(mid, &unused);
      if ((fm > 0) == (fa > 0)) {
        a = mid;
        fa = fm;
      } else {
        b = mid;
      }
    }
    root = (a + b) / 2;
  };
  for (double step = 0.01; step < 1e6; step *= 2) {
    std::optional<double> root;
    bisect(up, start + step, root);
    if (root) return root;
    up = start + step;
    const double lower = std::max(start - step, floor_rate);
    if (lower < down) {
      bisect(lower, down, root);
      if (root) return root;
      down = lower;
    }
  }
  return std::nullopt;
}

}  // namespace brondale
