// Fuzz target: one worksheet part's XML, read as a load reads it and, when
// it reads, every formula in it recomputed. A part the reader refuses
// throws its ContentFault or XmlFault, a formula the engine refuses its
// RecomputeFault; nothing else may escape, crash or hang, and the cells
// read stay within the grid.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "workbook/formula/recalc/recalculation.hpp"
#include "workbook/model/book_model.hpp"
#include "workbook/package/sheet_reader.hpp"
#include "workbook/package/xml_scan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string xml(reinterpret_cast<const char*>(data), size);
  xml.append(16, '\0');  // the reader's padding
  brondale::Book book;
  book.shared_string_count = 2;
  book.strings.Add("first");
  book.strings.Add("second");
  brondale::Sheet& sheet = book.sheets.emplace_back("Budget");
  brondale::SheetXml kept;
  try {
    brondale::ReadWorksheet(std::string_view(xml.data(), size), book, sheet, kept);
  } catch (const brondale::ContentFault&) {
    return 0;
  } catch (const brondale::XmlFault&) {
    return 0;
  }
  for (const auto& [row, cells] : sheet.rows()) {
    if (row >= static_cast<uint32_t>(brondale::kMaxRows)) std::abort();
    for (const brondale::CellSlot& cell : cells) {
      if (cell.col >= brondale::kMaxCols) std::abort();
    }
  }
  try {
    brondale::RecomputeBook(book, 45000.5);
  } catch (const brondale::RecomputeFault&) {
  }
  return 0;
}
