// Table parts into the model; see table_parts.hpp.
#include "workbook/package/table_parts.hpp"

#include <charconv>
#include <string>

#include "workbook/model/cell_name.hpp"
#include "workbook/package/ooxml_escape.hpp"
#include "workbook/package/xml_scan.hpp"
#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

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
        block_read = ReadCellName(first, table.first_row, table.first_col) &&
                     ReadCellName(last, table.last_row, table.last_col) && table.first_row <= table.last_row &&
                     table.first_col <= table.last_col;
        if (!block_read) {
          fault = "gives table '" + table.display_name + "' the block " + QuotedExcerpt(ref) +
                  ", which is no block of cells";
        }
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
