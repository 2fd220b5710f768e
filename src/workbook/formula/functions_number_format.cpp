// Number format codes; see functions_number_format.hpp. Digits come from
// the value's 15 significant digits, rounded half away from zero, as
// spreadsheet applications show them; date and time sections are in
// functions_date_format.cpp.
#include "workbook/formula/functions_number_format.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "workbook/formula/functions_format_code.hpp"
#include "workbook/formula/numeric_rounding.hpp"
#include "workbook/formula/utf8_text.hpp"
#include "workbook/model/number_text.hpp"

namespace brondale {
namespace {

struct NumberToken {
  enum Kind : uint8_t { kDigit, kPoint, kComma, kPercent, kExponent, kLiteral } kind;
  char ch = 0;  // kDigit: its placeholder; kExponent: its sign
  std::string literal;
};

// The decimal digits of |value| rounded to `decimals`, as whole digits
// (no leading zeros, "" for 0) and `decimals` fraction digits.
void DecimalDigitsOf(double value, int decimals, std::string& whole, std::string& fraction) {
  const double rounded = RoundDecimal(std::fabs(value), decimals, RoundMode::kHalfAwayFromZero);
  whole.clear();
  fraction.assign(static_cast<size_t>(decimals), '0');
  if (rounded == 0) return;
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::scientific, 14);
  std::string digits;
  const char* p = buffer;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
  const auto digit_at = [&](int power) {
    const int index = exponent - power;
    return index >= 0 && index < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(index)] : '0';
  };
  for (int power = exponent; power >= 0; --power) whole.push_back(digit_at(power));
  for (int k = 0; k < decimals; ++k) fraction[static_cast<size_t>(k)] = digit_at(-1 - k);
}

std::optional<std::string> FormatNumberSection(double value, std::string_view section, bool minus) {
  std::vector<NumberToken> tokens;
  bool seen_point = false, seen_exponent = false;
  for (size_t i = 0; i < section.size();) {
    std::string literal;
    const std::optional<bool> taken = TakeFormatLiteral(section, i, literal);
    if (!taken) return std::nullopt;
    if (*taken) {
      tokens.push_back({NumberToken::kLiteral, 0, std::move(literal)});
      continue;
    }
    const char c = section[i];
    if (IsDigitPlaceholder(c)) {
      tokens.push_back({NumberToken::kDigit, c, {}});
    } else if (c == '.' && !seen_point && !seen_exponent) {
      seen_point = true;
      tokens.push_back({NumberToken::kPoint, c, {}});
    } else if (c == ',' && !seen_exponent) {
      tokens.push_back({NumberToken::kComma, c, {}});
    } else if (c == '%') {
      tokens.push_back({NumberToken::kPercent, c, {}});
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-') &&
               !seen_exponent) {
      seen_exponent = true;
      tokens.push_back({NumberToken::kExponent, section[i + 1], {}});
      ++i;
    } else if (c == '/') {
      return std::nullopt;  // fractions
    } else {
      size_t next = i;
      DecodeNext(section, next);
      tokens.push_back({NumberToken::kLiteral, 0, std::string(section.substr(i, next - i))});
      i = next;
      continue;
    }
    ++i;
  }

  // Where the integer, fraction and exponent placeholders are.
  std::vector<size_t> whole_slots, fraction_slots, exponent_slots;
  int percents = 0;
  bool after_point = false, after_exponent = false;
  for (size_t k = 0; k < tokens.size(); ++k) {
    switch (tokens[k].kind) {
      case NumberToken::kDigit:
        (after_exponent ? exponent_slots : (after_point ? fraction_slots : whole_slots)).push_back(k);
        break;
      case NumberToken::kPoint: after_point = true; break;
      case NumberToken::kExponent: after_exponent = true; break;
      case NumberToken::kPercent: ++percents; break;
      default: break;
    }
  }
  // A comma between integer placeholders groups thousands; one after the
  // last placeholder of the number divides by 1000.
  bool grouping = false;
  int scaling = 0;
  const size_t number_end = exponent_slots.empty() ? tokens.size() : exponent_slots.front();
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind != NumberToken::kComma) continue;
    bool digit_before = false, digit_after_in_whole = false, digit_after = false;
    for (size_t j = 0; j < k; ++j) digit_before |= tokens[j].kind == NumberToken::kDigit;
    for (size_t j = k + 1; j < number_end; ++j) {
      if (tokens[j].kind == NumberToken::kDigit) {
        digit_after = true;
        if (!fraction_slots.empty() && j >= fraction_slots.front()) continue;
        digit_after_in_whole = true;
      }
    }
    if (digit_before && digit_after_in_whole) {
      grouping = true;
    } else if (digit_before && !digit_after) {
      ++scaling;
    } else {
      tokens[k].kind = NumberToken::kLiteral;
      tokens[k].literal = ",";
    }
  }
  if (whole_slots.empty() && (!fraction_slots.empty() || !exponent_slots.empty())) {
    // ".00" still shows the integer digits, just before the point.
    size_t at = 0;
    while (at < tokens.size() && tokens[at].kind != NumberToken::kPoint && tokens[at].kind != NumberToken::kDigit) ++at;
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), NumberToken{NumberToken::kDigit, '#', {}});
    for (auto* slots : {&fraction_slots, &exponent_slots}) {
      for (size_t& s : *slots) ++s;
    }
    whole_slots.push_back(at);
  }

  double v = std::fabs(value) * std::pow(100.0, percents) / std::pow(1000.0, scaling);
  const int decimals = static_cast<int>(fraction_slots.size());
  int exponent = 0;
  if (!exponent_slots.empty() && v != 0) {
    const int width = std::max<int>(1, static_cast<int>(whole_slots.size()));
    exponent = static_cast<int>(std::floor(std::log10(v))) - (width - 1);
    double mantissa = RoundDecimal(v / std::pow(10.0, exponent), decimals, RoundMode::kHalfAwayFromZero);
    if (mantissa >= std::pow(10.0, width)) {
      ++exponent;
      mantissa = RoundDecimal(v / std::pow(10.0, exponent), decimals, RoundMode::kHalfAwayFromZero);
    }
    v = mantissa;
  }
  std::string whole, fraction;
  DecimalDigitsOf(v, decimals, whole, fraction);
  // What rounds to zero shows no sign (LibreOffice: TEXT(-0.4,"0") is "0").
  if (whole.empty() && fraction.find_first_not_of('0') == std::string::npos) minus = false;

  // Integer digits right-aligned onto their placeholders; the first one
  // takes any digits left over. With grouping the whole run goes there.
  std::vector<std::string> slot_text(whole_slots.size());
  const size_t n = whole_slots.size();
  std::string grouped;
  for (size_t k = 0; k < std::max(n, whole.size()); ++k) {  // k counts from the right
    std::string piece;
    if (k < whole.size()) {
      piece = whole[whole.size() - 1 - k];
    } else {
      const char placeholder = tokens[whole_slots[n - 1 - k]].ch;
      if (placeholder == '0') piece = "0";
      if (placeholder == '?') piece = " ";
    }
    if (grouping) {
      if (k > 0 && k % 3 == 0 && !piece.empty() && piece != " ") grouped.insert(0, ",");
      grouped.insert(0, piece);
    } else {
      slot_text[k < n ? n - 1 - k : 0].insert(0, piece);
    }
  }
  if (grouping) slot_text[0] = grouped;
  // Trailing fraction zeros vanish under "#" and become spaces under "?".
  std::vector<std::string> fraction_text(fraction.size());
  bool trailing = true;
  for (size_t k = fraction.size(); k-- > 0;) {
    const char placeholder = tokens[fraction_slots[k]].ch;
    if (trailing && fraction[k] == '0' && placeholder != '0') {
      fraction_text[k] = placeholder == '?' ? " " : "";
    } else {
      trailing = false;
      fraction_text[k] = fraction[k];
    }
  }

  std::string out = minus ? "-" : "";
  size_t whole_index = 0, fraction_index = 0;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const NumberToken& t = tokens[k];
    switch (t.kind) {
      case NumberToken::kLiteral: out += t.literal; break;
      case NumberToken::kPoint:
        // A point with no digits after it is left out (LibreOffice: TEXT(5,"0.") is "5").
        if (!fraction_slots.empty()) out += '.';
        break;
      case NumberToken::kPercent: out += '%'; break;
      case NumberToken::kComma: break;
      case NumberToken::kExponent: {
        out += 'E';
        if (exponent < 0) {
          out += '-';
        } else if (t.ch == '+') {
          out += '+';
        }
        out += ZeroPadded(std::abs(exponent), exponent_slots.size());
        break;
      }
      case NumberToken::kDigit:
        if (whole_index < whole_slots.size() && whole_slots[whole_index] == k) {
          out += slot_text[whole_index++];
        } else if (fraction_index < fraction_slots.size() && fraction_slots[fraction_index] == k) {
          out += fraction_text[fraction_index++];
        }
        break;  // exponent placeholders are spelled with the E
    }
  }
  return out;
}

bool IsGeneral(std::string_view section) {
  return section.size() == 7 && EqualNoCase(section, "General");
}

}  // namespace

std::optional<std::string> ApplyNumberFormat(double value, std::string_view format, double date_offset) {
  if (format.empty()) return std::string();
  std::string_view sections[kMaxFormatSections];
  const int count = SplitFormatSections(format, sections);
  if (count <= 0) return std::nullopt;
  std::string_view section = sections[0];
  bool minus = value < 0;
  if (value < 0 && count >= 2) {
    section = sections[1];
    minus = false;
  } else if (value == 0 && count >= 3) {
    section = sections[2];
  }
  if (IsGeneral(section)) return FormatNumber(minus ? value : std::fabs(value));
  if (IsDateSection(section)) return FormatDateSection((minus ? value : std::fabs(value)) + date_offset, section);
  return FormatNumberSection(value, section, minus);
}

}  // namespace brondale
