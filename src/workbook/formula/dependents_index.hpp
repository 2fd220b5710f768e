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
  // in the rows of `block`, plus those of blocks taller than kTallRows.
  template <typename Visit>
  void ForEachReader(const RangeRef& block, Visit&& visit) const;

  // Blocks of more rows than this (whole columns, long totals) are kept on a
  // list of their sheet that every query of the sheet reads.
  static constexpr int32_t kTallRows = 1024;

 private:
  static constexpr int32_t kRowsPerBucket = 64;
  struct Entry {
    int32_t first_row, last_row, first_col, last_col;
    FormulaId reader;
    bool Meets(const RangeRef& b) const {
      return first_row <= b.last_row && b.first_row <= last_row && first_col <= b.last_col && b.first_col <= last_col;
    }
  };
  struct SheetIndex {
    std::unordered_map<int32_t, std::vector<Entry>> buckets;  // by (row - 1) / kRowsPerBucket
    std::vector<Entry> tall;
  };
  std::vector<SheetIndex> sheets_;
};

template <typename Visit>
void DependentsIndex::ForEachReader(const RangeRef& block, Visit&& visit) const {
  if (block.sheet < 0 || static_cast<size_t>(block.sheet) >= sheets_.size()) return;
  const SheetIndex& index = sheets_[static_cast<size_t>(block.sheet)];
  for (const Entry& entry : index.tall) {
    if (entry.Meets(block)) visit(entry.reader);
  }
  if (index.buckets.empty()) return;
  const int32_t first = (block.first_row - 1) / kRowsPerBucket;
  const int32_t last = (block.last_row - 1) / kRowsPerBucket;
  // A tall edited block (a pasted column) may span more buckets than exist.
  if (static_cast<size_t>(last - first + 1) > index.buckets.size()) {
    for (const auto& [bucket, entries] : index.buckets) {
      if (bucket < first || bucket > last) continue;
      for (const Entry& entry : entries) {
        if (entry.Meets(block)) visit(entry.reader);
      }
    }
    return;
  }
  for (int32_t bucket = first; bucket <= last; ++bucket) {
    const auto found = index.buckets.find(bucket);
    if (found == index.buckets.end()) continue;
    for (const Entry& entry : found->second) {
      if (entry.Meets(block)) visit(entry.reader);
    }
  }
}

}  // namespace brondale
