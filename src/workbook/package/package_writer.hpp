// Writing the workbook model back into the package it was read from.
// Internal to the workbook component: no library type crosses this header.
#pragma once

#include <string>
#include <vector>

#include "workbook/model/book_model.hpp"

namespace brondale {

// The bytes of `book`'s package with its changes: worksheets whose cells
// changed are rewritten, new texts join the end of the shared-string table,
// and when formulas were entered or removed the calculation chain is
// dropped with its relationship and content type. Every other part is taken
// over as stored. The result is checked to be a complete archive whose
// parts have their sizes and checksums before it is given. Throws
// WorkbookError (operation "SaveBook", naming `path`) when it cannot be made.
std::string WritePackage(const Book& book, const std::string& path);

// A minimal valid package holding empty worksheets of these names.
std::string NewPackage(const std::vector<std::string>& sheet_names);

}  // namespace brondale
