// External link parts into the model; see external_links.hpp.
#include "workbook/package/external_links.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "workbook/model/cell_name.hpp"
#include "workbook/package/ooxml_escape.hpp"
#include "workbook/package/xml_scan.hpp"
#include "workbook/text/utf8_text.hpp"

namespace brondale {
ExternalBook ReadExternalLinkPart(std::string_view xml) {
  struct Handler {
    ExternalBook book;
    int32_t sheet = -1;
    bool in_cell = false, in_value = false;
    std::string type, value, fault;
    ExternalBook::Cell cell;
    void Open(std::string_view element, const XmlAttributes& a) {
      if (element == "sheetName") {
        book.sheet_names.emplace_back(a.Get("val"));
      } else if (element == "sheetData") {
        sheet = -1;
        const std::string_view id = a.Get("sheetId");
        std::from_chars(id.data(), id.data() + id.size(), sheet);
      } else if (element == "cell") {
        cell = {};
        cell.sheet = sheet;
        if (!ReadCellName(a.Get("r"), cell.row, cell.col) && fault.empty()) {
          fault = "holds a cell of another workbook at " + QuotedExcerpt(a.Get("r")) + ", which is no cell";
        }
        type = a.Get("t", "n");
        value.clear();
        in_cell = true;
      } else if (element == "v" && in_cell) {
        in_value = true;
      }
    }
    void Close(std::string_view element) {
      if (element == "v") {
        in_value = false;
      } else if (element == "cell" && in_cell) {
        in_cell = false;
        if (type == "b") {
          cell.kind = CellKind::kBoolean;
          cell.code = value == "1" || value == "true" ? 1 : 0;
        } else if (type == "e") {
          cell.kind = CellKind::kError;
          cell.code = static_cast<uint8_t>(ParseErrorText(value).value_or(ErrorCode::kNA));
        } else if (type == "s" || type == "str" || type == "inlineStr") {
          cell.kind = CellKind::kText;
          cell.text = DecodeOoxmlEscapes(value);
        } else if (!value.empty()) {
          cell.kind = CellKind::kNumber;
          std::from_chars(value.data(), value.data() + value.size(), cell.number);
        }
        if (cell.kind != CellKind::kEmpty && cell.sheet >= 0) book.cells.push_back(std::move(cell));
      }
    }
    void Text(std::string_view text) {
      if (in_value) value.append(text);
    }
  } handler;
  ScanXml(xml, handler);
  if (!handler.fault.empty()) throw XmlFault(handler.fault);
  std::sort(handler.book.cells.begin(), handler.book.cells.end(),
            [](const ExternalBook::Cell& a, const ExternalBook::Cell& b) {
              if (a.sheet != b.sheet) return a.sheet < b.sheet;
              return a.row != b.row ? a.row < b.row : a.col < b.col;
            });
  return std::move(handler.book);
}

}  // namespace brondale
