// Table references into blocks of cells; see book_references.hpp.
//
// What follows a table's name is one of
//   []  [Amount]  [#Totals]  [@Amount]  [@[Tax rate]]  [@]
//   [[#Headers],[#Data],[Amount]:[Tax]]  [[#This Row],[Amount]]
// with "'" escaping the next character of a column name ("[Price'[net']]").
#include <string>
#include <string_view>

#include "workbook/formula/book_references.hpp"
#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

enum SpecialItem : unsigned {
  kAll = 1,
  kData = 2,
  kHeaders = 4,
  kTotals = 8,
  kThisRow = 16,
};

struct TableSelection {
  std::string table;  // empty: the table that holds the formula
  unsigned items = 0;  // SpecialItem flags
  std::string first_column;  // empty: every column
  std::string last_column;   // empty: first_column alone
  bool readable = true;
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

// The special item a "#..." item names (#All, #Data, ...), 0 when it names none.
unsigned SpecialItemNamed(std::string_view item) {
  static constexpr std::pair<std::string_view, SpecialItem> kSpecialItems[] = {
      {"#All", kAll}, {"#Data", kData}, {"#Headers", kHeaders}, {"#Totals", kTotals}, {"#This Row", kThisRow}};
  for (const auto& [spelling, special] : kSpecialItems) {
    if (EqualNoCase(Trim(item), spelling)) return special;
  }
  return 0;
}

// The text inside the brackets at `pos` ("[...]"), escapes kept; moves `pos`
// past the closing bracket. False when no bracket opens at `pos`.
bool TakeBracketed(std::string_view text, size_t& pos, std::string_view& inside) {
  if (pos >= text.size() || text[pos] != '[') return false;
  int depth = 0;
  for (size_t p = pos; p < text.size(); ++p) {
    if (text[p] == '\'') {
      ++p;
    } else if (text[p] == '[') {
      ++depth;
    } else if (text[p] == ']' && --depth == 0) {
      inside = text.substr(pos + 1, p - pos - 1);
      pos = p + 1;
      return true;
    }
  }
  return false;
}

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

// A column item or a special item into `selection`.
void AddItem(std::string_view item, TableSelection& selection) {
  if (!Trim(item).empty() && Trim(item).front() == '#') {
    const unsigned special = SpecialItemNamed(item);
    if (special == 0) selection.readable = false;
    selection.items |= special;
  } else if (selection.first_column.empty()) {
    selection.first_column = Unescape(item);
  } else {
    selection.readable = false;
  }
}

TableSelection ReadSelection(std::string_view text) {
  TableSelection selection;
  const size_t open = text.find('[');
  selection.table.assign(text.substr(0, open));
  size_t pos = open;
  std::string_view inner;
  if (open == std::string_view::npos || !TakeBracketed(text, pos, inner) || pos != text.size()) {
    selection.readable = false;
    return selection;
  }
  inner = Trim(inner);
  if (!inner.empty() && inner.front() == '@') {
    selection.items |= kThisRow;
    inner = Trim(inner.substr(1));
  }
  if (inner.empty()) return selection;
  if (inner.front() != '[') {
    AddItem(inner, selection);
    return selection;
  }
  size_t p = 0;
  while (true) {
    std::string_view item;
    if (!TakeBracketed(inner, p, item)) {
      selection.readable = false;
      return selection;
    }
    AddItem(item, selection);
    SkipBlanks(inner, p);
    if (p < inner.size() && inner[p] == ':') {
      ++p;
      SkipBlanks(inner, p);
      if (selection.first_column.empty() || !selection.last_column.empty() || !TakeBracketed(inner, p, item)) {
        selection.readable = false;
        return selection;
      }
      selection.last_column = Unescape(item);
      SkipBlanks(inner, p);
    }
    if (p >= inner.size()) return selection;
    if (inner[p] != ',') {
      selection.readable = false;
      return selection;
    }
    ++p;
    SkipBlanks(inner, p);
  }
}

int32_t ColumnIndex(const Table& table, std::string_view name) {
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (EqualNoCase(table.columns[i], name)) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

std::optional<RangeRef> BookReferences::TableData(std::string_view name) const {
  for (const Table& table : book_.tables) {
    if (!EqualNoCase(table.display_name, name)) continue;
    const RangeRef range(table.sheet, table.first_row + table.header_rows, table.first_col,
                         table.last_row - table.totals_rows, table.last_col);
    if (range.first_row > range.last_row) return std::nullopt;
    return range;
  }
  return std::nullopt;
}

TableBlock BookReferences::ResolveTable(const Node& node, int32_t sheet, int32_t row, int32_t col) const {
  if (!node.ref.workbook.empty()) return {};
  const TableSelection selection = ReadSelection(node.text);
  if (!selection.readable) return {};
  const Table* table = nullptr;
  for (const Table& candidate : book_.tables) {
    const bool named = !selection.table.empty() && EqualNoCase(candidate.display_name, selection.table);
    const bool holds = selection.table.empty() && candidate.sheet == sheet && row >= candidate.first_row &&
                       row <= candidate.last_row && col >= candidate.first_col && col <= candidate.last_col;
    if (named || holds) {
      table = &candidate;
      break;
    }
  }
  if (table == nullptr) return {};

  RangeRef range;
  range.sheet = table->sheet;
  range.first_col = table->first_col;
  range.last_col = table->last_col;
  if (!selection.first_column.empty()) {
    const int32_t first = ColumnIndex(*table, selection.first_column);
    const int32_t last = selection.last_column.empty() ? first : ColumnIndex(*table, selection.last_column);
    if (first < 0 || last < 0) return {};
    range.first_col = table->first_col + std::min(first, last);
    range.last_col = table->first_col + std::max(first, last);
    if (range.last_col > table->last_col) return {};
  }

  const int32_t data_first = table->first_row + table->header_rows;
  const int32_t data_last = table->last_row - table->totals_rows;
  if (selection.items & kThisRow) {
    // The row of the formula, whichever sheet holds it, as spreadsheets
    // intersect a block with the formula's row.
    if (row < data_first || row > data_last) return {std::nullopt, ErrorCode::kValue};
    range.first_row = range.last_row = row;
    return {range, ErrorCode::kRef};
  }
  if (selection.items & kAll) {
    range.first_row = table->first_row;
    range.last_row = table->last_row;
    return {range, ErrorCode::kRef};
  }
  const unsigned items = selection.items == 0 ? kData : selection.items;
  if ((items & kHeaders) && (items & kTotals) && !(items & kData)) return {};  // not one block
  if ((items & kHeaders) && table->header_rows == 0) return {};
  if ((items & kTotals) && table->totals_rows == 0) return {};
  range.first_row = (items & kHeaders) ? table->first_row : ((items & kData) ? data_first : data_last + 1);
  range.last_row = (items & kTotals) ? table->last_row : ((items & kData) ? data_last : data_first - 1);
  if (range.first_row > range.last_row) return {};
  return {range, ErrorCode::kRef};
}

}  // namespace brondale
