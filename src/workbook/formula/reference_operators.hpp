// The operators whose operands are references: intersection (blanks between
// two references) and union (a ',' between references in parentheses).
// Internal to the workbook component.
#pragma once

#include "workbook/formula/formula_value.hpp"

namespace brondale {

// The cells both references hold ("A1:C3 B2:D4" is B2:C3), block by block
// for references of several blocks; #NULL! when they share none. An error
// operand gives itself; an operand that is no reference #VALUE!.
EvalValue Intersect(const EvalValue& left, const EvalValue& right);

// One reference of the blocks of both, left's first ("(A1,B2:B3)" is two
// blocks, which SUM, COUNT and the other readers of several blocks visit in
// turn). An error operand gives itself; one that is no reference #VALUE!.
EvalValue Union(const EvalValue& left, const EvalValue& right);

}  // namespace brondale
