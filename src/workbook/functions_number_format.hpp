// Number format codes as spreadsheet cells use them, for TEXT: up to four
// sections (positive;negative;zero;text), digit placeholders 0 # ?,
// thousands separators and scaling commas, %, E+00, quoted and escaped
// literals, and dates and times (d dd ddd dddd, m mm mmm mmmm mmmmm, yy
// yyyy, h hh, m mm for minutes, s ss, AM/PM, A/P, elapsed [h] [mm] [ss])
// in English, "General". Conditions ([>100]), fractions (# ?/?) and
// fractions of seconds are not supported.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brondale {

// `value` spelled through `format`, or nullopt when the code is not supported.
std::optional<std::string> ApplyNumberFormat(double value, std::string_view format);

}  // namespace brondale
