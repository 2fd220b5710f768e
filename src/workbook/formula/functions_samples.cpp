// The sample readers of functions_samples.hpp.
#include "workbook/formula/functions_samples.hpp"

#include <algorithm>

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
  const Matrix a = ToMatrix(first, context);
  const Matrix b = ToMatrix(second, context);
  if (a.cells.size() != b.cells.size()) return ErrorCode::kNA;
  for (const Matrix* m : {&a, &b}) {
    for (const EvalValue& v : m->cells) {
      if (v.IsError()) return v.error;
    }
  }
  for (size_t i = 0; i < a.cells.size(); ++i) {
    if (a.cells[i].type == EvalValue::Type::kNumber && b.cells[i].type == EvalValue::Type::kNumber) {
      xs.push_back(a.cells[i].number);
      ys.push_back(b.cells[i].number);
    }
  }
  return std::nullopt;
}

std::optional<ErrorCode> CollectSorted(std::span<const EvalValue> args, EvalContext& context,
                                       std::vector<double>& out) {
  if (const auto error = CollectNumbers(args, context, out)) return error;
  std::sort(out.begin(), out.end());
  return std::nullopt;
}

}  // namespace brondale
