// Reading a worksheet part into a sheet of the model, keeping what lies
// around its cell data, each row's attributes and each cell's format for the
// save. Internal to the workbook component.
#pragma once

#include <string>
#include <string_view>

#include "workbook/model/book_model.hpp"
#include "workbook/package/package_source.hpp"

namespace brondale {

// A fault in a part's content, in words a person can act on; the reader of
// the package adds the file.
struct ContentFault {
  std::string cause;
};

// Reads `xml` (followed by a few zero bytes) into `sheet`, whose texts and
// formulas go to `book.strings`; the first `book.shared_string_count`
// strings are the shared-string table. Fills `kept` with the XML around the
// cell data. Throws ContentFault or XmlFault.
void ReadWorksheet(std::string_view xml, Book& book, Sheet& sheet, SheetXml& kept);

}  // namespace brondale
