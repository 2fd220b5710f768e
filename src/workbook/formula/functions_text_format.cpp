// TEXT(value, format): a number spelled through a number format code
// (functions_number_format.hpp). A text that is no number comes back as it
// is, a boolean as TRUE or FALSE (.xlsx; LibreOffice, whose booleans are
// numbers, formats 1 or 0); an unsupported format code is #VALUE!.
#include "workbook/formula/functions_number_format.hpp"
#include "workbook/formula/functions_support.hpp"

namespace brondale {
namespace {

EvalValue Text(std::span<const EvalValue> args, EvalContext& context) {
  const EvalValue value = args[0].IsScalar() ? args[0] : ToScalar(args[0], context);
  const TextOrError format = ArgText(args[1], context);
  double number = 0;
  switch (value.type) {
    case EvalValue::Type::kError: return value;
    case EvalValue::Type::kBoolean: return EvalValue::Text(value.number != 0 ? "TRUE" : "FALSE");
    case EvalValue::Type::kText: {
      const std::optional<double> n = TextToNumber(value.text);
      if (!n) return value;
      number = *n;
      break;
    }
    case EvalValue::Type::kNumber: number = value.number; break;
    default: break;  // blank: 0
  }
  if (format.error) return ErrorValue(*format.error);
  std::optional<std::string> out = ApplyNumberFormat(number, format.text, context.DateOffset());
  if (!out) return ErrorValue(ErrorCode::kValue);
  return EvalValue::Text(std::move(*out));
}

constexpr FunctionInfo kFunctions[] = {
    {"TEXT", 2, 2, Text},
};

}  // namespace

std::span<const FunctionInfo> TextFormatFunctions() { return kFunctions; }

}  // namespace brondale
