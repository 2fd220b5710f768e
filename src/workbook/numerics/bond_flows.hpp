// A bond's payments after settlement, each at its time in coupon periods from
// settlement, and the interest accrued at settlement: what PRICE, YIELD,
// DURATION and the odd-period functions discount. Internal to the workbook
// component.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "workbook/numerics/root_finding.hpp"

namespace brondale {

struct BondFlows {
  struct Payment {
    double periods;  // from settlement
    double amount;   // per 100 face value
  };
  std::vector<Payment> payments;
  double accrued = 0;

  // The price (payments discounted at `rate` per period, less the accrued
  // interest) and, when `slope` is given, its derivative by the rate.
  double Price(double rate, double* slope = nullptr) const {
    double value = -accrued, derivative = 0;
    for (const Payment& p : payments) {
      const double discounted = p.amount / std::pow(1 + rate, p.periods);
      value += discounted;
      derivative -= p.periods * discounted / (1 + rate);
    }
    if (slope) *slope = derivative;
    return value;
  }

  // The annual yield (`frequency` periods a year) at which the price is
  // `price`; nullopt when there is none.
  std::optional<double> YieldFor(double price, int frequency, double guess) const {
    const std::optional<double> rate = SolveRate(
        [&](double r, double* slope) { return Price(r, slope) - price; }, guess / frequency);
    if (!rate) return std::nullopt;
    return *rate * frequency;
  }
};

}  // namespace brondale
