// Lazy rectangles of argument values; see argument_grid.hpp.
#include "workbook/formula/functions/argument_grid.hpp"

#include "workbook/model/book_model.hpp"

namespace brondale {

ValueGrid::ValueGrid(const EvalValue& value, EvalContext& context) : context_(&context), value_(&value) {
  switch (value.type) {
    case EvalValue::Type::kRange:
      kind_ = Kind::kRange;
      range_ = value.range;
      rows_ = range_.rows();
      cols_ = range_.cols();
      break;
    case EvalValue::Type::kAreas:
      kind_ = Kind::kAreas;
      break;
    case EvalValue::Type::kArray:
      kind_ = Kind::kMatrix;
      rows_ = value.array ? value.array->rows : 0;
      cols_ = value.array ? value.array->cols : 0;
      break;
    default:
      kind_ = Kind::kScalar;
      break;
  }
}

EvalValue ValueGrid::At(int32_t row, int32_t col) const {
  if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return EvalValue::Empty();
  switch (kind_) {
    case Kind::kRange: {
      const int32_t r = range_.first_row + row, c = range_.first_col + col;
      if (r > range_.last_row || c > range_.last_col) return EvalValue::Empty();  // beyond the sheet
      return context_->CellValue(range_.sheet, r, c);
    }
    case Kind::kAreas: return EvalValue::Error(ErrorCode::kValue);
    case Kind::kMatrix: return value_->array->At(row0_ + row, col0_ + col);
    case Kind::kScalar: return row0_ + row == 0 && col0_ + col == 0 ? *value_ : EvalValue::Empty();
  }
  return EvalValue::Empty();
}

ValueGrid ValueGrid::Sub(int32_t row, int32_t col, int32_t rows, int32_t cols) const {
  ValueGrid out = *this;
  out.rows_ = std::max(rows, 0);
  out.cols_ = std::max(cols, 0);
  if (kind_ == Kind::kRange) {
    out.range_.first_row = range_.first_row + row;
    out.range_.first_col = range_.first_col + col;
    out.range_.last_row = std::min<int64_t>(static_cast<int64_t>(out.range_.first_row) + out.rows_ - 1, kMaxRows);
    out.range_.last_col = std::min<int64_t>(static_cast<int64_t>(out.range_.first_col) + out.cols_ - 1, kMaxCols);
  } else {
    out.row0_ = row0_ + row;
    out.col0_ = col0_ + col;
  }
  return out;
}

}  // namespace brondale
