#include "workbook/formula/precedents.hpp"

#include <algorithm>

namespace brondale {

int32_t FindSheetIndex(const Book& book, std::string_view name) {
  const auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
      if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
  };
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    if (same(book.sheets[i].name(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

std::optional<RangeRef> ResolveReference(const Book& book, const Reference& ref, int32_t sheet) {
  // A block of one sheet cannot stand for several sheets or another
  // workbook's cells; what INDIRECT makes of such a text gives #REF!.
  if (ref.broken || !ref.last_sheet.empty() || !ref.workbook.empty()) return std::nullopt;
  RangeRef range;
  if (ref.sheet.empty() && !ref.quoted_sheet) {
    range.sheet = sheet;
  } else {
    if (ref.resolved_sheet == Reference::kUnresolved) ref.resolved_sheet = FindSheetIndex(book, ref.sheet);
    range.sheet = ref.resolved_sheet;
  }
  if (range.sheet < 0) return std::nullopt;
  const bool whole_columns = ref.first.row == 0;
  const bool whole_rows = ref.first.col == 0;
  range.first_row = whole_columns ? 1 : std::min(ref.first.row, ref.last.row);
  range.last_row = whole_columns ? kMaxRows : std::max(ref.first.row, ref.last.row);
  range.first_col = whole_rows ? 1 : std::min(ref.first.col, ref.last.col);
  range.last_col = whole_rows ? kMaxCols : std::max(ref.first.col, ref.last.col);
  return range;
}

void FormulaPrecedents(const Book& book, const ParsedFormula& formula, int32_t sheet, std::vector<RangeRef>& out) {
  out.clear();
  for (const Reference* ref : formula.references) {
    if (const std::optional<RangeRef> range = ResolveReference(book, *ref, sheet)) out.push_back(*range);
  }
}

}  // namespace brondale
