// A block of cells in 1-based coordinates, first row and column not beyond
// the last: what the model copies and pastes and, with its sheet, what a
// formula's reference names. A single cell is a block of one.
#pragma once

#include <cstdint>

namespace brondale {

struct Block {
  int32_t first_row = 1;
  int32_t first_col = 1;
  int32_t last_row = 1;
  int32_t last_col = 1;
  int32_t rows() const { return last_row - first_row + 1; }
  int32_t cols() const { return last_col - first_col + 1; }
  bool IsCell() const { return first_row == last_row && first_col == last_col; }
};

}  // namespace brondale
