// Reading an Office Open XML spreadsheet package into the workbook model.
// Internal to the workbook component: no library type crosses this header.
#pragma once

#include <memory>
#include <string>

#include "workbook/book_model.hpp"

namespace brondale {

// Reads the package at `system_path` (a path the file system takes as it is).
// On success the Book holds every sheet and cell, and not_carried names what
// the file held that a save could not write. Throws WorkbookError (operation
// "LoadBook") naming the path and the cause when the file is missing, is not a
// readable spreadsheet package, or holds what the model cannot represent.
std::unique_ptr<Book> ReadXlsx(const std::string& system_path);

}  // namespace brondale
