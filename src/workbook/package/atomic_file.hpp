// Replacing a file so that it is at every instant either its old content or
// its complete new content.
#pragma once

#include <functional>
#include <string>

namespace brondale {

// Calls `write` with the path of a new, empty file in the same directory as
// `path`; then flushes that file to disk, gives it the permission bits of the
// file it replaces (or the default ones for a new file), renames it over
// `path` and flushes the directory. A link at `path` keeps pointing to the
// replaced file; a file of another owner keeps its owner when the process may
// give it. When `write` throws, or any step fails,
// the file at `path` is untouched and no temporary file is left behind.
// Refuses a missing directory, a read-only file or directory, and a path that
// names a directory. Throws WorkbookError (operation `operation`) naming
// `path` and the cause; rethrows what `write` throws.
void ReplaceFileAtomically(const std::string& path, const std::string& operation,
                           const std::function<void(const std::string& temp_path)>& write);

}  // namespace brondale
