// Which formulas read a block of cells: the reverse of the precedents, so that
// an edit finds the formulas it reaches without visiting the others. Built by
// DirtyCells as formulas are first met and kept while the workbook is loaded.
// Internal to the workbook component.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "workbook/formula/formula_value.hpp"

namespace brondale {

// A formula of the model: its sheet (0-based) and its index in the sheet's
// formula list, which stays its index while the workbook is loaded.
struct FormulaId {
  int32_t sheet = 0;
  uint32_t index = 0;
};

class DependentsIndex {
 public:
  // Records that `reader` reads the cells of `block`.
  void Add(FormulaId reader, const RangeRef& block);

  // Calls `visit(FormulaId)` for every formula recorded as reading a cell of
  // `block`. A formula may come more than once, and a formula that its cell
  // no longer holds may come: the caller checks. The cost follows the records
  // near `block`, plus those of blocks too large for the grids.
  template <typename Visit>
  void ForEachReader(const RangeRef& block, Visit&& visit) const;

 private:
  struct Entry {
    int32_t first_row, last_row, first_col, last_col;
    FormulaId reader;
    bool Meets(const RangeRef& b) const {
      return first_row <= b.last_row && b.first_row <= last_row && first_col <= b.last_col && b.first_col <= last_col;
    }
  };
  // A sheet cut into tiles of 2^row_shift rows by 2^col_shift columns; a
  // block is recorded in every tile it meets, when it meets at most
  // kMaxTiles of them.
  struct Grid {
    int row_shift;
    int col_shift;
    std::unordered_map<uint64_t, std::vector<Entry>> tiles;
    static uint64_t Key(int32_t tile_row, int32_t tile_col) {
      return (static_cast<uint64_t>(tile_row) << 32) | static_cast<uint32_t>(tile_col);
    }
    template <typename Visit>
    void ForEach(const RangeRef& block, Visit&& visit) const;
  };
  static constexpr int32_t kMaxTiles = 16;
  // Cells and short blocks in tiles of 16 x 16; longer ones (a column's
  // total, a table) in tiles of 1,024 x 64; larger ones (whole columns) on a
  // list of their sheet that every query of it reads.
  struct SheetIndex {
    Grid fine{4, 4, {}};
    Grid coarse{10, 6, {}};
    std::vector<Entry> large;
  };
  std::vector<SheetIndex> sheets_;
};

template <typename Visit>
void DependentsIndex::Grid::ForEach(const RangeRef& block, Visit&& visit) const {
  if (tiles.empty()) return;
  const int32_t r0 = (block.first_row - 1) >> row_shift, r1 = (block.last_row - 1) >> row_shift;
  const int32_t c0 = (block.first_col - 1) >> col_shift, c1 = (block.last_col - 1) >> col_shift;
  const auto visit_tile = [&](const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      if (entry.Meets(block)) visit(entry.reader);
    }
  };
  // An edited block larger than the grid's records: walk the records instead.
  if (static_cast<uint64_t>(r1 - r0 + 1) * static_cast<uint64_t>(c1 - c0 + 1) > tiles.size()) {
    for (const auto& [key, entries] : tiles) {
      const auto tile_row = static_cast<int32_t>(key >> 32), tile_col = static_cast<int32_t>(key & 0xffffffffu);
      if (tile_row >= r0 && tile_row <= r1 && tile_col >= c0 && tile_col <= c1) visit_tile(entries);
    }
    return;
  }
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      const auto found = tiles.find(Key(r, c));
      if (found != tiles.end()) visit_tile(found->second);
    }
  }
}

template <typename Visit>
void DependentsIndex::ForEachReader(const RangeRef& block, Visit&& visit) const {
  if (block.sheet < 0 || static_cast<size_t>(block.sheet) >= sheets_.size()) return;
  const SheetIndex& index = sheets_[static_cast<size_t>(block.sheet)];
  for (const Entry& entry : index.large) {
    if (entry.Meets(block)) visit(entry.reader);
  }
  index.fine.ForEach(block, visit);
  index.coarse.ForEach(block, visit);
}

}  // namespace brondale
