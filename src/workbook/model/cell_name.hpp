// Spreadsheet names of columns and cells, for messages.
#pragma once

#include <cstdint>
#include <string>

namespace brondale {

// "A" for column 1, "BD" for 56, "XFD" for 16384; col must be at least 1.
std::string ColumnName(int64_t col);
// "B3" for row 3, column 2; both at least 1.
std::string CellName(int64_t row, int64_t col);

}  // namespace brondale
