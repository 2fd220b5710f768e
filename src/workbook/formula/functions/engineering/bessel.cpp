// The Bessel functions of whole order: BESSELJ and BESSELY of the first and
// second kind, BESSELI and BESSELK modified. The order is truncated; a
// negative order is #NUM!, as is an x of 0 or less for BESSELY and BESSELK,
// where they have no finite value. Values come from the standard library's
// cylindrical Bessel functions (series near 0, asymptotic expansions far
// out): within about 1E-13 of the value relative to it for x up to 100,
// 1E-11 for x in the hundreds, where digits go in reducing x.
#include <cmath>
#include <exception>

#include "workbook/formula/functions/family_tables.hpp"
#include "workbook/formula/functions/function_support.hpp"

namespace brondale {
namespace {

enum class Kind { kJ, kY, kI, kK };

constexpr double kLargeX = 1e5;

// Kind kKind of the given order at x; NaN where Y and K have no value.
template <Kind kKind>
double Evaluate(double order, double x) {
  switch (kKind) {
    case Kind::kJ:
    case Kind::kI: {
      const double magnitude = kKind == Kind::kJ ? std::cyl_bessel_j(order, std::fabs(x))
                                                 : std::cyl_bessel_i(order, std::fabs(x));
      return x < 0 && std::fmod(order, 2) != 0 ? -magnitude : magnitude;
    }
    case Kind::kY:
    case Kind::kK:
      if (x <= 0) return NAN;
      return kKind == Kind::kY ? std::cyl_neumann(order, x) : std::cyl_bessel_k(order, x);
  }
  return NAN;
}

// The standard library's cylindrical Bessel functions take x >= 0; J and I
// of a negative x follow from J_n(-x) = (-1)^n J_n(x), and so for I.
template <Kind kKind>
EvalValue Bessel(std::span<const EvalValue> args, EvalContext& context) {
  double v[2];
  if (const auto error = ReadNumbers(args, {0.0, 0.0}, v, context)) return ErrorValue(*error);
  const double x = v[0], order = std::trunc(v[1]);
  if (order < 0) return ErrorValue(ErrorCode::kNum);
  // The library refuses an x this large for I and K: I has long overflowed
  // and K, while the order is below x, long underflowed.
  if (kKind == Kind::kI && std::fabs(x) > kLargeX) return ErrorValue(ErrorCode::kNum);
  if (kKind == Kind::kK && x > kLargeX && order < x) return EvalValue::Number(0);
  double result = 0;
  try {
    result = Evaluate<kKind>(order, x);
  } catch (const std::exception&) {
    return ErrorValue(ErrorCode::kNum);  // beyond what the library's expansions reach
  }
  if (!std::isfinite(result)) return ErrorValue(ErrorCode::kNum);
  return EvalValue::Number(result);
}

constexpr FunctionInfo kFunctions[] = {
    {"BESSELI", 2, 2, Bessel<Kind::kI>},
    {"BESSELJ", 2, 2, Bessel<Kind::kJ>},
    {"BESSELK", 2, 2, Bessel<Kind::kK>},
    {"BESSELY", 2, 2, Bessel<Kind::kY>},
};

}  // namespace

std::span<const FunctionInfo> BesselFunctions() { return kFunctions; }

}  // namespace brondale
