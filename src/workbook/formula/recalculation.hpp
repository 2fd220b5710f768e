// Recomputes every formula of a workbook, each after the cells it depends on.
// Internal to the workbook component.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/model/book_model.hpp"
#include "workbook/workbook_error.hpp"

namespace brondale {

// Why a recomputation could not be done, and where.
struct RecomputeFault {
  WorkbookErrorKind kind;
  size_t sheet;  // 0-based
  uint32_t row;  // 0-based
  uint16_t col;  // 0-based
  std::string cause;
};

// The error a cell of a circular reference gets.
inline constexpr ErrorCode kCircularReferenceError = ErrorCode::kValue;

// Evaluates every formula of `book` for the current entries and stores each
// result. `now` is the serial date-time that TODAY and NOW give. Cells of a
// circular reference get kCircularReferenceError; cells that depend on them
// compute with it. Defined names, 3-D references (Sheet1:Sheet3!A1), table
// references (Table1[Amount]) and the intersection and union operators are
// evaluated; a name that the workbook does not define gives #NAME?. Throws
// RecomputeFault, having changed nothing, when a formula cannot be read
// (naming what it found there, unreadable_formula.hpp), calls a function
// that spreadsheet applications know but this engine lacks, or refers to
// another workbook ([1]Sheet1!A1).
void RecomputeBook(Book& book, double now);

// The current date and time as a serial number of the 1900 date system.
double SerialNow();

}  // namespace brondale
