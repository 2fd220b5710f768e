// Cell entries, reading cells back, and addresses, on a workbook in memory.
#include <gtest/gtest.h>

#include <functional>

#include "workbook/workbook.hpp"

namespace brondale {
namespace {

class CellsTest : public ::testing::Test {
 protected:
  void SetUp() override { book_.NewBook({"First", "Second"}); }
  Workbook book_;
};

TEST_F(CellsTest, EveryEntryComesBackAsEntered) {
  const char* kEntries[] = {"3.29",        "3.28",  "3.280", "3.28 ", "E113", "VACANCY RATE SAVING",
                            "November 2016", "12",  "-0.5",  "1E+15", "=",    "TRUE",
                            "#DIV/0!",     "0012",  " ",     "Y",     "y",    "Café – £5 <&>\"'"};
  int row = 1;
  for (const char* entry : kEntries) {
    book_.SetCellEntry(1, row, 2, entry);
    EXPECT_EQ(book_.CellText(1, row, 2), entry) << "row " << row;
    ++row;
  }
}

TEST_F(CellsTest, CellNumberOfEntries) {
  struct Case {
    const char* entry;
    double number;
  };
  const Case kCases[] = {{"3.29", 3.29}, {"12", 12}, {"-0.5", -0.5}, {"", 0}, {"1E+15", 1e15}, {"0", 0}};
  for (const auto& c : kCases) {
    book_.SetCellEntry(1, 4, 2, c.entry);
    EXPECT_EQ(book_.CellNumber(1, 4, 2), c.number) << '"' << c.entry << '"';
  }
}

TEST_F(CellsTest, TextThatIsNotANumberFailsToReadAsOne) {
  const char* kTexts[] = {"3.280", "abc", "Y", "3.28 ", "#DIV/0!"};
  for (const char* text : kTexts) {
    book_.SetCellEntry(2, 4, 2, text);
    try {
      book_.CellNumber(2, 4, 2);
      ADD_FAILURE() << '"' << text << "\" was read as a number";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.kind(), WorkbookErrorKind::kBadValue);
      EXPECT_EQ(e.operation(), "CellNumber");
      EXPECT_NE(std::string(e.what()).find("cell B4"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  }
}

TEST_F(CellsTest, EmptyEntryEmptiesTheCell) {
  book_.SetCellEntry(1, 19, 6, "E113");
  book_.SetCellEntry(1, 19, 6, "");
  EXPECT_EQ(book_.CellText(1, 19, 6), "");
  EXPECT_EQ(book_.CellNumber(1, 19, 6), 0);
  book_.SetCellEntry(1, 19, 6, "");  // emptying an empty cell is fine
}

TEST_F(CellsTest, AddressesOutsideTheWorkbookFailAndNameTheAddress) {
  struct Case {
    const char* name;
    int32_t sheet, row, col;
    const char* mentions;
  };
  const Case kCases[] = {
      {"sheet 0", 0, 1, 1, "sheet 0"},
      {"sheet past the last", 3, 1, 1, "sheet 3"},
      {"negative sheet", -1, 1, 1, "sheet -1"},
      {"row 0", 1, 0, 1, "row 0"},
      {"row past the limit", 1, 1048577, 1, "row 1048577"},
      {"column 0", 1, 1, 0, "column 0"},
      {"column past the limit", 1, 1, 16385, "column 16385"},
  };
  for (const auto& c : kCases) {
    for (int op = 0; op < 3; ++op) {
      try {
        if (op == 0) book_.CellText(c.sheet, c.row, c.col);
        if (op == 1) book_.CellNumber(c.sheet, c.row, c.col);
        if (op == 2) book_.SetCellEntry(c.sheet, c.row, c.col, "x");
        ADD_FAILURE() << c.name << ": no failure";
      } catch (const WorkbookError& e) {
        EXPECT_EQ(e.kind(), WorkbookErrorKind::kBadAddress) << c.name;
        EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
      }
    }
  }
  EXPECT_EQ(book_.SheetCount(), 2);  // a missing sheet is never created
  EXPECT_EQ(book_.CellText(1, 1048576, 16384), "");
}

TEST(EmptyInstance, EveryOperationSaysNoWorkbookIsLoaded) {
  Workbook book;
  const std::function<void()> kOperations[] = {
      [&] { book.CellText(1, 1, 1); },
      [&] { book.CellNumber(1, 1, 1); },
      [&] { book.SetCellEntry(1, 1, 1, "x"); },
      [&] { book.SetCurrentSheet(1); },
      [&] { book.SelectBlock(1, 1, 1, 1); },
      [&] { book.CopyBlock(); },
      [&] { book.PasteBlock(); },
      [&] { book.Recompute(); },
      [&] { book.BookHandle(); },
      [&] { book.CopyBlockFrom(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1); },
      [&] { book.SheetCount(); },
      [&] { book.SheetName(1); },
      [&] { book.SaveBook("/tmp/never-written.vts", kFileTypeVts); },
  };
  for (const auto& operation : kOperations) {
    try {
      operation();
      ADD_FAILURE() << "no failure";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.kind(), WorkbookErrorKind::kNoWorkbook) << e.what();
    }
  }
}

}  // namespace
}  // namespace brondale
