// The names of the functions spreadsheet applications know, by family
// (FunctionFamilies, declared with the one function table), and those of
// them that need a host. Data for function_table.cpp. Internal to the
// function library.
#pragma once

#include <span>
#include <string_view>

#include "workbook/formula/function_lookup.hpp"

namespace brondale {

// The functions that need a host this program is not, upper case.
std::span<const std::string_view> HostFunctionNames();

}  // namespace brondale
