// Fuzz target: one formula (its text without "="), entered in a small
// workbook and recomputed with what it reads. A formula the engine cannot
// take is refused by a WorkbookError; nothing else may escape, crash or
// hang.
#include <cstdint>
#include <string>

#include "workbook/workbook.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string formula(reinterpret_cast<const char*>(data), size);
  brondale::Workbook book;
  book.NewBook({"Main", "Other sheet"});
  const char* kInputs[] = {"10", "20", "-5", "2.5", "apple", "TRUE", "", "0", "45356.75", "#N/A"};
  for (int32_t row = 1; row <= 10; ++row) {
    book.SetCellEntry(1, row, 1, kInputs[row - 1]);
    book.SetCellEntry(1, row, 2, std::to_string(row));
    book.SetCellEntry(2, row, 1, std::to_string(row * 10));
  }
  try {
    book.SetCellEntry(1, 3, 5, "=" + formula);
    book.SetCellEntry(1, 4, 5, "=E3+1");
    book.Recompute();
    book.CellText(1, 3, 5);
    book.CellText(1, 4, 5);
  } catch (const brondale::WorkbookError&) {
  }
  return 0;
}
