// Spreadsheet names of columns and cells, for messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brondale {

// "A" for column 1, "BD" for 56, "XFD" for 16384; col must be at least 1.
std::string ColumnName(int64_t col);
// "B3" for row 3, column 2; both at least 1.
std::string CellName(int64_t row, int64_t col);
// The inverse: "B3" (either case) into row 3, column 2; false unless `text`
// is exactly a cell name within a worksheet's limits.
bool ReadCellName(std::string_view text, int32_t& row, int32_t& col);

}  // namespace brondale
