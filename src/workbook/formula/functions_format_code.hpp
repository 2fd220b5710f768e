// Reading number format codes, shared by the number and the date halves of
// TEXT's formatting (functions_number_format.cpp, functions_date_format.cpp):
// sections, literals, elapsed-time brackets. Internal to the function library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brondale {

inline constexpr int kMaxFormatSections = 4;

char FormatLower(char c);
bool IsDigitPlaceholder(char c);
// n in decimal with zeros in front up to `width` digits.
std::string ZeroPadded(int64_t n, size_t width);

// 'h', 'm' or 's' for a bracketed elapsed time at format[i] ("[h]", "[mm]"),
// with its length in `count` and `i` past it; 0 when there is none there.
char TakeElapsedTime(std::string_view format, size_t& i, int& count);

// Splits at ';' outside quotes and escapes: the count, or -1 for more than
// kMaxFormatSections.
int SplitFormatSections(std::string_view format, std::string_view (&sections)[kMaxFormatSections]);

// A literal at format[i] that is quoted, escaped, a space of a width (_x),
// a fill (*x) or a bracketed color or currency; consumed into `out`. False
// when format[i] is not such a literal; nullopt for an unsupported bracket.
std::optional<bool> TakeFormatLiteral(std::string_view format, size_t& i, std::string& out);

// Whether a section formats dates and times rather than numbers.
bool IsDateSection(std::string_view section);

// A non-negative serial through a date and time section; nullopt for what
// is not supported.
std::optional<std::string> FormatDateSection(double value, std::string_view section);

}  // namespace brondale
