// Writing the workbook model as an Office Open XML spreadsheet package.
// Internal to the workbook component: no library type crosses this header.
#pragma once

#include <string>

#include "workbook/book_model.hpp"

namespace brondale {

// What the writer library cannot say, and how it is said instead:
// - numbers are written to 16 significant digits, so a value that needs 17
//   to read back exactly moves by at most a unit in its 16th digit;
// - a formula's boolean or error result is written as its spelling ("TRUE",
//   "#N/A"), which the reader takes back as a boolean or error;
// - an error constant is written as a formula that is only that error, which
//   the reader takes back as the constant.
//
// Writes every sheet and cell of `book` to the file at `system_path`, with
// sheet `active_sheet` (0-based) as the one a spreadsheet application opens
// on. Formulas are written with their last results. Throws WorkbookError
// (operation "SaveBook", naming `reported_path` and the cell where one is
// involved) when the writer refuses a sheet name or a cell, or cannot write
// the file.
void WriteXlsx(const Book& book, size_t active_sheet, const std::string& system_path,
               const std::string& reported_path);

}  // namespace brondale
