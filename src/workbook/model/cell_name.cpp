#include "workbook/model/cell_name.hpp"

#include <algorithm>
#include <charconv>

#include "workbook/model/book_model.hpp"

namespace brondale {

std::string ColumnName(int64_t col) {
  std::string name;
  while (col > 0) {
    --col;
    name.push_back(static_cast<char>('A' + col % 26));
    col /= 26;
  }
  std::reverse(name.begin(), name.end());
  return name;
}

std::string CellName(int64_t row, int64_t col) { return ColumnName(col) + std::to_string(row); }

bool ReadCellName(std::string_view text, int32_t& row, int32_t& col) {
  size_t i = 0;
  int64_t c = 0;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
    c = c * 26 + ((text[i] | 0x20) - 'a' + 1);
    if (c > kMaxCols) return false;
    ++i;
  }
  if (i == 0 || i == text.size()) return false;
  int64_t r = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), r);
  if (ec != std::errc() || end != text.data() + text.size() || r < 1 || r > kMaxRows) return false;
  row = static_cast<int32_t>(r);
  col = static_cast<int32_t>(c);
  return true;
}

}  // namespace brondale
