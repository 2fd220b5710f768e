// Checks that a save of an edited workbook keeps everything the edits did not
// change, in packages made by two writers that nobody here wrote: openpyxl,
// and LibreOffice converting openpyxl's package into one of its own.
//
// fidelity_probe.py (run by the system's python3) makes both packages, each
// holding formats on numbers, texts and empty cells, column and row formats,
// widths and heights, merges, defined names, a validation, conditional
// formats, a comment, print settings, a hidden sheet and tab colours. The
// test edits cells and copies blocks through the public API, recomputes and
// saves to a copy; the probe then names every difference between the
// original and the copy other than the edits:
//  - each edited cell holds its new value with the format it had; a cell
//    that did not exist takes its row's format, else its column's; an
//    emptied cell keeps its format; copied values land in the destination's
//    formats;
//  - every other cell, format, width, height, merge, name, rule, comment,
//    print setting and sheet state is as it was;
//  - every part of the package except the edited worksheets, the shared
//    strings, the workbook's relationships and [Content_Types].xml (and the
//    calculation chain, should the formulas change) keeps its stored,
//    compressed bytes.
// Last, LibreOffice opens the copy without recalculating and must show in
// every cell what CellText gives.
//
// The probe proves itself first: a package against itself gives no
// difference, and a copy openpyxl altered gives each alteration.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.hpp"
#include "workbook/model/cell_name.hpp"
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

// LibreOffice writes a number with 15 significant digits.
constexpr double kRelativeTolerance = 1e-12;

std::string RunProbe(const TempDir& dir, const std::vector<std::string>& args) {
  return brondale::testing::RunPythonScript(dir, SYSTEM_PYTHON, FIDELITY_PROBE, args);
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A line of `compare`, for a person: "cell Data!B4 (case): format: font:
// wanted ..., found ...". `cases` names the case behind a place, if any.
std::string ShowDifference(const std::string& line, const std::map<std::string, std::string>& cases = {}) {
  const std::vector<std::string> fields = SplitTabs(line);
  if (fields.size() != 5) return line;
  const auto found = cases.find(fields[1]);
  const std::string place = fields[1] + (found == cases.end() ? "" : " (" + found->second + ")");
  return fields[0] + " " + place + ": " + fields[2] + ": wanted " + fields[3] + ", found " + fields[4];
}

const char* KindName(WorkbookErrorKind kind) {
  switch (kind) {
    case WorkbookErrorKind::kNotFound: return "kNotFound";
    case WorkbookErrorKind::kIoError: return "kIoError";
    case WorkbookErrorKind::kBadFormat: return "kBadFormat";
    case WorkbookErrorKind::kUnsupported: return "kUnsupported";
    case WorkbookErrorKind::kBadAddress: return "kBadAddress";
    case WorkbookErrorKind::kBadValue: return "kBadValue";
    case WorkbookErrorKind::kNoWorkbook: return "kNoWorkbook";
    case WorkbookErrorKind::kClipboard: return "kClipboard";
    case WorkbookErrorKind::kStaleHandle: return "kStaleHandle";
    case WorkbookErrorKind::kBadFileType: return "kBadFileType";
  }
  return "unknown kind";
}




// ---------------------------------------------------------------------------
// The two packages.

struct Writer {
  const char* name;  // the test's name suffix
  const char* tag;   // check-fixture's WRITER
};

const Writer kWriters[] = {
    {"openpyxl", "openpyxl"},
    {"LibreOffice", "libreoffice"},
};

// Makes the package of `writer` in `dir` and gives its path. The probe fails
// the test when the package lacks a kind of content a case relies on.
std::string MakeFixture(const TempDir& dir, const Writer& writer) {
  const std::string made = dir.File("openpyxl.vts");
  RunProbe(dir, {"make", made});
  if (std::string(writer.tag) == "openpyxl") {
    RunProbe(dir, {"check-fixture", made, writer.tag});
    return made;
  }
  const std::string converted = dir.File("libreoffice.vts");
  RunProbe(dir, {"convert", made, converted});
  RunProbe(dir, {"check-fixture", converted, writer.tag});
  return converted;
}

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class FidelityTest : public ::testing::TestWithParam<Writer> {};

INSTANTIATE_TEST_SUITE_P(Writers, FidelityTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The probe proves itself.

TEST_P(FidelityTest, ProbeFindsNothingBetweenAPackageAndItself) {
  TempDir dir;
  const std::string original = MakeFixture(dir, GetParam());
  for (const std::string& line : Lines(RunProbe(dir, {"compare", original, original}))) {
    ADD_FAILURE() << "the probe reports a difference between a package and itself: " << ShowDifference(line);
  }
}

TEST_P(FidelityTest, ProbeFindsEachAlterationOpenpyxlMade) {
  // Mirrors alter() in fidelity_probe.py.
  struct Alteration {
    const char* name;
    const char* line_start;  // the first fields of the line that must report it
  };
  const std::vector<Alteration> kAlterations = {
      {"the font of Data!B3", "cell\tData!B3\tformat: font\t"},
      {"the merge of Data!A1:D1 undone", "merged\tData\tranges\t"},
      {"the width of Data column A", "column\tData!A\twidth\t"},
      {"the styles part, which gained a font", "part\txl/styles.xml\tstored bytes\t"},
  };
  TempDir dir;
  const std::string original = MakeFixture(dir, GetParam());
  const std::string altered = dir.File("altered.vts");
  RunProbe(dir, {"alter", original, altered});
  const std::vector<std::string> lines = Lines(RunProbe(dir, {"compare", original, altered}));
  for (const Alteration& alteration : kAlterations) {
    bool reported = false;
    for (const std::string& line : lines) reported = reported || line.rfind(alteration.line_start, 0) == 0;
    EXPECT_TRUE(reported) << alteration.name << ": no line starts with \"" << alteration.line_start
                          << "\"; the probe printed:\n"
                          << ::testing::PrintToString(lines);
  }
}

// ---------------------------------------------------------------------------
// Edits, copies, a recompute and a save.

enum class Kind { kNumber, kText, kEmpty };

const char* ProbeKind(Kind kind) {
  switch (kind) {
    case Kind::kNumber: return "number";
    case Kind::kText: return "text";
    case Kind::kEmpty: return "empty";
  }
  return "?";
}

// Sheets as make() in fidelity_probe.py orders them.
constexpr int16_t kData = 1;
constexpr int16_t kRates = 2;
constexpr int16_t kSummary = 3;

// A cell's value after the edits; for SetCellEntry, also what is entered.
struct CellValue {
  const char* name;
  int16_t sheet;
  const char* cell;
  const char* text;
  Kind kind;
};

// Each against a different format situation of make(); the probe knows the
// format each must end up with from the original package alone.
const std::vector<CellValue> kEntries = {
    {"formatted number gets a new number", kData, "B4", "1234.5", Kind::kNumber},
    {"formatted text gets a new text", kData, "D3", "revised note", Kind::kText},
    {"formatted empty cell gets a text", kData, "E4", "filled", Kind::kText},
    {"formatted number emptied, keeping its format", kData, "C5", "", Kind::kEmpty},
    {"new cell in a formatted row", kData, "B9", "77", Kind::kNumber},
    {"new cell in a formatted column", kData, "F4", "2.5", Kind::kNumber},
    {"new cell where a formatted row crosses a formatted column", kData, "F9", "5", Kind::kNumber},
    {"new cell in a new row, no format anywhere", kData, "H12", "plain", Kind::kText},
};

struct Area {
  int16_t sheet;
  int32_t first_row, first_col, last_row, last_col;
};

// A block copy and the values it leaves in the destination, whose cells all
// have formats of their own, unlike their sources.
struct BlockCopy {
  const char* name;
  bool from_other_instance;  // CopyBlockFrom; else CopyBlock and PasteBlock
  Area from;
  Area to;
  std::vector<CellValue> results;
};

const std::vector<BlockCopy> kCopies = {
    {"rates through the clipboard, an empty source cell among them",
     false,
     {kRates, 2, 1, 5, 2},
     {kSummary, 3, 2, 6, 3},
     {{"code", kSummary, "B3", "North", Kind::kText},
      {"rate", kSummary, "C3", "0.05", Kind::kNumber},
      {"code", kSummary, "B4", "South", Kind::kText},
      {"rate", kSummary, "C4", "0.0725", Kind::kNumber},
      {"code", kSummary, "B5", "East", Kind::kText},
      {"rate left empty", kSummary, "C5", "", Kind::kEmpty},
      {"code", kSummary, "B6", "West", Kind::kText},
      {"rate", kSummary, "C6", "0.06", Kind::kNumber}}},
    {"codes from another instance",
     true,
     {kRates, 2, 1, 3, 1},
     {kSummary, 3, 5, 4, 5},
     {{"code", kSummary, "E3", "North", Kind::kText}, {"code", kSummary, "E4", "South", Kind::kText}}},
};

// What LibreOffice shows in a cell, from `libreoffice-values`.
struct Shown {
  std::string kind;  // number, text, bool, error
  std::string value;
};

using CellKey = std::pair<std::string, std::string>;  // sheet name, coordinate

std::map<CellKey, Shown> ShownByLibreOffice(const TempDir& dir, const std::string& path) {
  std::map<CellKey, Shown> shown;
  for (const std::string& line : Lines(RunProbe(dir, {"libreoffice-values", path, dir.path()}))) {
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() == 3 && fields[0] == "sheet") continue;
    if (fields.size() != 5 || fields[0] != "cell") throw std::runtime_error("unexpected line from the probe: " + line);
    Shown cell{fields[3], fields[4]};
    if (cell.kind == "text") cell.value = FromHex(cell.value);
    shown[{FromHex(fields[1]), fields[2]}] = cell;
  }
  return shown;
}

// Whether our cell shows what LibreOffice shows.
bool Agrees(const Workbook& book, int32_t sheet, int32_t row, int32_t col, const Shown& shown) {
  if (shown.kind != "number") return book.CellText(sheet, row, col) == shown.value;
  const std::string text = book.CellText(sheet, row, col);
  if (text.empty() || text == "TRUE" || text == "FALSE") return false;
  try {
    const double ours = book.CellNumber(sheet, row, col);
    const double theirs = ParseDouble(shown.value);
    return ours == theirs || std::fabs(ours - theirs) <= kRelativeTolerance * std::fabs(theirs);
  } catch (const WorkbookError&) {
    return false;
  }
}

TEST_P(FidelityTest, EditsAndCopiesChangeNothingElse) {
  TempDir dir;
  const std::string original = MakeFixture(dir, GetParam());
  const std::string saved = dir.File("saved.vts");

  brondale::ClearClipboard();
  Workbook book;
  int16_t file_type = 0;
  book.LoadBook(original, file_type);
  Workbook other;
  other.LoadBook(original, file_type);
  ASSERT_EQ(book.SheetCount(), 4);

  std::vector<std::string> changes;        // for the probe
  std::map<std::string, std::string> cases;  // "Data!B4" -> the case that changed it
  auto note_change = [&](const CellValue& value, const std::string& case_name) {
    changes.push_back(book.SheetName(value.sheet) + "\t" + value.cell + "\t" + ProbeKind(value.kind) + "\t" +
                      value.text);
    cases[book.SheetName(value.sheet) + "!" + value.cell] = case_name;
  };
  for (const CellValue& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    const auto [row, col] = RowCol(entry.cell);
    book.SetCellEntry(entry.sheet, row, col, entry.text);
    note_change(entry, entry.name);
  }
  for (const BlockCopy& copy : kCopies) {
    SCOPED_TRACE(copy.name);
    const Area& from = copy.from;
    const Area& to = copy.to;
    if (copy.from_other_instance) {
      book.CopyBlockFrom(to.sheet, to.first_row, to.first_col, to.last_row, to.last_col, other.BookHandle(),
                         from.sheet, from.first_row, from.first_col, from.last_row, from.last_col);
    } else {
      book.SetCurrentSheet(from.sheet);
      book.SelectBlock(from.first_row, from.first_col, from.last_row, from.last_col);
      book.CopyBlock();
      book.SetCurrentSheet(to.sheet);
      book.SelectBlock(to.first_row, to.first_col, to.last_row, to.last_col);
      book.PasteBlock();
    }
    for (const CellValue& result : copy.results) note_change(result, std::string(copy.name) + ", " + result.name);
  }
  // The current sheet and the selections are working state of the block
  // operations; put them back as LoadBook left them, so that the save has no
  // cause to touch the workbook's or the sheets' views.
  for (const Area& area : {kCopies[0].from, kCopies[0].to}) {
    book.SetCurrentSheet(area.sheet);
    book.SelectBlock(1, 1, 1, 1);
  }
  book.SetCurrentSheet(1);
  // The sum in Data!B7 depends on B4: its cached result changes too.
  book.Recompute();

  try {
    book.SaveBook(saved, brondale::kFileTypeVts);
  } catch (const WorkbookError& error) {
    FAIL() << "SaveBook threw " << KindName(error.kind()) << ": " << error.what();
  }

  std::vector<std::string> compare = {"compare", original, saved};
  compare.insert(compare.end(), changes.begin(), changes.end());
  for (const std::string& line : Lines(RunProbe(dir, compare))) {
    ADD_FAILURE() << ShowDifference(line, cases);
  }

  // LibreOffice reads the saved copy as we hold it, every cell of every sheet.
  const std::map<CellKey, Shown> shown = ShownByLibreOffice(dir, saved);
  struct Position {
    int32_t sheet, row, col;
  };
  std::map<CellKey, Position> ours;
  for (int32_t sheet = 1; sheet <= book.SheetCount(); ++sheet) {
    const std::string name = book.SheetName(sheet);
    book.VisitCells(sheet, [&](int32_t row, int32_t col, const std::string&) {
      ours[{name, brondale::CellName(row, col)}] = {sheet, row, col};
    });
  }
  for (const auto& [key, cell] : shown) {
    const std::string place = "'" + key.first + "'!" + key.second;
    const auto found = ours.find(key);
    if (found == ours.end()) {
      ADD_FAILURE() << place << ": LibreOffice shows " << cell.kind << " \"" << cell.value
                    << "\" where CellText gives \"\"";
      continue;
    }
    const Position& at = found->second;
    EXPECT_TRUE(Agrees(book, at.sheet, at.row, at.col, cell))
        << place << ": LibreOffice shows " << cell.kind << " \"" << cell.value << "\", CellText gives \""
        << book.CellText(at.sheet, at.row, at.col) << "\"";
  }
  for (const auto& [key, at] : ours) {
    if (shown.count(key) == 0) {
      ADD_FAILURE() << "'" << key.first << "'!" << key.second << ": CellText gives \""
                    << book.CellText(at.sheet, at.row, at.col) << "\", LibreOffice shows nothing";
    }
  }
}

}  // namespace
