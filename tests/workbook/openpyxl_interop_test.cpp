// Checks the workbook component against a reader and writer that nobody here
// wrote: openpyxl, run by the system's python3 through openpyxl_probe.py.
//
//  - a workbook made with our API and saved with SaveBook reads in openpyxl
//    with the same sheets, numbers and texts;
//  - a workbook openpyxl wrote loads with the right CellText and CellNumber,
//    and its formulas survive our save as the same formula texts;
//  - a package whose formulas carry cached results (which openpyxl never
//    writes, so the probe zips it by hand) loads those results, and our save
//    keeps both the formulas and their results for openpyxl and for us.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.hpp"
#include "workbook/workbook.hpp"


namespace {

using brondale::Workbook;
using brondale::WorkbookError;
using brondale::WorkbookErrorKind;
using brondale::testing::FromHex;
using brondale::testing::ParseDouble;
using brondale::testing::RowCol;
using brondale::testing::SplitTabs;
using brondale::testing::TempDir;

// ---------------------------------------------------------------------------
// Running the probe.

// Runs `SYSTEM_PYTHON -I OPENPYXL_PROBE command path` and gives its standard
// output. A probe that cannot start or exits non-zero throws with its
// standard error, which fails the test with openpyxl's own explanation.
// -I keeps a PYTHONPATH meant for another interpreter from leaking in.
std::string RunProbe(const TempDir& dir, const std::string& command, const std::string& path) {
  return brondale::testing::RunPythonScript(dir, SYSTEM_PYTHON, OPENPYXL_PROBE, {command, path});
}

// ---------------------------------------------------------------------------
// What openpyxl reads (the probe's dump, decoded).

struct ProbeCell {
  std::string type;       // the Python type: "int", "float", "str", "bool"
  std::string data_type;  // openpyxl's: "n", "s", "b", "e", "f"
  std::string value;      // str() of a text, repr() of a number or boolean

  bool operator==(const ProbeCell&) const = default;
};

void PrintTo(const ProbeCell& cell, std::ostream* out) {
  *out << "{" << cell.type << ", data_type " << cell.data_type << ", \"" << cell.value << "\"}";
}

using CellKey = std::pair<std::string, std::string>;  // sheet name, coordinate

// One reading mode's view of the workbook.
struct OpenpyxlView {
  std::vector<std::string> sheets;
  std::map<CellKey, ProbeCell> cells;

  std::optional<ProbeCell> Find(const std::string& sheet, const std::string& cell) const {
    auto found = cells.find({sheet, cell});
    if (found == cells.end()) return std::nullopt;
    return found->second;
  }
  std::set<CellKey> Keys() const {
    std::set<CellKey> keys;
    for (const auto& [key, cell] : cells) keys.insert(key);
    return keys;
  }
};

struct OpenpyxlDump {
  OpenpyxlView formulas;  // data_only=False: a formula cell gives its text
  OpenpyxlView values;    // data_only=True: a formula cell gives its cached result
};


OpenpyxlDump DumpWithOpenpyxl(const TempDir& dir, const std::string& path) {
  const std::string output = RunProbe(dir, "dump", path);
  OpenpyxlDump dump;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> fields = SplitTabs(line);
    OpenpyxlView* view = nullptr;
    if (fields.size() >= 2 && fields[1] == "formulas") view = &dump.formulas;
    if (fields.size() >= 2 && fields[1] == "values") view = &dump.values;
    if (view != nullptr && fields[0] == "sheet" && fields.size() == 4) {
      view->sheets.push_back(FromHex(fields[3]));
    } else if (view != nullptr && fields[0] == "cell" && fields.size() == 7) {
      view->cells[{FromHex(fields[2]), fields[3]}] = ProbeCell{fields[4], fields[5], FromHex(fields[6])};
    } else {
      throw std::runtime_error("unexpected line from the probe: " + line);
    }
  }
  return dump;
}

// ---------------------------------------------------------------------------
// Small helpers.



// What CellNumber should do for a cell.
struct NumberExpectation {
  enum class Kind { kValue, kBadValue, kUnchecked } kind;
  double value = 0;
};
NumberExpectation Number(double value) { return {NumberExpectation::Kind::kValue, value}; }
const NumberExpectation kBadValue{NumberExpectation::Kind::kBadValue};
const NumberExpectation kUnchecked{NumberExpectation::Kind::kUnchecked};

// A cell as our LoadBook should give it.
struct LoadedCell {
  const char* name;
  int32_t sheet;
  const char* cell;
  const char* text;  // CellText
  NumberExpectation number;
};

void ExpectLoadedCells(const Workbook& book, const std::vector<LoadedCell>& table) {
  for (const LoadedCell& expected : table) {
    SCOPED_TRACE(std::string(expected.name) + " (sheet " + std::to_string(expected.sheet) + ", cell " +
                 expected.cell + ")");
    const auto [row, col] = RowCol(expected.cell);
    EXPECT_EQ(book.CellText(expected.sheet, row, col), expected.text);
    switch (expected.number.kind) {
      case NumberExpectation::Kind::kValue:
        // Caught here so that one wrong cell does not hide the rows after it.
        try {
          EXPECT_EQ(book.CellNumber(expected.sheet, row, col), expected.number.value);
        } catch (const WorkbookError& error) {
          ADD_FAILURE() << "CellNumber threw: " << error.what();
        }
        break;
      case NumberExpectation::Kind::kBadValue:
        try {
          const double got = book.CellNumber(expected.sheet, row, col);
          ADD_FAILURE() << "CellNumber gave " << got << " instead of throwing kBadValue";
        } catch (const WorkbookError& error) {
          EXPECT_EQ(error.kind(), WorkbookErrorKind::kBadValue) << error.what();
        }
        break;
      case NumberExpectation::Kind::kUnchecked:
        break;
    }
  }
}

// A cell as openpyxl should read it.
struct ReadCell {
  const char* name;
  const char* sheet;
  const char* cell;
  ProbeCell formulas;  // with data_only=False
  ProbeCell values;    // with data_only=True
};

// Checks every row of `table`, and that openpyxl finds no other cell.
void ExpectOpenpyxlCells(const OpenpyxlDump& dump, const std::vector<ReadCell>& table) {
  std::set<CellKey> expected_keys;
  for (const ReadCell& expected : table) {
    SCOPED_TRACE(std::string(expected.name) + " ('" + expected.sheet + "'!" + expected.cell + ")");
    expected_keys.insert({expected.sheet, expected.cell});
    EXPECT_EQ(dump.formulas.Find(expected.sheet, expected.cell), expected.formulas) << "data_only=False";
    EXPECT_EQ(dump.values.Find(expected.sheet, expected.cell), expected.values) << "data_only=True";
  }
  EXPECT_EQ(dump.formulas.Keys(), expected_keys) << "data_only=False";
  EXPECT_EQ(dump.values.Keys(), expected_keys) << "data_only=True";
}

ProbeCell Int(const char* value) { return {"int", "n", value}; }
ProbeCell Float(const char* value) { return {"float", "n", value}; }
ProbeCell Text(const char* value) { return {"str", "s", value}; }
ProbeCell Bool(bool value) { return {"bool", "b", value ? "True" : "False"}; }
ProbeCell Error(const char* value) { return {"str", "e", value}; }
ProbeCell FormulaText(const char* value) { return {"str", "f", value}; }

// ---------------------------------------------------------------------------
// 1. Our output, read by openpyxl.

TEST(OpenpyxlInterop, OurSavedWorkbookReadsBackInOpenpyxl) {
  // The space and the non-ASCII letters must reach workbook.xml intact.
  const std::vector<std::string> kSheetNames = {"Numbers", "Texts and more", "Último"};

  enum class Kind { kNumber, kText };
  struct Entry {
    const char* name;
    int32_t sheet;
    const char* cell;
    const char* text;  // given to SetCellEntry
    Kind kind;         // what SetCellEntry makes of it
  };
  // Not in row order on purpose: the save must still write every row.
  const std::vector<Entry> kEntries = {
      {"decimal", 1, "A1", "3.29", Kind::kNumber},
      {"negative fraction", 1, "A2", "-0.5", Kind::kNumber},
      {"integer", 1, "A3", "12", Kind::kNumber},
      {"large exponent", 1, "A4", "1E+20", Kind::kNumber},
      {"small exponent", 1, "A5", "1.5E-07", Kind::kNumber},
      {"fifteen digits", 1, "B1", "123456789012345", Kind::kNumber},
      {"zero", 1, "B2", "0", Kind::kNumber},
      {"thousandth", 1, "B3", "0.001", Kind::kNumber},
      {"trailing zero is text", 2, "A2", "3.280", Kind::kText},
      {"number-like code", 2, "A1", "E113", Kind::kText},
      {"leading zeros", 2, "A3", "007", Kind::kText},
      {"surrounding spaces", 2, "A4", "  lead and trail  ", Kind::kText},
      {"only spaces", 2, "A5", "   ", Kind::kText},
      {"XML specials", 2, "A6", "<&>\"'", Kind::kText},
      {"markup-looking", 2, "A7", "<c r=\"A1\"><v>1</v></c>", Kind::kText},
      {"non-ASCII", 2, "B1", "Café – £5", Kind::kText},
      {"boolean word", 2, "B2", "TRUE", Kind::kText},
      {"error spelling", 2, "B3", "#DIV/0!", Kind::kText},
      {"lone equals sign", 2, "B4", "=", Kind::kText},
      {"line break", 2, "B5", "two\nlines", Kind::kText},
      {"lowercase exponent", 2, "B6", "1e5", Kind::kText},
      {"last cell of a sheet", 3, "XFD1048576", "far away", Kind::kText},
      {"entered after the far one", 3, "A1", "-42", Kind::kNumber},
  };

  TempDir dir;
  const std::string path = dir.File("ours.vts");
  Workbook book;
  book.NewBook(kSheetNames);
  for (const Entry& entry : kEntries) {
    const auto [row, col] = RowCol(entry.cell);
    book.SetCellEntry(entry.sheet, row, col, entry.text);
  }
  // A cell entered and then emptied must not reach the file at all.
  book.SetCellEntry(1, 9, 9, "gone");
  book.SetCellEntry(1, 9, 9, "");
  book.SaveBook(path, brondale::kFileTypeVts);

  const OpenpyxlDump dump = DumpWithOpenpyxl(dir, path);
  EXPECT_EQ(dump.formulas.sheets, kSheetNames);
  EXPECT_EQ(dump.values.sheets, kSheetNames);

  std::set<CellKey> entered;
  for (const Entry& entry : kEntries) {
    const std::string sheet = kSheetNames[static_cast<size_t>(entry.sheet - 1)];
    entered.insert({sheet, entry.cell});
    for (const OpenpyxlView* view : {&dump.formulas, &dump.values}) {
      SCOPED_TRACE(std::string(entry.name) + " ('" + sheet + "'!" + entry.cell + ", entered \"" + entry.text +
                   "\", " + (view == &dump.formulas ? "data_only=False" : "data_only=True") + ")");
      const std::optional<ProbeCell> got = view->Find(sheet, entry.cell);
      if (!got) {
        ADD_FAILURE() << "openpyxl finds no value in the cell";
        continue;
      }
      if (entry.kind == Kind::kText) {
        EXPECT_EQ(*got, Text(entry.text));
      } else {
        // Whether openpyxl makes an int or a float depends on how the number
        // is spelled in the file; the value is what must not change.
        EXPECT_TRUE(got->data_type == "n" && (got->type == "int" || got->type == "float"))
            << ::testing::PrintToString(*got);
        EXPECT_EQ(ParseDouble(got->value), ParseDouble(entry.text)) << "openpyxl read " << got->value;
      }
    }
  }
  EXPECT_EQ(dump.formulas.Keys(), entered) << "openpyxl finds other cells than those entered";
  EXPECT_EQ(dump.values.Keys(), entered) << "openpyxl finds other cells than those entered";
}

// ---------------------------------------------------------------------------
// 2. A workbook openpyxl wrote, loaded by us; its formulas through our save.

TEST(OpenpyxlInterop, OpenpyxlWorkbookLoadsAndItsFormulasSurviveOurSave) {
  TempDir dir;
  const std::string made = dir.File("openpyxl.vts");
  RunProbe(dir, "make", made);

  Workbook book;
  int16_t file_type = 0;
  book.LoadBook(made, file_type);
  EXPECT_EQ(file_type, brondale::kFileTypeVts);
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.SheetName(1), "Data");
  EXPECT_EQ(book.SheetName(2), "Other sheet");

  // Mirrors make() in openpyxl_probe.py. openpyxl writes formulas without a
  // result, so until something computes them they show "".
  const std::vector<LoadedCell> kLoaded = {
      {"integer", 1, "A1", "2", Number(2)},
      {"decimal", 1, "A2", "3.29", Number(3.29)},
      {"negative fraction", 1, "A3", "-0.5", Number(-0.5)},
      {"large float", 1, "A4", "1E+20", Number(1e20)},
      {"twelve digits", 1, "A5", "123456789012", Number(123456789012.0)},
      {"plain text", 1, "B1", "plain text", kBadValue},
      {"trailing zero is text", 1, "B2", "3.280", kBadValue},
      {"surrounding spaces", 1, "B3", "  lead and trail  ", kBadValue},
      {"XML specials", 1, "B4", "<&>\"'", kBadValue},
      {"non-ASCII", 1, "B5", "Café – £5", kBadValue},
      {"line break", 1, "B6", "two\nlines", kBadValue},
      {"text spelling a number", 1, "B7", "12", Number(12)},
      {"only spaces", 1, "B8", "   ", kBadValue},
      {"true", 1, "C1", "TRUE", Number(1)},
      {"false", 1, "C2", "FALSE", Number(0)},
      {"error", 1, "C3", "#DIV/0!", kBadValue},
      {"formula without result", 1, "D1", "", kUnchecked},
      {"sum without result", 1, "D2", "", kUnchecked},
      {"text formula without result", 1, "D3", "", kUnchecked},
      {"cross-sheet formula without result", 1, "D4", "", kUnchecked},
      {"empty cell", 1, "E1", "", Number(0)},
      {"other sheet number", 2, "A1", "40", Number(40)},
      {"other sheet text", 2, "B2", "other text", kBadValue},
      {"other sheet empty cell", 2, "A2", "", Number(0)},
  };
  ExpectLoadedCells(book, kLoaded);

  // Saved again by us, openpyxl must find the same constants and the same
  // formula texts; the formulas still have no result to show.
  // Entering the same entries again makes the save write both sheets anew
  // rather than take their parts over as stored.
  book.SetCellEntry(1, 1, 2, "plain text");
  book.SetCellEntry(2, 1, 1, "40");
  const std::string resaved = dir.File("resaved.vts");
  book.SaveBook(resaved, brondale::kFileTypeVts);
  const OpenpyxlDump dump = DumpWithOpenpyxl(dir, resaved);
  EXPECT_EQ(dump.formulas.sheets, (std::vector<std::string>{"Data", "Other sheet"}));
  EXPECT_EQ(dump.values.sheets, dump.formulas.sheets);

  struct FormulaCell {
    const char* name;
    const char* cell;
    const char* formula;
  };
  const std::vector<FormulaCell> kFormulas = {
      {"product", "D1", "=A1*2"},
      {"sum", "D2", "=SUM(A1:A3)"},
      {"quotes and XML specials", "D3", "=\"<\"&B1&\">\""},
      {"quoted sheet name", "D4", "='Other sheet'!A1+1"},
  };
  for (const FormulaCell& formula : kFormulas) {
    SCOPED_TRACE(std::string(formula.name) + " ('Data'!" + formula.cell + ")");
    EXPECT_EQ(dump.formulas.Find("Data", formula.cell), FormulaText(formula.formula));
    const std::optional<ProbeCell> result = dump.values.Find("Data", formula.cell);
    // No result was ever computed; an empty text would at least show nothing.
    EXPECT_TRUE(!result || *result == Text(""))
        << "data_only=True gives " << ::testing::PrintToString(*result);
  }

  // The constants read exactly as openpyxl read them from its own file,
  // errors as errors.
  const OpenpyxlDump original = DumpWithOpenpyxl(dir, made);
  for (const auto& [key, cell] : original.values.cells) {
    SCOPED_TRACE("'" + key.first + "'!" + key.second);
    const std::optional<ProbeCell> written = dump.formulas.Find(key.first, key.second);
    EXPECT_EQ(dump.values.Find(key.first, key.second), cell) << "data_only=True";
    EXPECT_EQ(written, original.formulas.Find(key.first, key.second)) << "data_only=False";
  }
}

// ---------------------------------------------------------------------------
// 3. Formulas with cached results: loaded, and carried through our save.

TEST(OpenpyxlInterop, CachedFormulaResultsLoadAndSurviveOurSave) {
  TempDir dir;
  const std::string made = dir.File("cached.vts");
  RunProbe(dir, "make-cached", made);

  // Mirrors SHEET in openpyxl_probe.py: a formula shows its cached result.
  const std::vector<LoadedCell> kLoaded = {
      {"number constant", 1, "A1", "2", Number(2)},
      {"numeric result", 1, "B1", "4", Number(4)},
      {"shared text constant", 1, "A2", "ab", kBadValue},
      {"text result (t=str)", 1, "B2", "ab<c>", kBadValue},
      {"boolean result (t=b)", 1, "B3", "TRUE", Number(1)},
      {"error result (t=e)", 1, "B4", "#DIV/0!", kBadValue},
      {"fractional result", 1, "B5", "0.25", Number(0.25)},
  };
  const std::vector<ReadCell> kRead = {
      {"number constant", "Cached", "A1", Int("2"), Int("2")},
      {"numeric result", "Cached", "B1", FormulaText("=A1*2"), Int("4")},
      {"shared text constant", "Cached", "A2", Text("ab"), Text("ab")},
      {"text result (t=str)", "Cached", "B2", FormulaText("=A2&\"<c>\""), Text("ab<c>")},
      {"boolean result (t=b)", "Cached", "B3", FormulaText("=A1>1"), Bool(true)},
      {"error result (t=e)", "Cached", "B4", FormulaText("=A1/0"), Error("#DIV/0!")},
      {"fractional result", "Cached", "B5", FormulaText("=A1/8"), Float("0.25")},
  };
  {
    SCOPED_TRACE("openpyxl reading the hand-made package, to check the fixture itself");
    ExpectOpenpyxlCells(DumpWithOpenpyxl(dir, made), kRead);
  }

  Workbook book;
  int16_t file_type = 0;
  book.LoadBook(made, file_type);
  ASSERT_EQ(book.SheetCount(), 1);
  EXPECT_EQ(book.SheetName(1), "Cached");
  {
    SCOPED_TRACE("LoadBook of the hand-made package");
    ExpectLoadedCells(book, kLoaded);
  }

  // Entering the same number again makes the save write the sheet anew
  // rather than take its part over as stored.
  book.SetCellEntry(1, 1, 1, "2");
  const std::string resaved = dir.File("resaved.vts");
  book.SaveBook(resaved, brondale::kFileTypeVts);
  {
    SCOPED_TRACE("openpyxl reading our save of the package");
    const OpenpyxlDump dump = DumpWithOpenpyxl(dir, resaved);
    EXPECT_EQ(dump.formulas.sheets, std::vector<std::string>{"Cached"});
    EXPECT_EQ(dump.values.sheets, std::vector<std::string>{"Cached"});
    ExpectOpenpyxlCells(dump, kRead);
  }

  // Our own save, loaded by us, must give what the original gave.
  Workbook reloaded;
  reloaded.LoadBook(resaved, file_type);
  {
    SCOPED_TRACE("LoadBook of our save of the package");
    ExpectLoadedCells(reloaded, kLoaded);
  }
}

}  // namespace
