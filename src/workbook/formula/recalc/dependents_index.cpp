#include "workbook/formula/recalc/dependents_index.hpp"

namespace brondale {

void DependentsIndex::Add(FormulaId reader, const RangeRef& block) {
  if (block.sheet < 0) return;
  if (sheets_.size() <= static_cast<size_t>(block.sheet)) sheets_.resize(static_cast<size_t>(block.sheet) + 1);
  SheetIndex& index = sheets_[static_cast<size_t>(block.sheet)];
  const Entry entry{block.first_row, block.last_row, block.first_col, block.last_col, reader};
  for (Grid* grid : {&index.fine, &index.coarse}) {
    const int32_t r0 = (block.first_row - 1) >> grid->row_shift, r1 = (block.last_row - 1) >> grid->row_shift;
    const int32_t c0 = (block.first_col - 1) >> grid->col_shift, c1 = (block.last_col - 1) >> grid->col_shift;
    if (static_cast<int64_t>(r1 - r0 + 1) * (c1 - c0 + 1) > kMaxTiles) continue;
    for (int32_t r = r0; r <= r1; ++r) {
      for (int32_t c = c0; c <= c1; ++c) grid->tiles[Grid::Key(r, c)].push_back(entry);
    }
    return;
  }
  index.large.push_back(entry);
}

}  // namespace brondale
