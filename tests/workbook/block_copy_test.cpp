// Block copies through the program's clipboard and between instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "workbook/model/book_model.hpp"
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


// A block edit visits only the stored cells and the values it is given; it
// must leave the sheet as editing and clearing each cell of the block in turn
// would: values land with the cell's format or the one a new cell takes,
// formatted cells emptied keep their format, others disappear, what the
// elements held beyond their content goes, and cells outside stay.
TEST(SheetBlockEdit, ActsAsEditAndClearCellByCell) {
  std::mt19937 random(20261215);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  constexpr uint32_t kRows = 12;
  constexpr uint16_t kCols = 9;
  for (int round = 0; round < 400; ++round) {
    Sheet sheet("S");
    for (uint32_t r = 0; r < kRows; ++r) {
      if (pick(4) == 0) sheet.row_formats().push_back(RowFormat{r, " s=\"7\"", pick(2) * 7, false});
      for (uint16_t c = 0; c < kCols; ++c) {
        const uint32_t kind = pick(6);
        if (kind < 2) continue;
        CellSlot& slot = sheet.Put(r, c);
        slot = CellSlot{c, CellKind::kNumber, 0, 0, double(r * 100 + c), pick(2) * (1 + pick(5))};
        if (kind == 2) slot.kind = CellKind::kEmpty, slot.style = 3;
        if (kind == 3) slot.kind = CellKind::kFormula;
        if (pick(5) == 0) sheet.cell_extras()[Sheet::CellKey(r, c)] = CellExtra{" cm=\"1\"", ""};
      }
    }
    if (pick(2) == 0) sheet.column_styles().push_back(ColumnStyle{2, 4, 9});
    const uint32_t first_row = pick(kRows), rows = 1 + pick(kRows - first_row);
    const uint16_t first_col = static_cast<uint16_t>(pick(kCols));
    const uint16_t cols = static_cast<uint16_t>(1 + pick(kCols - first_col));
    std::vector<BlockValue> values;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint16_t c = 0; c < cols; ++c) {
        if (pick(3) == 0) values.push_back(BlockValue{r, c, CellKind::kText, 0, 1000 + pick(50), 0});
      }
    }

    Sheet expected = sheet;
    bool formula_expected = false;
    auto value = values.begin();
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint16_t c = 0; c < cols; ++c) {
        const uint32_t row = first_row + r;
        const auto col = static_cast<uint16_t>(first_col + c);
        const CellSlot* before = expected.Find(row, col);
        formula_expected |= before != nullptr && before->kind == CellKind::kFormula;
        if (value != values.end() && value->r == r && value->c == c) {
          CellSlot& slot = expected.Edit(row, col);
          slot.kind = value->kind;
          slot.id = value->id;
          slot.code = value->code;
          slot.number = value->number;
          ++value;
        } else {
          expected.Clear(row, col);
        }
      }
    }

    const bool formula_overwritten = sheet.EditBlock(first_row, first_col, rows, cols, values);
    const std::string where = "round " + std::to_string(round);
    EXPECT_EQ(formula_overwritten, formula_expected) << where;
    ASSERT_EQ(sheet.rows().size(), expected.rows().size()) << where;
    for (size_t i = 0; i < sheet.rows().size(); ++i) {
      const auto& [row, cells] = sheet.rows()[i];
      const auto& [expected_row, expected_cells] = expected.rows()[i];
      ASSERT_EQ(row, expected_row) << where;
      ASSERT_EQ(cells.size(), expected_cells.size()) << where << ", row " << row;
      for (size_t k = 0; k < cells.size(); ++k) {
        const CellSlot& got = cells[k];
        const CellSlot& want = expected_cells[k];
        EXPECT_TRUE(got.col == want.col && got.kind == want.kind && got.id == want.id && got.number == want.number &&
                    got.style == want.style)
            << where << ", row " << row << ", cell " << k << ": column " << got.col << " style " << got.style
            << ", expected column " << want.col << " style " << want.style;
      }
    }
    std::vector<uint64_t> extras, expected_extras;
    for (const auto& [key, extra] : sheet.cell_extras()) extras.push_back(key);
    for (const auto& [key, extra] : expected.cell_extras()) expected_extras.push_back(key);
    std::sort(extras.begin(), extras.end());
    std::sort(expected_extras.begin(), expected_extras.end());
    EXPECT_EQ(extras, expected_extras) << where;
  }
}

}  // namespace
}  // namespace brondale
