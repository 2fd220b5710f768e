#include "upgrade/register_checks.hpp"

#include <cmath>

namespace brondale {

std::optional<std::string> FolderTextFault(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) {
    return "the folder " + quoted + " is an absolute path; a folder in a register must lie inside the data set";
  }
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    return "the folder " + quoted + " names a drive; a folder in a register must lie inside the data set";
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == "..") {
      return "the folder " + quoted + " climbs out with \"..\"; a folder in a register must lie inside the data set";
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> CountFault(double count, int first_row, std::string_view shown) {
  constexpr double kLastRow = 1048576;
  const double most = kLastRow - first_row + 1;
  if (count <= most) return std::nullopt;
  return "the count " + std::string(shown) + " is more than the register can hold (" +
         std::to_string(static_cast<long long>(most)) + " entries, from row " + std::to_string(first_row) + ")";
}

std::optional<std::string> CountDoubt(double count, std::string_view shown) {
  const std::string quoted = "the count " + std::string(shown);
  if (count == 0) return quoted + " selects no entry: a run would pass over the whole register";
  if (count < 0) return quoted + " is negative: a run would pass over the whole register";
  if (count != std::floor(count)) {
    const auto whole = static_cast<long long>(std::floor(count));
    return quoted + " is not a whole number: a run would take " +
           (whole == 0 ? std::string("no entry") : "entries 1 to " + std::to_string(whole));
  }
  return std::nullopt;
}

}  // namespace brondale
