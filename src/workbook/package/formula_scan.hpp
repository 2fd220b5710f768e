// The formulas of a worksheet part found without reading its cells, so that
// a recompute can tell whether it needs the sheet at all. Internal to the
// workbook component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brondale {

// A formula as its part writes it: its cell (1-based) and text (no "=",
// XML entities decoded).
struct UnreadFormula {
  int32_t row = 1;
  int32_t col = 1;
  std::string text;
};

// The formulas of the worksheet part `xml`, each cell's that writes one
// (the cells that share another cell's formula add nothing: theirs reads
// the sheets that one reads). Gives nullopt, for the part to be read in
// full instead, when the scan cannot judge it: a formula without a stored
// result after it, a data table, a cell without its reference, an entity
// XML does not define, or markup the scan does not follow (comments, CDATA
// sections, element prefixes).
std::optional<std::vector<UnreadFormula>> ScanFormulas(std::string_view xml);

}  // namespace brondale
