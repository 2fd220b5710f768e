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
// A date section reads `value` + `date_offset` as a serial of the 1900 date
// system (1462 for a workbook of the 1904 system).
std::optional<std::string> ApplyNumberFormat(double value, std::string_view format, double date_offset = 0);

}  // namespace brondale
