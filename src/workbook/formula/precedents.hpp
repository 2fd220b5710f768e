// The blocks of cells a formula reads as it is written: the one place where
// the recalculation and the index of dependents learn what a formula depends
// on. References made while evaluating (INDIRECT, OFFSET) are not among them;
// those functions are volatile and evaluated whenever anything changed.
// Internal to the workbook component.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "workbook/formula/formula_ast.hpp"
#include "workbook/formula/formula_value.hpp"
#include "workbook/model/book_model.hpp"

namespace brondale {

// 0-based index of the sheet named `name` (without regard to ASCII case), or -1.
int32_t FindSheetIndex(const Book& book, std::string_view name);

// The block a parsed reference names, seen from `sheet` (0-based); nullopt
// for an unknown sheet, a broken reference, a 3-D reference or a reference
// to another workbook.
std::optional<RangeRef> ResolveReference(const Book& book, const Reference& ref, int32_t sheet);

// Puts in `out` (emptied first) every block that `formula`, held by a cell of
// `sheet`, reads directly. Blocks may overlap or repeat.
void FormulaPrecedents(const Book& book, const ParsedFormula& formula, int32_t sheet, std::vector<RangeRef>& out);

}  // namespace brondale
