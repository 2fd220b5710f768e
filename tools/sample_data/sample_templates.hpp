// Sample files start from formatted templates, as real data files carry
// formats: each file is the template's package, loaded, filled and saved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbook.hpp"

namespace brondale {

// Writes the built-in template `template_name` ("comp.vts") to `path` ("\"
// separators allowed), replacing any file there, and loads it into `book`.
// Throws SampleDataError when no template has that name, when the file cannot
// be written, or when the template's sheets are not `sheet_names` in that
// order (the generator addresses sheets by number and its formulas name
// them); WorkbookError when the load fails. After a failure `path` may hold
// the template's bytes; the caller decides whether it stays.
void StartFromTemplate(Workbook& book, std::string_view template_name, const std::string& path,
                       const std::vector<std::string>& sheet_names);

}  // namespace brondale
