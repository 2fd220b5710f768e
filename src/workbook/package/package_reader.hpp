// Reading an Office Open XML spreadsheet package into the workbook model,
// keeping the package for the save. Internal to the workbook component: no
// library type crosses this header.
#pragma once

#include <memory>
#include <string>

#include "workbook/model/book_model.hpp"

namespace brondale {

// Reads the package at `system_path` (a path the file system takes as it
// is). On success the Book holds every worksheet and cell and keeps the
// package it came from. Throws WorkbookError (operation "LoadBook") naming
// the path and the cause when the file is missing, is not a spreadsheet
// package, is one in a form a save cannot rewrite faithfully (strict
// namespaces, encrypted, binary), or is damaged.
std::unique_ptr<Book> ReadPackageFile(const std::string& system_path);

// The same for a package already in memory; `path` names it in messages.
std::unique_ptr<Book> ReadPackageBytes(std::string bytes, const std::string& path);

}  // namespace brondale
