// Faults in formulas' texts in a user's words; see unreadable_formula.hpp.
#include "workbook/formula/unreadable_formula.hpp"

#include <cctype>
#include <optional>

#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

struct Construct {
  std::string what;     // "the implicit intersection operator"
  std::string written;  // its text in the formula
};

// The first construct the parser does not read, outside texts and quoted
// sheet names: the implicit intersection operator ("@A1:A9", outside a
// table reference's brackets) and spilled range references ("A1#").
std::optional<Construct> FindConstruct(std::string_view f) {
  int brackets = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '"' || (c == '\'' && brackets == 0)) {
      const size_t close = f.find(c, i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close;
      continue;
    }
    if (c == '\'' && brackets > 0) {
      ++i;  // an escaped character of a column name
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (brackets == 0 && c == '@') {
      return Construct{"the implicit intersection operator", std::string(f.substr(i, 1))};
    } else if (brackets == 0 && c == '#' && i > 0 && (std::isalnum(static_cast<unsigned char>(f[i - 1])) != 0)) {
      size_t start = i;
      while (start > 0 && (std::isalnum(static_cast<unsigned char>(f[start - 1])) != 0 || f[start - 1] == '$')) --start;
      return Construct{"a spilled range reference", std::string(f.substr(start, i + 1 - start))};
    }
  }
  return std::nullopt;
}

}  // namespace

std::string DescribeUnreadable(std::string_view formula, const FormulaSyntaxError& error, std::string_view subject) {
  const std::string quoted = std::string(subject) + " " + QuotedExcerpt("=" + std::string(formula));
  if (error.past_limits()) return quoted + " cannot be read: " + error.what();
  if (const std::optional<Construct> found = FindConstruct(formula)) {
    return quoted + " holds " + found->what + " (" + found->written + "), which this engine cannot read";
  }
  return quoted + " cannot be read at character " + std::to_string(error.position() + 2) + ": " + error.what();
}

}  // namespace brondale
