#include "workbook/model/cell_name.hpp"

#include <algorithm>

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

}  // namespace brondale
