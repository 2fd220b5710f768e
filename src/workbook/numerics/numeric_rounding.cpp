// Tolerant equality and decimal rounding; see numeric_rounding.hpp.
#include "workbook/numerics/numeric_rounding.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace brondale {
namespace {

constexpr double kRelativeTolerance = 1.0 / (16777216.0 * 16777216.0);  // 2^-48
constexpr int kSignificantDigits = 15;

// The 15 significant digits of |value| (no sign) and the power of ten of the
// first one: value = 0.d1d2...d15 * 10^(exponent + 1).
void DecimalDigits(double value, char (&digits)[kSignificantDigits], int& exponent) {
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                                    kSignificantDigits - 1);
  // d.dddddddddddddde[+-]xx
  int count = 0;
  const char* p = buffer;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
}

double FromDecimal(int64_t mantissa, int power_of_ten) {
  // Spelled and read back, so the result is the double nearest the decimal.
  char buffer[48];
  const auto mantissa_end = std::to_chars(buffer, buffer + 24, mantissa).ptr;
  *mantissa_end = 'e';
  const auto end = std::to_chars(mantissa_end + 1, buffer + sizeof buffer, power_of_ten).ptr;
  double out = 0;
  std::from_chars(buffer, end, out);
  return out;
}

}  // namespace

bool ApproxEqual(double a, double b) {
  if (a == b) return true;
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) < scale * kRelativeTolerance;
}

double Approx15(double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                    kSignificantDigits - 1);
  double out = value;
  std::from_chars(buffer, result.ptr, out);
  return out;
}

// Below 1E+15 the 15-digit decimal of x lies within |x| * 5.2E-15 of x and
// on the same side of every integer x is not that close to; then floor and
// ceil need not spell x out.
constexpr double kFastLimit = 1e15;
constexpr double kFastMargin = 1e-14;

double ApproxFloor(double value) {
  const double whole = std::floor(value), frac = value - whole;
  const double margin = std::fabs(value) * kFastMargin;
  if (std::fabs(value) < kFastLimit && (frac == 0 || (frac > margin && frac < 1 - margin))) return whole;
  return std::floor(Approx15(value));
}

double ApproxCeil(double value) { return -ApproxFloor(-value); }

namespace {

// The rounding of `value` when the binary value decides it as the decimal
// would: 0 <= digits <= 15 and the scaled value clearly away from the
// points where the decision flips (a half, or a whole number). nullopt
// sends the caller to the decimal spelling.
std::optional<double> FastRound(double value, int digits, RoundMode mode) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (digits < 0 || digits > 15) return std::nullopt;
  const double scaled = std::fabs(value) * kPowers[digits];
  if (!(scaled < 1e14)) return std::nullopt;
  const double whole = std::floor(scaled), frac = scaled - whole;
  const double margin = scaled * kFastMargin;
  std::optional<bool> up;
  switch (mode) {
    case RoundMode::kHalfAwayFromZero:
      if (std::fabs(frac - 0.5) > margin) up = frac > 0.5;
      break;
    case RoundMode::kAwayFromZero:
      if (frac > margin && frac < 1 - margin) up = true;
      break;
    case RoundMode::kTowardZero:
      if (frac < 1 - margin) up = false;
      break;
  }
  if (!up) return std::nullopt;
  // A whole number over a power of ten: IEEE division gives the double
  // nearest the decimal, as spelling it out would.
  const double out = (whole + (*up ? 1 : 0)) / kPowers[digits];
  if (out == 0) return 0.0;
  return value < 0 ? -out : out;
}

}  // namespace

double RoundDecimal(double value, int digits, RoundMode mode) {
  if (value == 0 || !std::isfinite(value)) return value;
  if (const std::optional<double> fast = FastRound(value, digits, mode)) return *fast;
  char d[kSignificantDigits];
  int exponent = 0;
  DecimalDigits(value, d, exponent);
  // How many of the 15 digits stand left of the rounding position.
  const int keep = exponent + 1 + digits;
  if (keep >= kSignificantDigits) return value;  // nothing to cut off
  const bool negative = value < 0;
  int64_t mantissa = 0;
  for (int i = 0; i < keep; ++i) mantissa = mantissa * 10 + (d[i] - '0');
  bool up = false;
  if (keep >= -1) {
    switch (mode) {
      case RoundMode::kHalfAwayFromZero:
        up = keep >= 0 && d[keep] >= '5';
        break;
      case RoundMode::kAwayFromZero:
        for (int i = std::max(keep, 0); i < kSignificantDigits && !up; ++i) up = d[i] != '0';
        break;
      case RoundMode::kTowardZero:
        break;
    }
  } else {
    up = mode == RoundMode::kAwayFromZero;  // far below the rounding position, but not zero
  }
  if (up) ++mantissa;
  if (mantissa == 0) return 0;
  const double out = FromDecimal(mantissa, -digits);
  return negative ? -out : out;
}

int64_t TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.0e18;
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(value);
}

void PreciseSum::Add(double value) {
  const double t = sum_ + value;
  if (std::fabs(sum_) >= std::fabs(value)) {
    compensation_ += (sum_ - t) + value;
  } else {
    compensation_ += (value - t) + sum_;
  }
  sum_ = t;
  largest_ = std::max(largest_, std::fabs(value));
}

double PreciseSum::Total() const {
  const double total = sum_ + compensation_;
  if (std::fabs(total) < largest_ * kRelativeTolerance) return 0;
  return total;
}

}  // namespace brondale
