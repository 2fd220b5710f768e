#include "workbook/model/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace brondale {
namespace {

constexpr int kMaxDigits = 15;

// Significant digits (no trailing zeros) and decimal exponent of `value`
// rounded to the shortest precision that reads back exactly.
void ShortestDigits(double value, std::string& digits, int& exponent) {
  char buffer[64];
  for (int precision = 1; precision <= kMaxDigits; ++precision) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                std::chars_format::scientific, precision - 1);
    double back = 0;
    std::from_chars(buffer, result.ptr, back);
    if (back == value || precision == kMaxDigits) {
      std::string_view text(buffer, result.ptr - buffer);
      if (text.front() == '-') text.remove_prefix(1);
      const size_t e = text.find('e');
      digits.clear();
      for (char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
      }
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
      return;
    }
  }
}

}  // namespace

std::string FormatNumber(double value) {
  if (value == 0) return "0";
  std::string digits;
  int exponent = 0;
  ShortestDigits(value, digits, exponent);

  std::string out = value < 0 ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else if (static_cast<int>(digits.size()) <= exponent + 1) {
      out += digits;
      out.append(static_cast<size_t>(exponent + 1) - digits.size(), '0');
    } else {
      out += digits.substr(0, exponent + 1);
      out += '.';
      out += digits.substr(exponent + 1);
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "E-" : "E+";
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

std::optional<double> ParseCanonicalNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char first = text.front();
  if (first != '-' && (first < '0' || first > '9')) return std::nullopt;
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || FormatNumber(value) != text) return std::nullopt;
  return value;
}

}  // namespace brondale
