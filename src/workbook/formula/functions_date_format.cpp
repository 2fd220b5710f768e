// Date and time sections of number format codes, for TEXT: English month
// and day names, "m" read as minutes beside hours or seconds, seconds cut
// off rather than rounded.
#include <cmath>
#include <vector>

#include "workbook/base/date_serial.hpp"
#include "workbook/formula/functions_format_code.hpp"
#include "workbook/formula/utf8_text.hpp"

namespace brondale {
namespace {

constexpr std::string_view kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};

struct DateToken {
  // y m d h s; 'M' minutes; elapsed 'H' hours, 'N' minutes, 'S' seconds;
  // 'a' AM/PM, 'p' A/P; 0 a literal.
  char letter = 0;
  int count = 0;
  std::string literal;
};

}  // namespace

std::optional<std::string> FormatDateSection(double value, std::string_view section) {
  if (value < 0) return std::nullopt;
  std::vector<DateToken> tokens;
  bool twelve_hour = false;
  for (size_t i = 0; i < section.size();) {
    int count = 0;
    if (const char elapsed = TakeElapsedTime(section, i, count)) {
      tokens.push_back({elapsed == 'h' ? 'H' : (elapsed == 'm' ? 'N' : 'S'), count, {}});
      continue;
    }
    std::string literal;
    const std::optional<bool> taken = TakeFormatLiteral(section, i, literal);
    if (!taken) return std::nullopt;
    if (*taken) {
      tokens.push_back({0, 0, std::move(literal)});
      continue;
    }
    const char c = FormatLower(section[i]);
    if (c == 'a' && section.substr(i, 5).size() == 5 && FormatLower(section[i + 1]) == 'm' && section[i + 2] == '/' &&
        FormatLower(section[i + 3]) == 'p' && FormatLower(section[i + 4]) == 'm') {
      tokens.push_back({'a', section[i] == 'a' ? 1 : 0, {}});
      twelve_hour = true;
      i += 5;
      continue;
    }
    if (c == 'a' && i + 2 < section.size() && section[i + 1] == '/' && FormatLower(section[i + 2]) == 'p') {
      tokens.push_back({'p', section[i] == 'a' ? 1 : 0, {}});
      twelve_hour = true;
      i += 3;
      continue;
    }
    if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') {
      int count = 0;
      while (i < section.size() && FormatLower(section[i]) == c) ++count, ++i;
      tokens.push_back({c, count, {}});
      continue;
    }
    size_t next = i;
    DecodeNext(section, next);
    tokens.push_back({0, 0, std::string(section.substr(i, next - i))});
    i = next;
  }
  // "m" next to hours or seconds means minutes.
  const auto neighbour = [&](size_t k, std::ptrdiff_t step) -> char {
    const auto size = static_cast<std::ptrdiff_t>(tokens.size());
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(k) + step; j >= 0 && j < size; j += step) {
      if (tokens[static_cast<size_t>(j)].letter != 0) return tokens[static_cast<size_t>(j)].letter;
    }
    return 0;
  };
  for (size_t k = 0; k < tokens.size(); ++k) {
    const char before = neighbour(k, -1), after = neighbour(k, 1);
    if (tokens[k].letter == 'm' && tokens[k].count <= 2 &&
        (before == 'h' || before == 'H' || after == 's' || after == 'S')) {
      tokens[k].letter = 'M';
    }
  }

  // Time to the millisecond, then whole seconds cut off rather than rounded,
  // as LibreOffice shows them (0.999999 is 23:59:59, not the next day).
  double days = std::floor(value);
  int64_t seconds = std::llround((value - days) * 86400000.0) / 1000;
  if (seconds >= 86400) {
    days += 1;
    seconds -= 86400;
  }
  const std::optional<CivilDate> date = SerialToDate(days);
  if (!date) return std::nullopt;
  const int64_t elapsed_seconds = static_cast<int64_t>(days) * 86400 + seconds;
  const int hour = static_cast<int>(seconds / 3600), minute = static_cast<int>(seconds / 60 % 60);
  const int second = static_cast<int>(seconds % 60);
  const auto two = [](int64_t n) { return ZeroPadded(n, 2); };

  std::string out;
  for (const DateToken& t : tokens) {
    switch (t.letter) {
      case 0: out += t.literal; break;
      case 'y': out += t.count <= 2 ? two(date->year % 100) : std::to_string(date->year); break;
      case 'm':
        if (t.count == 1) out += std::to_string(date->month);
        if (t.count == 2) out += two(date->month);
        if (t.count == 3) out += kMonthNames[date->month - 1].substr(0, 3);
        if (t.count == 4) out += kMonthNames[date->month - 1];
        if (t.count >= 5) out += kMonthNames[date->month - 1].substr(0, 1);
        break;
      case 'd': {
        const std::string_view name = kDayNames[DayOfWeek(static_cast<int64_t>(days))];
        if (t.count == 1) out += std::to_string(date->day);
        if (t.count == 2) out += two(date->day);
        if (t.count == 3) out += name.substr(0, 3);
        if (t.count >= 4) out += name;
        break;
      }
      case 'h': {
        const int h = twelve_hour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
        out += t.count == 1 ? std::to_string(h) : two(h);
        break;
      }
      case 'M': out += t.count == 1 ? std::to_string(minute) : two(minute); break;
      case 'H': out += ZeroPadded(elapsed_seconds / 3600, static_cast<size_t>(t.count)); break;
      case 'N': out += ZeroPadded(elapsed_seconds / 60, static_cast<size_t>(t.count)); break;
      case 'S': out += ZeroPadded(elapsed_seconds, static_cast<size_t>(t.count)); break;
      case 's': out += t.count == 1 ? std::to_string(second) : two(second); break;
      case 'a': out += hour < 12 ? (t.count ? "am" : "AM") : (t.count ? "pm" : "PM"); break;
      case 'p': out += hour < 12 ? (t.count ? "a" : "A") : (t.count ? "p" : "P"); break;
      default: break;
    }
  }
  return out;
}

}  // namespace brondale
