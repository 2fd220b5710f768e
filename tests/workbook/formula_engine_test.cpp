// The formula engine around its function library: parsing and printing back,
// shared formulas, formula entries, recalculation order, cycles and the
// functions it does not have.
#include <gtest/gtest.h>

#include <string>

#include "workbook/formula_lexer.hpp"
#include "workbook/formula_parser.hpp"
#include "workbook/formula_printer.hpp"
#include "workbook/workbook.hpp"

namespace brondale {
namespace {

TEST(FormulaText, EveryFormulaPrintsBackToItsText) {
  const char* kFormulas[] = {
      "1",
      "A1+B2*C3",
      "$A$1+A$1+$A1",
      "SUM(A1:B9)",
      "Sheet2!A1*2",
      "'Other sheet'!A1:B2",
      "'It''s'!C3",
      "SUM(A:C)",
      "SUM(3:5)",
      "SUM($A:$A,$3:$3)",
      "-2^2",
      "50%",
      "-A1%",
      "2^3^2",
      "IF(A1,,2)",
      "IF(A1,\"\",)",
      "\"a\"\"b\"&C1",
      "A1<>B1",
      "A1>=1",
      "A1<=\"x\"",
      "#DIV/0!",
      "#N/A+1",
      "TRUE",
      "FALSE()",
      "SUM(A1, B1 )",
      "( A1 + 1 )",
      "_xlfn.XLOOKUP(A1,B:B,C:C)",
      "LOG10(100)",
      "Sheet2!#REF!",
      "1E+3",
      ".5",
      "A1:INDEX(B:B,3)",
      "ROUND(-A1%,2)",
      "PI()",
      "Rate*2",
      "XFD1048576",
  };
  for (const char* text : kFormulas) {
    SCOPED_TRACE(text);
    std::unique_ptr<Node> tree;
    ASSERT_NO_THROW(tree = ParseFormula(text));
    EXPECT_EQ(PrintFormula(*tree), text);
  }
}

TEST(FormulaText, FaultsNameTheirPosition) {
  struct Case {
    const char* formula;
    size_t position;  // 0-based, in the text without "="
  };
  const Case kCases[] = {
      {"SUM(A1", 6},  {"1+", 2},        {"A1 B1", 3},    {"\"abc", 0}, {"#BAD!", 0},
      {"(1", 2},      {"1)", 1},        {"SUM(1;2)", 5}, {"PI(1)", 0}, {"Sheet2!", 7},
      {"", 0},        {"A1:", 3},       {"*2", 0},
  };
  for (const auto& c : kCases) {
    try {
      ParseFormula(c.formula);
      ADD_FAILURE() << "\"" << c.formula << "\" parsed";
    } catch (const FormulaSyntaxError& e) {
      EXPECT_EQ(e.position(), c.position) << "\"" << c.formula << "\": " << e.what();
    }
  }
}

TEST(FormulaText, SharedFormulasMoveTheirRelativeReferences) {
  struct Case {
    const char* formula;
    int32_t rows, cols;
    const char* moved;
  };
  const Case kCases[] = {
      {"B1*2", 1, 0, "B2*2"},
      {"$B$1+B1", 3, 1, "$B$1+C4"},
      {"SUM(A$1:A1)", 4, 0, "SUM(A$1:A5)"},
      {"Sheet2!$A1+'Other sheet'!B$2", 2, 2, "Sheet2!$A3+'Other sheet'!D$2"},
      {"SUM(A:A)", 5, 1, "SUM(B:B)"},
      {"SUM(3:3)", 2, 7, "SUM(5:5)"},
      {"A1+1", -1, 0, "#REF!+1"},
      {"\"A1\"&A1", 0, 1, "\"A1\"&B1"},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<Node> tree = ParseFormula(c.formula);
    ShiftReferences(*tree, c.rows, c.cols);
    EXPECT_EQ(PrintFormula(*tree), c.moved) << c.formula;
  }
}

class RecomputeTest : public ::testing::Test {
 protected:
  void SetUp() override { book_.NewBook({"Main", "Other sheet"}); }
  std::string Text(int32_t sheet, int32_t row, int32_t col) { return book_.CellText(sheet, row, col); }
  Workbook book_;
};

TEST_F(RecomputeTest, FormulaEntriesShowTheirValueAfterRecompute) {
  book_.SetCellEntry(1, 1, 1, "4");
  book_.SetCellEntry(1, 2, 1, "=A1*2");
  book_.SetCellEntry(1, 3, 1, "=A2+'Other sheet'!B2");
  book_.SetCellEntry(2, 2, 2, "=-2^2");
  EXPECT_EQ(book_.CellFormula(1, 2, 1), "=A1*2");
  book_.Recompute();
  EXPECT_EQ(Text(1, 2, 1), "8");
  EXPECT_EQ(Text(2, 2, 2), "4");
  EXPECT_EQ(Text(1, 3, 1), "12");
  EXPECT_EQ(book_.CellNumber(1, 3, 1), 12);

  book_.SetCellEntry(1, 1, 1, "1.5");
  book_.Recompute();
  EXPECT_EQ(Text(1, 3, 1), "7");
}

TEST_F(RecomputeTest, AFormulaThatDoesNotParseLeavesTheCellAsItWas) {
  book_.SetCellEntry(1, 1, 1, "keep");
  try {
    book_.SetCellEntry(1, 1, 1, "=SUM(A2");
    ADD_FAILURE() << "the entry was taken";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.kind(), WorkbookErrorKind::kBadValue);
    EXPECT_NE(std::string(e.what()).find("character 8"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Text(1, 1, 1), "keep");
  EXPECT_EQ(book_.CellFormula(1, 1, 1), "");
}

TEST_F(RecomputeTest, OrderFollowsDependenciesNotPositions) {
  // Each formula reads the one below it or on the other sheet.
  book_.SetCellEntry(1, 1, 1, "=A2+1");
  book_.SetCellEntry(1, 2, 1, "=A3+1");
  book_.SetCellEntry(1, 3, 1, "='Other sheet'!A1+1");
  book_.SetCellEntry(2, 1, 1, "=Main!B1*10");
  book_.SetCellEntry(1, 1, 2, "5");
  book_.Recompute();
  EXPECT_EQ(Text(2, 1, 1), "50");
  EXPECT_EQ(Text(1, 3, 1), "51");
  EXPECT_EQ(Text(1, 1, 1), "53");
}

TEST_F(RecomputeTest, LongChainsDoNotExhaustTheStack) {
  constexpr int32_t kLength = 200000;
  book_.SetCellEntry(1, 1, 1, "1");
  for (int32_t row = 2; row <= kLength; ++row) {
    book_.SetCellEntry(1, row, 1, "=A" + std::to_string(row - 1) + "+1");
  }
  book_.Recompute();
  EXPECT_EQ(book_.CellNumber(1, kLength, 1), kLength);
}

TEST_F(RecomputeTest, CyclesGetAnErrorAndEverythingElseComputes) {
  book_.SetCellEntry(1, 1, 1, "=B1+1");
  book_.SetCellEntry(1, 1, 2, "=A1+1");
  book_.SetCellEntry(1, 1, 3, "=A1*2");  // depends on the cycle
  book_.SetCellEntry(1, 2, 1, "=B2");    // refers to itself through B2
  book_.SetCellEntry(1, 2, 2, "=A2");
  book_.SetCellEntry(1, 3, 1, "=A3");    // refers to itself
  book_.SetCellEntry(1, 4, 1, "7");
  book_.SetCellEntry(1, 4, 2, "=A4*3");
  book_.Recompute();
  for (auto [row, col] : {std::pair{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 1}}) {
    EXPECT_EQ(Text(1, row, col), "#VALUE!") << "row " << row << ", column " << col;
  }
  EXPECT_EQ(Text(1, 4, 2), "21");
}

TEST_F(RecomputeTest, ReferencesMadeAtEvaluationTimeAreFollowed) {
  // B5 is computed late in sheet order, yet read first through INDIRECT.
  book_.SetCellEntry(1, 1, 1, "=INDIRECT(\"B\"&A2)*2");
  book_.SetCellEntry(1, 2, 1, "5");
  book_.SetCellEntry(1, 5, 2, "=C9+1");
  book_.SetCellEntry(1, 9, 3, "=10");
  book_.SetCellEntry(1, 1, 2, "=SUM(OFFSET(B5,0,0,1,1))");
  book_.Recompute();
  EXPECT_EQ(Text(1, 1, 1), "22");
  EXPECT_EQ(Text(1, 1, 2), "11");
  // A cycle made through INDIRECT still ends.
  book_.SetCellEntry(1, 7, 1, "=INDIRECT(\"A7\")");
  book_.Recompute();
  EXPECT_EQ(Text(1, 7, 1), "#VALUE!");
}

TEST_F(RecomputeTest, FunctionsTheEngineLacksStopTheRecomputeAndChangeNothing) {
  book_.SetCellEntry(1, 1, 1, "2");
  book_.SetCellEntry(1, 1, 2, "=A1*2");
  book_.Recompute();
  book_.SetCellEntry(1, 1, 1, "3");
  book_.SetCellEntry(2, 4, 3, "=IF(A1,STDEV(A1:A3),0)");
  try {
    book_.Recompute();
    ADD_FAILURE() << "a formula with STDEV was recomputed";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.kind(), WorkbookErrorKind::kUnsupported);
    const std::string what = e.what();
    for (const char* part : {"STDEV", "Other sheet", "C4"}) {
      EXPECT_NE(what.find(part), std::string::npos) << what;
    }
  }
  EXPECT_EQ(Text(1, 1, 2), "4");  // still the last result

  book_.SetCellEntry(2, 4, 3, "=NOSUCHFUNCTION(1)+1");
  book_.Recompute();
  EXPECT_EQ(Text(2, 4, 3), "#NAME?");
  EXPECT_EQ(Text(1, 1, 2), "6");
}

TEST_F(RecomputeTest, ResultsOfEveryKindAreSavedAndReadBack) {
  book_.SetCellEntry(1, 1, 1, "=1/4");
  book_.SetCellEntry(1, 1, 2, "=\"VACANCY \"&\"RATE\"");
  book_.SetCellEntry(1, 1, 3, "=1<2");
  book_.SetCellEntry(1, 1, 4, "=1/0");
  book_.SetCellEntry(1, 1, 5, "=Z99");
  book_.Recompute();
  const std::string expected[] = {"0.25", "VACANCY RATE", "TRUE", "#DIV/0!", "0"};
  for (int32_t col = 1; col <= 5; ++col) EXPECT_EQ(Text(1, 1, col), expected[col - 1]);
}

}  // namespace
}  // namespace brondale
