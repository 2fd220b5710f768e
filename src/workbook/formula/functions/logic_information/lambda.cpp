// LAMBDA, the functions that call one (MAP, REDUCE, SCAN, BYROW, BYCOL,
// MAKEARRAY) and ISOMITTED. The evaluator binds a LAMBDA's parameters and
// calls it (lambda_calls.cpp); these entries give the parser the names and
// counts of arguments, and the values a call gets where no LAMBDA is
// called: a LAMBDA written as a value is #CALC!, as .xlsx files define it.
#include "workbook/formula/functions/family_tables.hpp"
#include "workbook/formula/functions/function_support.hpp"
#include "workbook/formula/local_names.hpp"

namespace brondale {
namespace {

EvalValue Uncalled(std::span<const EvalValue>, EvalContext&) { return ErrorValue(ErrorCode::kCalc); }

// Reached only by a caller that evaluated the arguments without the
// evaluator's binding of the LAMBDA: #VALUE!, never a guess.
EvalValue Unbound(std::span<const EvalValue>, EvalContext&) { return ErrorValue(ErrorCode::kValue); }

// ISOMITTED(parameter): whether the call left the LAMBDA's argument empty.
EvalValue IsOmitted(std::span<const EvalValue> args, EvalContext&) {
  return EvalValue::Boolean(args[0].type == EvalValue::Type::kMissing);
}

constexpr FunctionInfo kFunctions[] = {
    {"BYCOL", 2, 2, Unbound, true},     {"BYROW", 2, 2, Unbound, true},     {"ISOMITTED", 1, 1, IsOmitted},
    {"LAMBDA", 1, 254, Uncalled},       {"MAKEARRAY", 3, 3, Unbound, true}, {"MAP", 2, kVariadic, Unbound, true},
    {"REDUCE", 3, 3, Unbound, true},    {"SCAN", 3, 3, Unbound, true},
};

}  // namespace

std::span<const FunctionInfo> LambdaFunctions() { return kFunctions; }

bool IsLambda(const FunctionInfo* function) { return function == &kFunctions[3]; }

LambdaHelper LambdaHelperOf(const FunctionInfo* function) {
  if (function < std::begin(kFunctions) || function >= std::end(kFunctions)) return LambdaHelper::kNone;
  const std::string_view name = function->name;
  if (name == "MAP") return LambdaHelper::kMap;
  if (name == "REDUCE") return LambdaHelper::kReduce;
  if (name == "SCAN") return LambdaHelper::kScan;
  if (name == "BYROW") return LambdaHelper::kByRow;
  if (name == "BYCOL") return LambdaHelper::kByCol;
  if (name == "MAKEARRAY") return LambdaHelper::kMakeArray;
  return LambdaHelper::kNone;
}

}  // namespace brondale
