// The sample readers of samples.hpp.
#include "workbook/formula/functions/samples.hpp"

#include <algorithm>

#include "workbook/formula/functions/argument_grid.hpp"

namespace brondale {

std::optional<ErrorCode> CollectNumbers(std::span<const EvalValue> args, EvalContext& context,
                                        std::vector<double>& out) {
  return ForEachNumber(args, context, [&out](double x) { out.push_back(x); });
}

std::optional<ErrorCode> CollectNumbersA(std::span<const EvalValue> args, EvalContext& context,
                                         std::vector<double>& out) {
  for (const EvalValue& arg : args) {
    if (arg.IsError()) return arg.error;
  }
  for (const EvalValue& arg : args) {
    if (arg.IsScalar()) {
      const NumberOrError n = ToNumber(arg);
      if (n.error) return n.error;
      out.push_back(n.number);
      continue;
    }
    std::optional<ErrorCode> error;
    ForEachValue(arg, context, [&](const EvalValue& v) {
      switch (v.type) {
        case EvalValue::Type::kNumber:
        case EvalValue::Type::kBoolean: out.push_back(v.number); break;
        case EvalValue::Type::kText: out.push_back(0); break;
        case EvalValue::Type::kError: error = v.error; return false;
        default: break;
      }
      return true;
    });
    if (error) return error;
  }
  return std::nullopt;
}

std::optional<ErrorCode> CollectPairs(const EvalValue& first, const EvalValue& second, EvalContext& context,
                                      std::vector<double>& xs, std::vector<double>& ys) {
  if (first.IsError()) return first.error;
  if (second.IsError()) return second.error;
  // Read lazily, so that whole columns cost what they hold.
  const ValueGrid a(first, context), b(second, context);
  if (a.rows() != b.rows() || a.cols() != b.cols()) return ErrorCode::kNA;
  std::optional<ErrorCode> error;
  for (const ValueGrid* grid : {&a, &b}) {
    grid->ForEachNonBlank([&error](int32_t, int32_t, const EvalValue& v) {
      if (v.IsError() && !error) error = v.error;
    });
    if (error) return error;
  }
  a.ForEachNonBlank([&](int32_t row, int32_t col, const EvalValue& v) {
    if (v.type != EvalValue::Type::kNumber) return;
    const EvalValue w = b.At(row, col);
    if (w.type != EvalValue::Type::kNumber) return;
    xs.push_back(v.number);
    ys.push_back(w.number);
  });
  return std::nullopt;
}

std::optional<ErrorCode> CollectSorted(std::span<const EvalValue> args, EvalContext& context,
                                       std::vector<double>& out) {
  if (const auto error = CollectNumbers(args, context, out)) return error;
  std::sort(out.begin(), out.end());
  return std::nullopt;
}

}  // namespace brondale
