#include "workbook/formula/dependents_index.hpp"

namespace brondale {

void DependentsIndex::Add(FormulaId reader, const RangeRef& block) {
  if (block.sheet < 0) return;
  if (sheets_.size() <= static_cast<size_t>(block.sheet)) sheets_.resize(static_cast<size_t>(block.sheet) + 1);
  SheetIndex& index = sheets_[static_cast<size_t>(block.sheet)];
  const Entry entry{block.first_row, block.last_row, block.first_col, block.last_col, reader};
  if (block.rows() > kTallRows) {
    index.tall.push_back(entry);
    return;
  }
  // A block spanning two buckets is recorded in both: a block of at most
  // kTallRows rows costs at most kTallRows / kRowsPerBucket + 1 records.
  const int32_t first = (block.first_row - 1) / kRowsPerBucket;
  const int32_t last = (block.last_row - 1) / kRowsPerBucket;
  for (int32_t bucket = first; bucket <= last; ++bucket) index.buckets[bucket].push_back(entry);
}

}  // namespace brondale
