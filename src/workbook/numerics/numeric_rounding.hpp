// Numbers as the formula engine compares and rounds them: the tolerant
// equality and the decimal rounding spreadsheet applications apply, so that
// binary fractions behave like the decimals people typed (0.1+0.2 equals 0.3,
// ROUND(2.675,2) is 2.68, INT(4.35*100) is 435).
#pragma once

#include <cstdint>

namespace brondale {

// Equal, or differing only in the last few bits (relative 2^-48), as
// spreadsheet comparisons and lookups treat numbers.
bool ApproxEqual(double a, double b);

// `value` rounded to 15 significant digits: the decimal a spreadsheet shows.
double Approx15(double value);
double ApproxFloor(double value);
double ApproxCeil(double value);

enum class RoundMode : uint8_t {
  kHalfAwayFromZero,  // ROUND
  kAwayFromZero,      // ROUNDUP
  kTowardZero,        // ROUNDDOWN, TRUNC
};

// `value` rounded to `digits` decimals (negative: tens, hundreds...),
// working on its 15-significant-digit decimal spelling rather than on the
// binary fraction. The result is the double nearest that decimal.
double RoundDecimal(double value, int digits, RoundMode mode);

// A double argument truncated toward zero and clamped into int64_t range
// (NaN gives 0): for counts, indexes and digit arguments.
int64_t TruncToInt(double value);

// Compensated sum (Neumaier), so long columns of cents add up exactly; a
// total that is only rounding noise against its addends reads as 0, as in
// spreadsheet applications (SUM(0.1,0.2,-0.3) is 0).
class PreciseSum {
 public:
  void Add(double value);
  double Total() const;

 private:
  double sum_ = 0;
  double compensation_ = 0;
  double largest_ = 0;
};

}  // namespace brondale
