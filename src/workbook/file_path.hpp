// Path texts arrive as the data set writes them, with "\" between folders.
#pragma once

#include <string>
#include <string_view>

namespace brondale {

// The path as this platform's file system takes it: every "\" becomes "/".
// The only place where separators are touched; callers concatenate path texts
// as they are and hand the result to the workbook operations.
std::string ToSystemPath(std::string_view path_text);

}  // namespace brondale
