#include "workbook/file_path.hpp"

namespace brondale {

std::string ToSystemPath(std::string_view path_text) {
  std::string path(path_text);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace brondale
