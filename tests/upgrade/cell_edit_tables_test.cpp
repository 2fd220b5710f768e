// The fixed edit lists, row by row, and the invariants they keep.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "upgrade/cell_edit_tables.hpp"

namespace brondale {
namespace {

struct Row {
  int32_t sheet, row, col;
  const char* entry;
};

void ExpectTable(std::span<const CellEdit> edits, const std::vector<Row>& table) {
  ASSERT_EQ(edits.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("edit " + std::to_string(i + 1));
    EXPECT_EQ(edits[i].sheet, table[i].sheet);
    EXPECT_EQ(edits[i].row, table[i].row);
    EXPECT_EQ(edits[i].col, table[i].col);
    EXPECT_EQ(edits[i].entry, table[i].entry);
  }
}

// Distinct cells in strictly increasing sheet, row, column order, on the
// given sheets and columns only, with each entry the given number of times.
void ExpectInvariants(std::span<const CellEdit> edits, const std::set<int32_t>& sheets,
                      const std::set<int32_t>& cols, const std::vector<std::pair<std::string_view, int>>& counts) {
  for (size_t i = 1; i < edits.size(); ++i) {
    EXPECT_LT(std::tie(edits[i - 1].sheet, edits[i - 1].row, edits[i - 1].col),
              std::tie(edits[i].sheet, edits[i].row, edits[i].col))
        << "edit " << i + 1;
  }
  for (const CellEdit& edit : edits) {
    EXPECT_TRUE(sheets.count(edit.sheet)) << "sheet " << edit.sheet;
    EXPECT_TRUE(cols.count(edit.col)) << "column " << edit.col;
  }
  for (const auto& [entry, count] : counts) {
    int seen = 0;
    for (const CellEdit& edit : edits) seen += edit.entry == entry;
    EXPECT_EQ(seen, count) << '"' << entry << '"';
  }
  EXPECT_EQ(edits.back().row, 1729);
}

TEST(CellEditTables, ConsolidationWorkbook) {
  const std::vector<Row> kTable = {
      {1, 19, 6, "E113"},
      {22, 13, 5, "E113"},
      {22, 56, 1, "VACANCY RATE SAVING"},
      {22, 56, 2, ""},
      {22, 56, 5, "E100"},
      {22, 199, 1, "VACANCY RATE SAVING"},
      {22, 199, 2, ""},
      {22, 289, 1, "VACANCY RATE SAVING"},
      {22, 289, 2, ""},
      {22, 379, 1, "VACANCY RATE SAVING"},
      {22, 379, 2, ""},
      {22, 469, 1, "VACANCY RATE SAVING"},
      {22, 469, 2, ""},
      {22, 559, 1, "VACANCY RATE SAVING"},
      {22, 559, 2, ""},
      {22, 649, 1, "VACANCY RATE SAVING"},
      {22, 649, 2, ""},
      {22, 739, 1, "VACANCY RATE SAVING"},
      {22, 739, 2, ""},
      {22, 829, 1, "VACANCY RATE SAVING"},
      {22, 829, 2, ""},
      {22, 919, 1, "VACANCY RATE SAVING"},
      {22, 919, 2, ""},
      {22, 1009, 1, "VACANCY RATE SAVING"},
      {22, 1009, 2, ""},
      {22, 1099, 1, "VACANCY RATE SAVING"},
      {22, 1099, 2, ""},
      {22, 1189, 1, "VACANCY RATE SAVING"},
      {22, 1189, 2, ""},
      {22, 1279, 1, "VACANCY RATE SAVING"},
      {22, 1279, 2, ""},
      {22, 1369, 1, "VACANCY RATE SAVING"},
      {22, 1369, 2, ""},
      {22, 1459, 1, "VACANCY RATE SAVING"},
      {22, 1459, 2, ""},
      {22, 1549, 1, "VACANCY RATE SAVING"},
      {22, 1549, 2, ""},
      {22, 1639, 1, "VACANCY RATE SAVING"},
      {22, 1639, 2, ""},
      {22, 1729, 1, "VACANCY RATE SAVING"},
      {22, 1729, 2, ""},
  };
  ExpectTable(BudConsEdits(), kTable);
  ExpectInvariants(BudConsEdits(), {1, 22}, {1, 2, 5, 6},
                   {{"E113", 2}, {"VACANCY RATE SAVING", 19}, {"", 19}, {"E100", 1}});
  int on_sheet_1 = 0;
  for (const CellEdit& edit : BudConsEdits()) on_sheet_1 += edit.sheet == 1;
  EXPECT_EQ(on_sheet_1, 1);
}

TEST(CellEditTables, HeadingsWorkbookRepeatsTheSheet22EditsOnSheet1) {
  const std::vector<Row> kTable = {
      {1, 13, 5, "E113"},
      {1, 56, 1, "VACANCY RATE SAVING"},
      {1, 56, 2, ""},
      {1, 56, 5, "E100"},
      {1, 199, 1, "VACANCY RATE SAVING"},
      {1, 199, 2, ""},
      {1, 289, 1, "VACANCY RATE SAVING"},
      {1, 289, 2, ""},
      {1, 379, 1, "VACANCY RATE SAVING"},
      {1, 379, 2, ""},
      {1, 469, 1, "VACANCY RATE SAVING"},
      {1, 469, 2, ""},
      {1, 559, 1, "VACANCY RATE SAVING"},
      {1, 559, 2, ""},
      {1, 649, 1, "VACANCY RATE SAVING"},
      {1, 649, 2, ""},
      {1, 739, 1, "VACANCY RATE SAVING"},
      {1, 739, 2, ""},
      {1, 829, 1, "VACANCY RATE SAVING"},
      {1, 829, 2, ""},
      {1, 919, 1, "VACANCY RATE SAVING"},
      {1, 919, 2, ""},
      {1, 1009, 1, "VACANCY RATE SAVING"},
      {1, 1009, 2, ""},
      {1, 1099, 1, "VACANCY RATE SAVING"},
      {1, 1099, 2, ""},
      {1, 1189, 1, "VACANCY RATE SAVING"},
      {1, 1189, 2, ""},
      {1, 1279, 1, "VACANCY RATE SAVING"},
      {1, 1279, 2, ""},
      {1, 1369, 1, "VACANCY RATE SAVING"},
      {1, 1369, 2, ""},
      {1, 1459, 1, "VACANCY RATE SAVING"},
      {1, 1459, 2, ""},
      {1, 1549, 1, "VACANCY RATE SAVING"},
      {1, 1549, 2, ""},
      {1, 1639, 1, "VACANCY RATE SAVING"},
      {1, 1639, 2, ""},
      {1, 1729, 1, "VACANCY RATE SAVING"},
      {1, 1729, 2, ""},
  };
  ExpectTable(HeadingsEdits(), kTable);
  ExpectInvariants(HeadingsEdits(), {1}, {1, 2, 5}, {{"E113", 1}, {"VACANCY RATE SAVING", 19}, {"", 19}, {"E100", 1}});
  for (size_t i = 0; i < HeadingsEdits().size(); ++i) {
    const CellEdit& heading = HeadingsEdits()[i];
    const CellEdit& consolidation = BudConsEdits()[i + 1];
    EXPECT_EQ(std::tie(heading.row, heading.col, heading.entry),
              std::tie(consolidation.row, consolidation.col, consolidation.entry));
  }
}

}  // namespace
}  // namespace brondale
