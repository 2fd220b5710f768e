// The Bessel functions of whole order: BESSELJ and BESSELY of the first and
// second kind, BESSELI and BESSELK modified. The order is truncated; a
// negative order is #NUM!, as is an x of 0 or less for BESSELY and BESSELK,
// where they have no finite value.
#include <cmath>

#include "workbook/formula/functions_support.hpp"

namespace brondale {
namespace {

enum class Kind { kJ, kY, kI, kK };

// The standard library's cylindrical Bessel functions take x >= 0; J and I
// of a negative x follow from J_n(-x) = (-1)^n J_n(x), and so for I.
template <Kind kKind>
EvalValue Bessel(std::span<const EvalValue> args, EvalContext& context) {
  double v[2];
  if (const auto error = ReadNumbers(args, {0.0, 0.0}, v, context)) return ErrorValue(*error);
  const double x = v[0], order = std::trunc(v[1]);
  if (order < 0) return ErrorValue(ErrorCode::kNum);
  double result = 0;
  switch (kKind) {
    case Kind::kJ:
    case Kind::kI: {
      const double magnitude = kKind == Kind::kJ ? std::cyl_bessel_j(order, std::fabs(x))
                                                 : std::cyl_bessel_i(order, std::fabs(x));
      result = x < 0 && std::fmod(order, 2) != 0 ? -magnitude : magnitude;
      break;
    }
    case Kind::kY:
    case Kind::kK:
      if (x <= 0) return ErrorValue(ErrorCode::kNum);
      result = kKind == Kind::kY ? std::cyl_neumann(order, x) : std::cyl_bessel_k(order, x);
      break;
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
