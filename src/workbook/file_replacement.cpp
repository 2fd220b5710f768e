#include "workbook/file_replacement.hpp"

#include "workbook/storage/atomic_file.hpp"

namespace brondale {

void ReplaceFileContent(const std::string& path, std::string_view content) { ReplaceFileAtomically(path, content); }

void RemoveSaveLeftovers(const std::string& path) { RemoveReplacementLeftovers(path); }

}  // namespace brondale
