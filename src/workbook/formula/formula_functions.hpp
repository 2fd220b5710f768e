// The function library of the formula engine: its one table, one entry per
// function gathered from the family files functions_*.cpp, and the names
// spreadsheet applications know. Internal to the workbook component.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "workbook/formula/eval_context.hpp"

namespace brondale {

// The entry for `name` (any case), or nullptr when the engine lacks it.
const FunctionInfo* FindFunction(std::string_view name);

// Whether `name` (any case) is a function that spreadsheet applications know,
// whether or not this engine has it. A formula calling a known function the
// engine lacks must fail to recompute; an unknown name gives #NAME?.
bool IsKnownSpreadsheetFunction(std::string_view name);

// A family of functions as spreadsheet applications group them ("Finance",
// "Text", ...), with every name of it they know, upper case.
struct FunctionFamily {
  std::string_view name;
  std::span<const std::string_view> names;
};

// The families, in the order spreadsheet applications list them; the last
// ones (engineering, cube and web, add-ins, newer additions, names known to
// one application alone) are not what data files of this program use.
std::span<const FunctionFamily> FunctionFamilies();

// Whether `name` (any case) needs a host this program is not: a pivot table,
// an OLAP cube, the web, a real-time data server, macros or add-ins. Such a
// formula keeps its stored result; a recompute that must evaluate it fails.
bool NeedsHost(std::string_view name);

// The functions of `family` the engine lacks, those needing a host left
// out: empty for a complete family.
std::vector<std::string_view> MissingFunctions(const FunctionFamily& family);

}  // namespace brondale
