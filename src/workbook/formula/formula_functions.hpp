// The function library of the formula engine: its one table, one entry per
// function gathered from the family files functions_*.cpp, and the names
// spreadsheet applications know. Internal to the workbook component.
#pragma once

#include <string_view>

#include "workbook/formula/eval_context.hpp"

namespace brondale {

// The entry for `name` (any case), or nullptr when the engine lacks it.
const FunctionInfo* FindFunction(std::string_view name);

// Whether `name` (any case) is a function that spreadsheet applications know,
// whether or not this engine has it. A formula calling a known function the
// engine lacks must fail to recompute; an unknown name gives #NAME?.
bool IsKnownSpreadsheetFunction(std::string_view name);

}  // namespace brondale
