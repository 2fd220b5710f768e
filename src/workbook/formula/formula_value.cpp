// Values of the formula engine and their coercions, as spreadsheet
// applications convert between numbers, texts and booleans.
#include "workbook/formula/formula_value.hpp"

#include <algorithm>

#include <charconv>
#include <cmath>

#include "workbook/model/number_text.hpp"
#include "workbook/numerics/numeric_rounding.hpp"
#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

// Rank in the order numbers < texts < booleans; errors last (never compared
// by spreadsheets, but the order must stay total).
int TypeRank(EvalValue::Type type) {
  switch (type) {
    case EvalValue::Type::kNumber: return 0;
    case EvalValue::Type::kText: return 1;
    case EvalValue::Type::kBoolean: return 2;
    case EvalValue::Type::kError: return 3;
    default: return 4;
  }
}

int Sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

const EvalValue& Matrix::At(int32_t row, int32_t col) const {
  static const EvalValue kBlank;
  if (row < 0 || col < 0 || row >= rows || col >= cols) return kBlank;
  const size_t index = static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col);
  return index < cells.size() ? cells[index] : kBlank;
}

EvalValue EvalValue::Number(double n) {
  if (!std::isfinite(n)) return Error(ErrorCode::kNum);
  EvalValue v;
  v.type = Type::kNumber;
  v.number = n;
  return v;
}

EvalValue EvalValue::Areas(std::vector<RangeRef> areas) {
  if (areas.size() == 1) return Range(areas.front());
  EvalValue v;
  v.type = Type::kAreas;
  if (!areas.empty()) v.range = areas.front();
  v.areas = std::make_shared<const std::vector<RangeRef>>(std::move(areas));
  return v;
}

std::span<const RangeRef> ReferenceAreas(const EvalValue& value) {
  if (value.type == EvalValue::Type::kRange) return {&value.range, 1};
  if (value.type == EvalValue::Type::kAreas && value.areas) return *value.areas;
  return {};
}

bool EvalValue::operator==(const EvalValue& other) const {
  if (type != other.type) return false;
  switch (type) {
    case Type::kEmpty:
    case Type::kMissing: return true;
    case Type::kNumber:
    case Type::kBoolean: return number == other.number;
    case Type::kText: return text == other.text;
    case Type::kError: return error == other.error;
    case Type::kRange:
      return range.sheet == other.range.sheet && range.first_row == other.range.first_row &&
             range.first_col == other.range.first_col && range.last_row == other.range.last_row &&
             range.last_col == other.range.last_col;
    case Type::kAreas: {
      const std::span<const RangeRef> mine = ReferenceAreas(*this), theirs = ReferenceAreas(other);
      return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(), [](const RangeRef& x, const RangeRef& y) {
        return x.sheet == y.sheet && x.first_row == y.first_row && x.first_col == y.first_col &&
               x.last_row == y.last_row && x.last_col == y.last_col;
      });
    }
    case Type::kArray:
      if (array == other.array) return true;
      if (!array || !other.array) return false;
      return array->rows == other.array->rows && array->cols == other.array->cols &&
             array->cells == other.array->cells;
  }
  return false;
}

std::optional<double> TextToNumber(std::string_view text) {
  text = TrimBlanks(text);
  bool percent = false;
  if (!text.empty() && text.back() == '%') {
    percent = true;
    text = TrimBlanks(text.substr(0, text.size() - 1));
  }
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  // Check the shape first: from_chars would also take "inf", "nan" and hex.
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return percent ? value / 100 : value;
}

ArrayTooLarge::ArrayTooLarge(int64_t rows, int64_t cols)
    : std::runtime_error("it works on an array of " + std::to_string(rows) + " x " + std::to_string(cols) +
                         " cells; the engine holds at most " + std::to_string(kMaxArrayCells) + " in one array") {}

size_t ArrayCells(int64_t rows, int64_t cols) {
  if (rows < 0 || cols < 0 || (cols > 0 && rows > kMaxArrayCells / cols)) throw ArrayTooLarge(rows, cols);
  return static_cast<size_t>(rows * cols);
}

NumberOrError ToNumber(const EvalValue& scalar) {
  switch (scalar.type) {
    case EvalValue::Type::kEmpty:
    case EvalValue::Type::kMissing: return {0, std::nullopt};
    case EvalValue::Type::kNumber:
    case EvalValue::Type::kBoolean: return {scalar.number, std::nullopt};
    case EvalValue::Type::kText: {
      const std::optional<double> n = TextToNumber(scalar.text);
      if (!n) return {0, ErrorCode::kValue};
      return {*n, std::nullopt};
    }
    case EvalValue::Type::kError: return {0, scalar.error};
    case EvalValue::Type::kRange:
    case EvalValue::Type::kAreas:
    case EvalValue::Type::kArray: break;
  }
  return {0, ErrorCode::kValue};
}

TextOrError ToText(const EvalValue& scalar) {
  switch (scalar.type) {
    case EvalValue::Type::kEmpty:
    case EvalValue::Type::kMissing: return {};
    case EvalValue::Type::kNumber:
      if (!std::isfinite(scalar.number)) return {{}, ErrorCode::kNum};
      return {FormatNumber(scalar.number), std::nullopt};
    case EvalValue::Type::kBoolean: return {scalar.number != 0 ? "TRUE" : "FALSE", std::nullopt};
    case EvalValue::Type::kText: return {scalar.text, std::nullopt};
    case EvalValue::Type::kError: return {{}, scalar.error};
    case EvalValue::Type::kRange:
    case EvalValue::Type::kAreas:
    case EvalValue::Type::kArray: break;
  }
  return {{}, ErrorCode::kValue};
}

BoolOrError ToBool(const EvalValue& scalar) {
  switch (scalar.type) {
    case EvalValue::Type::kEmpty:
    case EvalValue::Type::kMissing: return {false, std::nullopt};
    case EvalValue::Type::kNumber:
    case EvalValue::Type::kBoolean: return {scalar.number != 0, std::nullopt};
    case EvalValue::Type::kText:
      if (EqualNoCase(scalar.text, "TRUE")) return {true, std::nullopt};
      if (EqualNoCase(scalar.text, "FALSE")) return {false, std::nullopt};
      return {false, ErrorCode::kValue};
    case EvalValue::Type::kError: return {false, scalar.error};
    case EvalValue::Type::kRange:
    case EvalValue::Type::kAreas:
    case EvalValue::Type::kArray: break;
  }
  return {false, ErrorCode::kValue};
}

int CompareScalars(const EvalValue& a, const EvalValue& b) {
  // A blank takes the other side's type: 0, "" or FALSE.
  EvalValue::Type ta = a.type, tb = b.type;
  if (a.IsBlank() && b.IsBlank()) return 0;
  if (a.IsBlank()) ta = tb == EvalValue::Type::kError ? EvalValue::Type::kNumber : tb;
  if (b.IsBlank()) tb = ta == EvalValue::Type::kError ? EvalValue::Type::kNumber : ta;
  const int rank_a = TypeRank(ta), rank_b = TypeRank(tb);
  if (rank_a != rank_b) return rank_a < rank_b ? -1 : 1;
  switch (ta) {
    case EvalValue::Type::kNumber:
    case EvalValue::Type::kBoolean: {
      const double x = a.IsBlank() ? 0 : a.number;
      const double y = b.IsBlank() ? 0 : b.number;
      // Numbers equal up to rounding noise compare equal: 0.1+0.2=0.3.
      if (ta == EvalValue::Type::kNumber && ApproxEqual(x, y)) return 0;
      return Sign(x - y);
    }
    case EvalValue::Type::kText:
      return CompareNoCase(a.IsBlank() ? std::string_view() : std::string_view(a.text),
                           b.IsBlank() ? std::string_view() : std::string_view(b.text));
    case EvalValue::Type::kError:
      return Sign(static_cast<int>(a.error) - static_cast<int>(b.error));
    default: return 0;
  }
}

}  // namespace brondale
