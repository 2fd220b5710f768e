// How the statistical families read their arguments into samples of
// numbers, through the shared readers of eval_context.hpp. Internal to the
// function library.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "workbook/formula/functions/function_support.hpp"

namespace brondale {

// The numbers SUM would add, appended to `out`; the error SUM would give.
std::optional<ErrorCode> CollectNumbers(std::span<const EvalValue> args, EvalContext& context,
                                        std::vector<double>& out);

// The numbers of the "A" functions (AVERAGEA, VARA, MAXA...): in ranges and
// arrays a text counts as 0 and a boolean as 1 or 0, blanks are skipped;
// given directly, a number, a boolean or a number text counts, another text
// gives #VALUE!. An error anywhere is the result.
std::optional<ErrorCode> CollectNumbersA(std::span<const EvalValue> args, EvalContext& context,
                                         std::vector<double>& out);

// Two arrays of the same shape read as pairs, keeping the positions where
// both hold numbers (CORREL, SLOPE, COVAR...). #N/A when their shapes
// differ; an error in either is the result.
std::optional<ErrorCode> CollectPairs(const EvalValue& first, const EvalValue& second, EvalContext& context,
                                      std::vector<double>& xs, std::vector<double>& ys);

// Reads the numbers of `args` and sorts them ascending.
std::optional<ErrorCode> CollectSorted(std::span<const EvalValue> args, EvalContext& context,
                                       std::vector<double>& out);

}  // namespace brondale
