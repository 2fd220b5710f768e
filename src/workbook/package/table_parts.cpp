// Table parts into the model; see table_parts.hpp.
#include "workbook/package/table_parts.hpp"

#include <charconv>
#include <string>

#include "workbook/package/ooxml_escape.hpp"
#include "workbook/package/xml_scan.hpp"

namespace brondale {
namespace {

// "B3" into row 3, column 2; false unless `text` is exactly a cell within
// the sheet's limits.
bool ReadCell(std::string_view text, int32_t& row, int32_t& col) {
  size_t i = 0;
  int64_t c = 0;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
    c = c * 26 + ((text[i] | 0x20) - 'a' + 1);
    if (c > kMaxCols) return false;
    ++i;
  }
  if (i == 0 || i == text.size()) return false;
  int64_t r = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), r);
  if (ec != std::errc() || end != text.data() + text.size() || r < 1 || r > kMaxRows) return false;
  row = static_cast<int32_t>(r);
  col = static_cast<int32_t>(c);
  return true;
}

int32_t ReadCount(std::string_view text, int32_t fallback) {
  int32_t value = fallback;
  if (!text.empty()) std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

Table ReadTablePart(std::string_view xml, int32_t sheet) {
  struct Handler {
    Table table;
    bool block_read = false;
    std::string fault;
    void Open(std::string_view element, const XmlAttributes& a) {
      if (element == "table") {
        table.name = a.Get("name");
        table.display_name = a.Get("displayName", table.name);
        // A header row unless the part says there is none; no totals row
        // unless it says there is one.
        table.header_rows = ReadCount(a.Get("headerRowCount"), 1) > 0 ? 1 : 0;
        table.totals_rows = ReadCount(a.Get("totalsRowCount"), 0) > 0 ? 1 : 0;
        const std::string_view ref = a.Get("ref");
        const size_t colon = ref.find(':');
        const std::string_view first = ref.substr(0, colon);
        const std::string_view last = colon == std::string_view::npos ? first : ref.substr(colon + 1);
        block_read = ReadCell(first, table.first_row, table.first_col) &&
                     ReadCell(last, table.last_row, table.last_col) && table.first_row <= table.last_row &&
                     table.first_col <= table.last_col;
        if (!block_read) fault = "gives table '" + table.display_name + "' the block \"" + std::string(ref) +
                                 "\", which is no block of cells";
      } else if (element == "tableColumn") {
        table.columns.push_back(DecodeOoxmlEscapes(a.Get("name")));
      }
    }
    void Close(std::string_view) {}
    void Text(std::string_view) {}
  } handler;
  handler.table.sheet = sheet;
  ScanXml(xml, handler);
  if (!handler.fault.empty()) throw XmlFault(handler.fault);
  if (!handler.block_read) throw XmlFault("holds no table");
  return std::move(handler.table);
}

}  // namespace brondale
