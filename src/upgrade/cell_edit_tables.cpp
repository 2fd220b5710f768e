#include "upgrade/cell_edit_tables.hpp"

#include <array>

namespace brondale {
namespace {

constexpr int kHeadingRows = 18;  // rows 199, 289, ..., 1729
constexpr size_t kSheetEdits = 1 + 3 + 2 * kHeadingRows;  // E13, row 56, the heading rows

// The heading edits on `sheet`, the rule both workbooks share.
constexpr std::array<CellEdit, kSheetEdits> HeadingEditsOn(int32_t sheet) {
  std::array<CellEdit, kSheetEdits> edits{};
  size_t n = 0;
  edits[n++] = {sheet, 13, 5, "E113"};
  edits[n++] = {sheet, 56, 1, kVacancyRateSaving};
  edits[n++] = {sheet, 56, 2, ""};
  edits[n++] = {sheet, 56, 5, "E100"};
  for (int32_t k = 0; k < kHeadingRows; ++k) {
    edits[n++] = {sheet, 199 + 90 * k, 1, kVacancyRateSaving};
    edits[n++] = {sheet, 199 + 90 * k, 2, ""};
  }
  return edits;
}

constexpr std::array<CellEdit, kSheetEdits> kHeadings = HeadingEditsOn(1);

constexpr std::array<CellEdit, kSheetEdits + 1> kBudCons = [] {
  const auto sheet22 = HeadingEditsOn(22);
  std::array<CellEdit, kSheetEdits + 1> edits{};
  edits[0] = {1, 19, 6, "E113"};
  for (size_t i = 0; i < sheet22.size(); ++i) edits[i + 1] = sheet22[i];
  return edits;
}();

static_assert(kBudCons.size() == 41 && kHeadings.size() == 40);

}  // namespace

std::span<const CellEdit> BudConsEdits() { return kBudCons; }
std::span<const CellEdit> HeadingsEdits() { return kHeadings; }

}  // namespace brondale
