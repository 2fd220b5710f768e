// The date argument every date and finance function shares: a number, or a
// text that reads as a number or a date (base/date_text.hpp). Internal to
// the function library.
#pragma once

#include <optional>

#include "workbook/formula/functions/function_support.hpp"
#include "workbook/numerics/day_count.hpp"

namespace brondale {

// A date or time argument as a serial of the workbook's date system: a
// number as it is, a text that is a number or a date and time, else #VALUE!.
NumberOrError ArgDateSerial(const EvalValue& arg, EvalContext& context);

// A date argument read as every date function reads it (a number, or a
// text that is a date), its time dropped, moved into the 1900 system
// whatever the workbook's. Sets `error` and gives nullopt when the
// argument is no date (#VALUE!) or lies outside the calendar (#NUM!).
std::optional<Day> ReadDay(const EvalValue& arg, EvalContext& context, std::optional<ErrorCode>& error);

}  // namespace brondale
