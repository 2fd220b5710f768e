// The blocks of cells a formula reads as it is written: the one place where
// the recalculation and the index of dependents learn what a formula depends
// on; the blocks come from BookReferences, as the evaluator's do. What
// INDIRECT and OFFSET compute is not known before they run; those functions
// are volatile, evaluated whenever anything changed, and the evaluator asks
// for their cells as it meets them. Internal to the workbook component.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/formula/book_references.hpp"

namespace brondale {

// Appends to `out` every block that the formula `parsed`, held by the cell
// (sheet 0-based, row and col 1-based), reads through what is written in
// it: its references (a 3-D reference gives a block per sheet), the
// formulas of the names it uses (and of the names those use, each name
// once, relative references seen from the cell) and the blocks of its table
// references. A reference naming no block (an unknown sheet, another
// workbook, #REF!) adds nothing. Blocks may overlap or repeat. With
// `values_only`, the references read for their places alone
// (Reference::position_only) add nothing either: the order of evaluation
// need not follow them, while what an edit reaches does.
void AppendPrecedents(const ParsedFormula& parsed, int32_t sheet, int32_t row, int32_t col,
                      const BookReferences& references, std::vector<RangeRef>& out, bool values_only = false);

// The same, as a list of its own.
std::vector<RangeRef> Precedents(const ParsedFormula& parsed, int32_t sheet, int32_t row, int32_t col,
                                 const BookReferences& references);

// The same into `out`, emptied first, for the formula `id` of the book
// (whose cell gives the row and column).
void FormulaPrecedents(const BookReferences& references, const ParsedFormula& parsed, int32_t sheet,
                       uint32_t row0, uint16_t col0, std::vector<RangeRef>& out, bool values_only = false);

}  // namespace brondale
