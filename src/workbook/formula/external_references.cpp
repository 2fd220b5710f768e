// References to other workbooks, answered from the values the package keeps
// of their cells; see book_references.hpp.
#include <algorithm>
#include <charconv>
#include <string>

#include "workbook/formula/book_references.hpp"
#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

std::string_view FileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The linked workbook a reference's workbook part names: "[2]" by its place,
// "[Book.xlsx]" and "C:\x\[Book.xlsx]" by the file its link names.
const ExternalBook* FindBook(const Book& book, std::string_view written) {
  const size_t open = written.find('[');
  const size_t close = written.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return nullptr;
  const std::string_view inside = written.substr(open + 1, close - open - 1);
  size_t index = 0;
  const auto [end, ec] = std::from_chars(inside.data(), inside.data() + inside.size(), index);
  if (ec == std::errc() && end == inside.data() + inside.size()) {
    return index >= 1 && index <= book.external_books.size() ? &book.external_books[index - 1] : nullptr;
  }
  for (const ExternalBook& linked : book.external_books) {
    if (!linked.target.empty() && EqualNoCase(FileName(linked.target), inside)) return &linked;
  }
  return nullptr;
}

EvalValue CachedValue(const ExternalBook::Cell& cell) {
  switch (cell.kind) {
    case CellKind::kNumber: return EvalValue::Number(cell.number);
    case CellKind::kText: return EvalValue::Text(cell.text);
    case CellKind::kBoolean: return EvalValue::Boolean(cell.code != 0);
    case CellKind::kError: return EvalValue::Error(static_cast<ErrorCode>(cell.code));
    default: return EvalValue::Empty();
  }
}

}  // namespace

EvalValue BookReferences::ExternalValue(const Reference& ref) const {
  const EvalValue no_reference = EvalValue::Error(ErrorCode::kRef);
  if (ref.broken || !ref.last_sheet.empty() || ref.sheet.empty()) return no_reference;
  const ExternalBook* linked = FindBook(book_, ref.workbook);
  if (linked == nullptr) return no_reference;
  int32_t sheet = -1;
  for (size_t i = 0; i < linked->sheet_names.size(); ++i) {
    if (EqualNoCase(linked->sheet_names[i], ref.sheet)) sheet = static_cast<int32_t>(i);
  }
  if (sheet < 0) return no_reference;
  Reference local = ref;
  local.workbook.clear();
  local.sheet.clear();
  local.quoted_sheet = false;
  const std::optional<RangeRef> block = Resolve(local, 0);
  if (!block) return no_reference;
  const auto first = std::lower_bound(
      linked->cells.begin(), linked->cells.end(), std::make_pair(sheet, block->first_row),
      [](const ExternalBook::Cell& c, const std::pair<int32_t, int32_t>& key) {
        return c.sheet != key.first ? c.sheet < key.first : c.row < key.second;
      });
  if (block->IsCell()) {
    for (auto it = first; it != linked->cells.end() && it->sheet == sheet && it->row == block->first_row; ++it) {
      if (it->col == block->first_col) return CachedValue(*it);
    }
    return EvalValue::Empty();
  }
  // A block the package keeps values of is small: what formulas read of it.
  const int64_t size = static_cast<int64_t>(block->rows()) * block->cols();
  if (size > 1 << 20) return no_reference;
  auto values = std::make_shared<Matrix>();
  values->rows = block->rows();
  values->cols = block->cols();
  values->cells.resize(static_cast<size_t>(size));
  for (auto it = first; it != linked->cells.end() && it->sheet == sheet && it->row <= block->last_row; ++it) {
    if (it->col < block->first_col || it->col > block->last_col) continue;
    values->cells[static_cast<size_t>(it->row - block->first_row) * static_cast<size_t>(values->cols) +
                  static_cast<size_t>(it->col - block->first_col)] = CachedValue(*it);
  }
  return EvalValue::Array(std::move(values));
}

}  // namespace brondale
