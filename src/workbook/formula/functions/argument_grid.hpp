// A rectangle of values that a function argument stands for, read lazily:
// a reference cell by cell through the context (never copied, so a whole
// column costs what it stores), an array or a scalar in place. Lookups,
// criteria and SUMPRODUCT work on these instead of on full matrices.
// A reference of several blocks (a 3-D reference, a union) is no
// rectangle: ForEachNonBlank visits every block in turn, each cell's
// position counted within its block, so that counting functions count them
// all; as a rectangle it is 1 x 1 holding #VALUE!.
#pragma once

#include <algorithm>
#include <cstdint>

#include "workbook/formula/eval_context.hpp"

namespace brondale {

class ValueGrid {
 public:
  // `value` (a range, an array or a scalar) must outlive the grid.
  ValueGrid(const EvalValue& value, EvalContext& context);

  int32_t rows() const { return rows_; }
  int32_t cols() const { return cols_; }
  int64_t size() const { return static_cast<int64_t>(rows_) * cols_; }

  // The value at (row, col), 0-based; blank outside the rectangle or the sheet.
  EvalValue At(int32_t row, int32_t col) const;

  // Calls visit(row, col, value), 0-based, for every value that is not
  // blank, row by row, left to right.
  template <typename Visit>
  void ForEachNonBlank(Visit&& visit) const;

  // The rectangle of `rows` x `cols` whose top-left corner is (row, col) of
  // this one; it may reach beyond this one (SUMIF's sum range takes the
  // shape of the criteria range).
  ValueGrid Sub(int32_t row, int32_t col, int32_t rows, int32_t cols) const;

 private:
  enum class Kind : uint8_t { kRange, kAreas, kMatrix, kScalar };
  ValueGrid() = default;
  template <typename Visit>
  void ForEachInMatrix(Visit& visit) const;

  Kind kind_ = Kind::kScalar;
  EvalContext* context_ = nullptr;
  const EvalValue* value_ = nullptr;  // the argument (kMatrix: its array; kScalar: itself)
  RangeRef range_;                    // kRange: the cells, cut at the sheet's edges
  int32_t row0_ = 0, col0_ = 0;       // kMatrix, kScalar: the origin within the value
  int32_t rows_ = 1, cols_ = 1;
};

template <typename Visit>
void ValueGrid::ForEachInMatrix(Visit& visit) const {
  const int32_t source_rows = kind_ == Kind::kMatrix ? value_->array->rows : 1;
  const int32_t source_cols = kind_ == Kind::kMatrix ? value_->array->cols : 1;
  for (int32_t r = std::max(0, -row0_); r < rows_ && row0_ + r < source_rows; ++r) {
    for (int32_t c = std::max(0, -col0_); c < cols_ && col0_ + c < source_cols; ++c) {
      const EvalValue& v = kind_ == Kind::kMatrix ? value_->array->At(row0_ + r, col0_ + c) : *value_;
      if (!v.IsBlank()) visit(r, c, v);
    }
  }
}

template <typename Visit>
void ValueGrid::ForEachNonBlank(Visit&& visit) const {
  if (kind_ == Kind::kMatrix || kind_ == Kind::kScalar) {
    ForEachInMatrix(visit);
    return;
  }
  const std::span<const RangeRef> blocks =
      kind_ == Kind::kAreas ? ReferenceAreas(*value_) : std::span<const RangeRef>(&range_, 1);
  for (const RangeRef& block : blocks) {
    if (block.last_row < block.first_row || block.last_col < block.first_col) continue;
    // One reference captured: std::function keeps it without a heap block.
    struct State {
      Visit* visit;
      int32_t first_row, first_col;
    } state{&visit, block.first_row, block.first_col};
    context_->ForEachCell(block, [&state](int32_t row, int32_t col, const EvalValue& v) {
      if (!v.IsBlank()) (*state.visit)(row - state.first_row, col - state.first_col, v);
    });
  }
}

}  // namespace brondale
