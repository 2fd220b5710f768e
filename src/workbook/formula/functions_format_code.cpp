// Reading number format codes; see functions_format_code.hpp.
#include "workbook/formula/functions_format_code.hpp"

#include "workbook/formula/utf8_text.hpp"

namespace brondale {

char FormatLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsDigitPlaceholder(char c) { return c == '0' || c == '#' || c == '?'; }

std::string ZeroPadded(int64_t n, size_t width) {
  const std::string digits = std::to_string(n);
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), '0').append(digits);
}

char TakeElapsedTime(std::string_view format, size_t& i, int& count) {
  if (i >= format.size() || format[i] != '[') return 0;
  const size_t end = format.find(']', i);
  if (end == std::string_view::npos || end == i + 1) return 0;
  const char letter = FormatLower(format[i + 1]);
  if (letter != 'h' && letter != 'm' && letter != 's') return 0;
  for (size_t k = i + 1; k < end; ++k) {
    if (FormatLower(format[k]) != letter) return 0;
  }
  count = static_cast<int>(end - i - 1);
  i = end + 1;
  return letter;
}

int SplitFormatSections(std::string_view format, std::string_view (&sections)[kMaxFormatSections]) {
  int count = 0;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i <= format.size(); ++i) {
    if (i < format.size()) {
      const char c = format[i];
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == '\\' || c == '_' || c == '*') {
        ++i;
        continue;
      }
      if (c != ';') continue;
    }
    if (count == kMaxFormatSections) return -1;
    sections[count++] = format.substr(start, i - start);
    start = i + 1;
  }
  return count;
}

std::optional<bool> TakeFormatLiteral(std::string_view format, size_t& i, std::string& out) {
  const char c = format[i];
  if (c == '"') {
    const size_t end = format.find('"', i + 1);
    const size_t stop = end == std::string_view::npos ? format.size() : end;
    out += format.substr(i + 1, stop - i - 1);
    i = stop + 1;
    return true;
  }
  if (c == '\\' || c == '_' || c == '*') {
    size_t next = i + 1;
    if (next < format.size()) {
      const size_t before = next;
      DecodeNext(format, next);
      if (c == '\\') out += format.substr(before, next - before);
      if (c == '_') out += ' ';
    }
    i = next;
    return true;
  }
  if (c == '[') {
    const size_t end = format.find(']', i);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inside = format.substr(i + 1, end - i - 1);
    if (!inside.empty() && inside.front() == '$') {
      out += inside.substr(1, inside.find('-') == std::string_view::npos ? std::string_view::npos
                                                                           : inside.find('-') - 1);
    } else {
      // Colors are skipped; conditions are not understood, and elapsed
      // times (TakeElapsed) are no literal.
      size_t at = i;
      int ignored = 0;
      if (TakeElapsedTime(format, at, ignored)) return std::nullopt;
      for (char ch : inside) {
        if (!(ch >= 'A' && ch <= 'Z') && !(ch >= 'a' && ch <= 'z') && !(ch >= '0' && ch <= '9')) return std::nullopt;
      }
    }
    i = end + 1;
    return true;
  }
  return false;
}

bool IsDateSection(std::string_view section) {
  bool digits = false, date_letters = false, month_letter = false;
  for (size_t i = 0; i < section.size();) {
    int count = 0;
    if (TakeElapsedTime(section, i, count)) {
      date_letters = true;
      continue;
    }
    std::string ignored;
    const std::optional<bool> literal = TakeFormatLiteral(section, i, ignored);
    if (!literal) return false;
    if (*literal) continue;
    const char c = FormatLower(section[i]);
    if (IsDigitPlaceholder(c)) digits = true;
    if (c == 'd' || c == 'y' || c == 'h' || c == 's') date_letters = true;
    if (c == 'm') month_letter = true;
    if (c == 'e' && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) ++i;
    ++i;
  }
  return date_letters || (month_letter && !digits);
}

}  // namespace brondale
