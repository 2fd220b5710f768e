// The fixed cell edits of the consolidation and headings workbooks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace brondale {

struct CellEdit {
  int32_t sheet;
  int32_t row;
  int32_t col;
  std::string_view entry;
};

inline constexpr std::string_view kVacancyRateSaving = "VACANCY RATE SAVING";

// The 41 edits of a company's budcons.vts, in the order they are applied:
// F19 of sheet 1 "E113", then on sheet 22 E13 "E113", row 56 (A the heading,
// B emptied, E "E100") and the 18 rows 199 + 90k (A the heading, B emptied).
std::span<const CellEdit> BudConsEdits();

// The 40 edits of a site's headings.vts: the sheet-22 edits above, in the
// same order, on sheet 1.
std::span<const CellEdit> HeadingsEdits();

}  // namespace brondale
