// What the run checks in a register entry before it follows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brondale {

// Why a company or site folder text would lead the run out of the folder it
// belongs under, or nullopt when it stays inside: an absolute path, a drive
// prefix ("C:"), or a ".." component, with either separator.
std::optional<std::string> FolderTextFault(std::string_view text);

// Why a register's count cannot be followed, or nullopt: entries start at
// row `first_row` and a worksheet ends at row 1,048,576.
std::optional<std::string> CountFault(double count, int first_row, std::string_view shown);

// Why a count the run can follow is likely a mistake, or nullopt: 0 or less
// (the run takes no entry) or not a whole number (it takes the entries up to
// the count). The run follows such a count; a check reports it.
std::optional<std::string> CountDoubt(double count, std::string_view shown);

}  // namespace brondale
