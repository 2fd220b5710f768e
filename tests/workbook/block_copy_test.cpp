// Block copies through the program's clipboard and between instances.
#include <gtest/gtest.h>

#include <string>

#include "workbook/workbook.hpp"

namespace brondale {
namespace {

// Fills rows 1..rows, columns 1..cols of `sheet` with texts naming the cell
// and a tag, leaving every fifth cell empty.
void Fill(Workbook& book, int32_t sheet, int32_t rows, int32_t cols, const std::string& tag) {
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t c = 1; c <= cols; ++c) {
      if ((r + c) % 5 == 0) continue;
      book.SetCellEntry(sheet, r, c, (r % 2) ? tag + std::to_string(r) + "," + std::to_string(c)
                                              : std::to_string(r * 100 + c));
    }
  }
}

class BlockCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearClipboard();
    source_.NewBook({"S1", "S2", "S3"});
    target_.NewBook({"T1", "T2", "T3"});
    Fill(source_, 2, 12, 9, "src");
    Fill(target_, 3, 14, 10, "old");
  }
  Workbook source_;
  Workbook target_;
};

// Every cell of target sheet 3 inside rows 2..9, columns 3..7 shows the source
// cell at the same place of sheet 2; every cell outside keeps its old content.
void ExpectBlockCopied(const Workbook& source, const Workbook& target, const Workbook& before) {
  for (int32_t r = 1; r <= 15; ++r) {
    for (int32_t c = 1; c <= 11; ++c) {
      const bool inside = r >= 2 && r <= 9 && c >= 3 && c <= 7;
      const std::string expected = inside ? source.CellText(2, r, c) : before.CellText(3, r, c);
      EXPECT_EQ(target.CellText(3, r, c), expected) << "row " << r << ", column " << c;
    }
  }
}

TEST_F(BlockCopyTest, ClipboardCopyReplacesOnlyTheBlock) {
  Workbook before;
  before.NewBook({"T1", "T2", "T3"});
  Fill(before, 3, 14, 10, "old");

  source_.SetCurrentSheet(2);
  source_.SelectBlock(2, 3, 9, 7);
  source_.CopyBlock();
  target_.SetCurrentSheet(3);
  target_.SelectBlock(2, 3, 9, 7);
  target_.PasteBlock();
  ExpectBlockCopied(source_, target_, before);
  EXPECT_EQ(target_.CellText(1, 1, 1), "");  // other sheets untouched
}

TEST_F(BlockCopyTest, CopyBlockFromReplacesOnlyTheBlock) {
  Workbook before;
  before.NewBook({"T1", "T2", "T3"});
  Fill(before, 3, 14, 10, "old");

  target_.CopyBlockFrom(3, 2, 3, 9, 7, source_.BookHandle(), 2, 2, 3, 9, 7);
  ExpectBlockCopied(source_, target_, before);
}

TEST_F(BlockCopyTest, NumbersStayNumbers) {
  source_.SetCellEntry(1, 1, 1, "3.29");
  target_.CopyBlockFrom(1, 5, 5, 5, 5, source_.BookHandle(), 1, 1, 1, 1, 1);
  EXPECT_EQ(target_.CellNumber(1, 5, 5), 3.29);
}

TEST_F(BlockCopyTest, PasteFailsWithoutAMatchingClipboard) {
  target_.SetCurrentSheet(3);
  target_.SelectBlock(1, 1, 2, 2);
  EXPECT_THROW(target_.PasteBlock(), WorkbookError);  // empty clipboard

  source_.SetCurrentSheet(2);
  source_.SelectBlock(1, 1, 3, 3);
  source_.CopyBlock();
  try {
    target_.PasteBlock();
    ADD_FAILURE() << "a 3 by 3 block pasted into 2 by 2";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.kind(), WorkbookErrorKind::kClipboard);
  }
  EXPECT_EQ(target_.CellText(3, 1, 1), "old1,1");

  ClearClipboard();
  target_.SelectBlock(1, 1, 3, 3);
  EXPECT_THROW(target_.PasteBlock(), WorkbookError);
}

TEST_F(BlockCopyTest, BadBlocksFail) {
  struct Case {
    const char* name;
    int32_t r1, c1, r2, c2;
  };
  const Case kCases[] = {
      {"first row beyond last", 5, 1, 4, 1},
      {"first column beyond last", 1, 5, 1, 4},
      {"row 0", 0, 1, 1, 1},
      {"past the last column", 1, 1, 1, 16385},
  };
  for (const auto& c : kCases) {
    EXPECT_THROW(target_.SelectBlock(c.r1, c.c1, c.r2, c.c2), WorkbookError) << c.name;
  }
  EXPECT_THROW(target_.SetCurrentSheet(4), WorkbookError);
  EXPECT_THROW(target_.CopyBlockFrom(3, 1, 1, 2, 2, source_.BookHandle(), 2, 1, 1, 3, 3), WorkbookError);
  EXPECT_THROW(target_.CopyBlockFrom(3, 1, 1, 2, 2, source_.BookHandle(), 9, 1, 1, 2, 2), WorkbookError);
}

TEST_F(BlockCopyTest, StaleHandlesNameNothing) {
  int32_t handle = 0;
  {
    Workbook gone;
    gone.NewBook({"A"});
    handle = gone.BookHandle();
  }
  const int32_t replaced = source_.BookHandle();
  source_.NewBook({"Fresh"});
  EXPECT_NE(source_.BookHandle(), replaced);
  for (int32_t stale : {handle, replaced, 0, -7}) {
    try {
      target_.CopyBlockFrom(1, 1, 1, 1, 1, stale, 1, 1, 1, 1, 1);
      ADD_FAILURE() << "handle " << stale << " accepted";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.kind(), WorkbookErrorKind::kStaleHandle);
    }
  }
}

}  // namespace
}  // namespace brondale
