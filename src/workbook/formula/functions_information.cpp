// ISBLANK, ISNUMBER, ISTEXT, ISERROR, ISERR, ISNA, NA: what kind of value an
// argument holds. A reference to several cells is read by implicit
// intersection first; when that fails the #VALUE! is what gets tested.
#include "workbook/formula/functions_support.hpp"

namespace brondale {
namespace {

template <bool (*Test)(const EvalValue&)>
EvalValue Is(std::span<const EvalValue> args, EvalContext& context) {
  const EvalValue& arg = args[0];
  return EvalValue::Boolean(Test(arg.IsScalar() ? arg : ToScalar(arg, context)));
}

bool Blank(const EvalValue& v) { return v.IsBlank(); }
bool Number(const EvalValue& v) { return v.type == EvalValue::Type::kNumber; }
bool Text(const EvalValue& v) { return v.type == EvalValue::Type::kText; }
bool AnyError(const EvalValue& v) { return v.IsError(); }
bool ErrorButNa(const EvalValue& v) { return v.IsError() && v.error != ErrorCode::kNA; }
bool Na(const EvalValue& v) { return v.IsError() && v.error == ErrorCode::kNA; }

EvalValue NotAvailable(std::span<const EvalValue>, EvalContext&) { return ErrorValue(ErrorCode::kNA); }

constexpr FunctionInfo kFunctions[] = {
    {"ISBLANK", 1, 1, Is<Blank>},   {"ISERR", 1, 1, Is<ErrorButNa>}, {"ISERROR", 1, 1, Is<AnyError>},
    {"ISNA", 1, 1, Is<Na>},         {"ISNUMBER", 1, 1, Is<Number>},  {"ISTEXT", 1, 1, Is<Text>},
    {"NA", 0, 0, NotAvailable},
};

}  // namespace

std::span<const FunctionInfo> InformationFunctions() { return kFunctions; }

}  // namespace brondale
