// Reading spreadsheet packages part by part: the layouts that different
// writers produce, what the reader notes as not carried by a save, and
// content it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_files.hpp"
#include "workbook/workbook.hpp"

namespace brondale {
namespace {

using testing::TempDir;

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// One package, described by the pieces the cases change.
struct PackageSpec {
  std::string prefix;  // "x:" to qualify every spreadsheet element
  bool absolute_targets = false;
  bool strings_relationship = true;
  std::string workbook_extra;  // inside <workbook>, after <sheets>
  std::string workbook_pr;     // attributes of <workbookPr>
  std::string sheet_attrs;     // on the <sheet> entry
  std::string sheet_head;      // before <sheetData>
  std::string rows =
      "<row r=\"1\"><c r=\"A1\"><v>3.28</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
      "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#REF!</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><f>A1*2</f><v>6.56</v></c>"
      "<c r=\"C3\" t=\"inlineStr\"><is><t>inline</t></is></c></row>";
  std::string sheet_tail;  // after </sheetData>
  std::string strings = "<si><t>VACANCY RATE SAVING</t></si>";
  std::vector<std::pair<std::string, std::string>> extra_parts;
};

// Wraps `body` in the spreadsheet element `name`, with the prefix the package asks for.
std::string Element(const PackageSpec& spec, const std::string& name, const std::string& body,
                    const std::string& attrs = "") {
  return "<" + spec.prefix + name + attrs + ">" + body + "</" + spec.prefix + name + ">";
}

std::string Qualify(const PackageSpec& spec, std::string xml) {
  if (spec.prefix.empty()) return xml;
  std::string out;
  for (size_t i = 0; i < xml.size(); ++i) {
    out.push_back(xml[i]);
    if (xml[i] == '<' && i + 1 < xml.size() && xml[i + 1] != '/' && xml[i + 1] != '?') out += spec.prefix;
    if (xml[i] == '<' && i + 1 < xml.size() && xml[i + 1] == '/') {
      out.push_back('/');
      out += spec.prefix;
      ++i;
    }
  }
  return out;
}

void MakePackage(const std::string& path, const PackageSpec& spec) {
  const std::string ns = spec.prefix.empty() ? std::string(" xmlns=\"") + kMainNs + "\""
                                             : " xmlns:" + spec.prefix.substr(0, spec.prefix.size() - 1) +
                                                   "=\"" + kMainNs + "\"";
  const std::string root = spec.absolute_targets ? "/xl/" : "";
  std::string rels =
      std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
      "<Relationship Id=\"rId1\" Type=\"" + kRelNs + "/worksheet\" Target=\"" + root + "worksheets/sheet1.xml\"/>";
  if (spec.strings_relationship) {
    rels += "<Relationship Id=\"rId2\" Type=\"" + std::string(kRelNs) + "/sharedStrings\" Target=\"" + root +
            "sharedStrings.xml\"/>";
  }
  rels += "</Relationships>";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels",
       std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"") +
           kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       Element(spec, "workbook",
               "<" + spec.prefix + "workbookPr" + spec.workbook_pr + "/>" +
                   Element(spec, "sheets",
                           "<" + spec.prefix + "sheet name=\"Budget\" sheetId=\"1\" r:id=\"rId1\"" +
                               spec.sheet_attrs + "/>") +
                   Qualify(spec, spec.workbook_extra),
               ns + " xmlns:r=\"" + kRelNs + "\"")},
      {"xl/_rels/workbook.xml.rels", rels},
      {"xl/worksheets/sheet1.xml",
       Element(spec, "worksheet",
               Qualify(spec, spec.sheet_head) + Element(spec, "sheetData", Qualify(spec, spec.rows)) +
                   Qualify(spec, spec.sheet_tail),
               ns)},
      {"xl/sharedStrings.xml", Element(spec, "sst", Qualify(spec, spec.strings), ns)},
  };
  parts.insert(parts.end(), spec.extra_parts.begin(), spec.extra_parts.end());
  testing::WriteStoredZip(path, parts);
}

// Writes `spec` as book.vts in `dir` and loads it into `book`.
void LoadPackage(const TempDir& dir, const PackageSpec& spec, Workbook& book) {
  MakePackage(dir.File("book.vts"), spec);
  int16_t file_type = 0;
  book.LoadBook(dir.File("book.vts"), file_type);
}

struct Cell {
  int32_t row, col;
  const char* text;
};

const Cell kBaseline[] = {{1, 1, "3.28"}, {1, 2, "VACANCY RATE SAVING"}, {1, 3, "TRUE"}, {1, 4, "#REF!"},
                          {3, 2, "6.56"}, {3, 3, "inline"},              {2, 1, ""},     {3, 1, ""}};

TEST(PackageReader, LayoutsOfDifferentWritersGiveTheSameCells) {
  struct Case {
    const char* name;
    PackageSpec spec;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", {}});
  {
    PackageSpec spec;
    spec.absolute_targets = true;
    cases.push_back({"absolute relationship targets", spec});
  }
  {
    PackageSpec spec;
    spec.prefix = "x:";
    cases.push_back({"namespace prefixes", spec});
  }
  {
    PackageSpec spec;
    spec.strings_relationship = false;
    cases.push_back({"shared texts without a relationship", spec});
  }
  {
    PackageSpec spec;
    spec.rows =
        "<row r=\"1\"><c><v>3.28</v></c><c t=\"s\"><v>0</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#REF!</v></c>"
        "</row><row r=\"3\"><c r=\"B3\"><f>A1*2</f><v>6.56</v></c><c t=\"inlineStr\"><is><t>inline</t></is></c></row>";
    cases.push_back({"cells without positions", spec});
  }
  {
    PackageSpec spec;
    spec.rows =
        "\n  <row r=\"1\">\n    <c r=\"A1\">\n      <v> 3.28 </v>\n    </c>\n    <c r=\"B1\" t=\"s\"><v>0\n</v></c>"
        "<c r=\"C1\" t=\"b\"><v>1</v></c>\n<c r=\"D1\" t=\"e\"><v>#REF!</v></c></row>\n"
        "<row r=\"3\"><c r=\"B3\"><f>A1*2</f><v>6.56</v></c><c r=\"C3\" t=\"inlineStr\"><is><t>inline</t></is></c>"
        "</row>\n";
    cases.push_back({"indented", spec});
  }
  {
    PackageSpec spec;
    spec.strings = "<si><r><t>VACANCY </t></r><r><t>RATE</t></r><r><t xml:space=\"preserve\"> SAVING</t></r></si>";
    cases.push_back({"text in runs without formatting", spec});
  }
  {
    PackageSpec spec;
    spec.workbook_pr = " date1904=\"false\"";
    spec.rows =
        "<row r=\"1\" customFormat=\"false\" ht=\"15\" hidden=\"false\" customHeight=\"false\">"
        "<c r=\"A1\" s=\"0\" t=\"n\"><v>3.28</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
        "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#REF!</v></c></row>"
        "<row r=\"3\"><c r=\"B3\"><f aca=\"false\">A1*2</f><v>6.56</v></c>"
        "<c r=\"C3\" t=\"inlineStr\"><is><t>inline</t></is></c></row>";
    cases.push_back({"settings spelled false", spec});
  }
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book;
    LoadPackage(dir, c.spec, book);
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.SheetName(1), "Budget");
    for (const Cell& cell : kBaseline) {
      EXPECT_EQ(book.CellText(1, cell.row, cell.col), cell.text) << "row " << cell.row << ", column " << cell.col;
    }
    EXPECT_EQ(book.CellNumber(1, 3, 2), 6.56);
    book.SaveBook(dir.File("saved.vts"), kFileTypeVts);  // nothing here is lost by a save
  }
}

TEST(PackageReader, EscapedCharactersInTexts) {
  PackageSpec spec;
  spec.strings = "<si><t>tab_x0009_and_x005F_x0041_</t></si>";
  TempDir dir;
  Workbook book;
  LoadPackage(dir, spec, book);
  EXPECT_EQ(book.CellText(1, 1, 2), "tab\tand_x0041_");
  book.SaveBook(dir.File("saved.vts"), kFileTypeVts);
  Workbook again;
  int16_t file_type = 0;
  again.LoadBook(dir.File("saved.vts"), file_type);
  EXPECT_EQ(again.CellText(1, 1, 2), "tab\tand_x0041_");
}

TEST(PackageReader, WhatTheModelDoesNotInterpretTravelsThroughASave) {
  struct Case {
    const char* name;
    PackageSpec spec;
    const char* part;      // where it lies
    const char* fragment;  // what must still lie there after an edit and a save
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, const char* part, const char* fragment, auto change) {
    PackageSpec spec;
    change(spec);
    cases.push_back({name, spec, part, fragment});
  };
  const char* kSheet = "xl/worksheets/sheet1.xml";
  add("a styled cell", kSheet, "<c r=\"A1\" s=\"3\"><v>1</v></c>", [](PackageSpec& s) {
    s.rows = "<row r=\"1\"><c r=\"A1\" s=\"3\"><v>1</v></c></row>";
  });
  add("merged cells", kSheet, "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>",
      [](PackageSpec& s) { s.sheet_tail = "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"; });
  add("data validation", kSheet, "<dataValidations count=\"1\"><dataValidation sqref=\"A1\"/></dataValidations>",
      [](PackageSpec& s) {
        s.sheet_tail = "<dataValidations count=\"1\"><dataValidation sqref=\"A1\"/></dataValidations>";
      });
  add("print settings", kSheet, "<pageSetup orientation=\"landscape\"/>", [](PackageSpec& s) {
    s.sheet_tail = "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                   "footer=\"0.3\"/><pageSetup orientation=\"landscape\"/>";
  });
  add("sheet protection", kSheet, "<sheetProtection sheet=\"1\"/>",
      [](PackageSpec& s) { s.sheet_tail = "<sheetProtection sheet=\"1\"/>"; });
  add("column widths", kSheet, "<cols><col min=\"1\" max=\"1\" width=\"30\" customWidth=\"1\"/></cols>",
      [](PackageSpec& s) { s.sheet_head = "<cols><col min=\"1\" max=\"1\" width=\"30\" customWidth=\"1\"/></cols>"; });
  add("row heights", kSheet, "<row r=\"1\" ht=\"30\" customHeight=\"1\">", [](PackageSpec& s) {
    s.rows = "<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  });
  add("a formatted empty row", kSheet, "<row r=\"9\" s=\"2\" customFormat=\"1\"/>", [](PackageSpec& s) {
    s.rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"9\" spans=\"1:2\" s=\"2\" customFormat=\"1\"/>";
  });
  add("a hidden sheet", "xl/workbook.xml", "state=\"hidden\"", [](PackageSpec& s) { s.sheet_attrs = " state=\"hidden\""; });
  add("defined names", "xl/workbook.xml", "<definedName name=\"Rate\">Budget!$A$1</definedName>", [](PackageSpec& s) {
    s.workbook_extra = "<definedNames><definedName name=\"Rate\">Budget!$A$1</definedName></definedNames>";
  });
  add("formatted text runs", "xl/sharedStrings.xml", "<si><r><rPr><b/></rPr><t>VACANCY</t></r>", [](PackageSpec& s) {
    s.strings = "<si><r><rPr><b/></rPr><t>VACANCY</t></r><r><t> RATE SAVING</t></r></si>";
  });
  add("comments", "xl/comments1.xml", "<comments/>",
      [](PackageSpec& s) { s.extra_parts = {{"xl/comments1.xml", "<comments/>"}}; });
  add("images", "xl/media/image1.png", "PNG", [](PackageSpec& s) { s.extra_parts = {{"xl/media/image1.png", "PNG"}}; });
  add("macros", "xl/vbaProject.bin", "VBA", [](PackageSpec& s) { s.extra_parts = {{"xl/vbaProject.bin", "VBA"}}; });

  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book;
    LoadPackage(dir, c.spec, book);
    book.SetCellEntry(1, 5, 5, "a new text");
    book.SaveBook(dir.File("book.vts"), kFileTypeVts);
    const std::string part = testing::ReadZipEntry(dir.File("book.vts"), c.part);
    EXPECT_NE(part.find(c.fragment), std::string::npos) << part;
    Workbook again;
    int16_t file_type = 0;
    again.LoadBook(dir.File("book.vts"), file_type);
    EXPECT_EQ(again.CellText(1, 5, 5), "a new text");
    EXPECT_EQ(again.CellText(1, 1, 2), book.CellText(1, 1, 2));
  }
}

TEST(PackageReader, ContentItCannotTakeIsRefused) {
  struct Case {
    const char* name;
    PackageSpec spec;
    WorkbookErrorKind kind;
    const char* cause;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, WorkbookErrorKind kind, const char* cause, auto change) {
    PackageSpec spec;
    change(spec);
    cases.push_back({name, spec, kind, cause});
  };
  add("a shared formula without its first cell", WorkbookErrorKind::kBadFormat,
      "cell A2 of sheet 'Budget' refers to shared formula 4", [](PackageSpec& s) {
        s.rows = "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"4\"/><v>0</v></c></row>";
      });
  add("a number that is not one", WorkbookErrorKind::kBadFormat, "cell A1 of sheet 'Budget' holds \"12abc\"",
      [](PackageSpec& s) { s.rows = "<row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row>"; });
  add("a shared text that is not there", WorkbookErrorKind::kBadFormat, "shared text 7",
      [](PackageSpec& s) { s.rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"; });
  add("an unknown error", WorkbookErrorKind::kBadFormat, "unknown error",
      [](PackageSpec& s) { s.rows = "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#WHAT?</v></c></row>"; });
  add("a cell beyond the last column", WorkbookErrorKind::kBadFormat, "XFE1",
      [](PackageSpec& s) { s.rows = "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"; });
  add("broken XML", WorkbookErrorKind::kBadFormat, "damaged",
      [](PackageSpec& s) { s.rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"; });

  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePackage(dir.File("book.vts"), c.spec);
    Workbook book;
    int16_t file_type = 0;
    try {
      book.LoadBook(dir.File("book.vts"), file_type);
      ADD_FAILURE() << "it loaded";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(dir.File("book.vts")), std::string::npos) << e.what();
    }
  }
}

TEST(PackageReader, SharedFormulasBecomeFormulasOfTheirOwn) {
  PackageSpec spec;
  spec.rows =
      "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:C3\" si=\"0\">A1*$A$1+A$1</f>"
      "<v>6</v></c><c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>8</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>4</v></c><c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
  TempDir dir;
  Workbook book;
  LoadPackage(dir, spec, book);
  struct Expected {
    int32_t row, col;
    const char* formula;
  };
  const Expected kFormulas[] = {
      {1, 2, "=A1*$A$1+A$1"}, {1, 3, "=B1*$A$1+B$1"}, {2, 2, "=A2*$A$1+A$1"}, {3, 3, "=B3*$A$1+B$1"}};
  for (const auto& e : kFormulas) EXPECT_EQ(book.CellFormula(1, e.row, e.col), e.formula);
  EXPECT_EQ(book.CellText(1, 2, 2), "8");  // the result stored in the file, until a recompute
  book.Recompute();
  EXPECT_EQ(book.CellText(1, 3, 3), "6");  // B3 is empty: 0*2+6
  book.SaveBook(dir.File("saved.vts"), kFileTypeVts);
  Workbook again;
  int16_t file_type = 0;
  again.LoadBook(dir.File("saved.vts"), file_type);
  for (const auto& e : kFormulas) EXPECT_EQ(again.CellFormula(1, e.row, e.col), e.formula);
}

TEST(PackageReader, DatesWrittenAsTextBecomeSerialNumbers) {
  PackageSpec spec;
  spec.rows = "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2016-11-30</v></c><c r=\"B1\" t=\"d\"><v>2016-11-30T12:00:00</v>"
              "</c><c r=\"C1\" t=\"d\"><v>1900-01-01</v></c><c r=\"D1\" t=\"d\"><v>1900-03-01</v></c></row>";
  TempDir dir;
  Workbook book;
  LoadPackage(dir, spec, book);
  EXPECT_EQ(book.CellText(1, 1, 1), "42704");
  EXPECT_EQ(book.CellText(1, 1, 2), "42704.5");
  EXPECT_EQ(book.CellText(1, 1, 3), "1");
  EXPECT_EQ(book.CellText(1, 1, 4), "61");  // after the 1900 system's 29 February
}

TEST(PackageReader, AWorkbookOfThe1904DateSystemCountsItsDatesSo) {
  PackageSpec spec;
  spec.workbook_pr = " date1904=\"1\"";
  // 30 November 2016 is serial 42704 in the 1900 system, 41242 in the 1904 one.
  spec.rows =
      "<row r=\"1\"><c r=\"A1\"><f>DATE(2016,11,30)</f></c><c r=\"B1\"><v>41242</v></c>"
      "<c r=\"C1\"><f>YEAR(B1)*10000+MONTH(B1)*100+DAY(B1)</f></c><c r=\"D1\"><f>TEXT(B1,\"dd/mm/yyyy\")</f></c>"
      "<c r=\"E1\"><f>WEEKDAY(B1)</f></c><c r=\"F1\"><f>EOMONTH(B1,1)</f></c></row>";
  TempDir dir;
  Workbook book;
  LoadPackage(dir, spec, book);
  book.Recompute();
  EXPECT_EQ(book.CellText(1, 1, 1), "41242");
  EXPECT_EQ(book.CellText(1, 1, 3), "20161130");
  EXPECT_EQ(book.CellText(1, 1, 4), "30/11/2016");
  EXPECT_EQ(book.CellText(1, 1, 5), "4");  // a Wednesday
  EXPECT_EQ(book.CellText(1, 1, 6), "41273");  // 31 December 2016
}

TEST(PackageReader, OtherZipFormatsAreNamed) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parts;
    const char* cause;
  };
  const std::vector<Case> kCases = {
      {"OpenDocument", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}},
       "OpenDocument"},
      {"a word-processor package",
       {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<document/>"}},
       "without a workbook"},
      {"a plain zip", {{"notes.txt", "hello"}}, "zip archive"},
  };
  for (const Case& c : kCases) {
    testing::WriteStoredZip(dir.File("other.vts"), c.parts);
    Workbook book;
    int16_t file_type = 0;
    try {
      book.LoadBook(dir.File("other.vts"), file_type);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.kind(), WorkbookErrorKind::kBadFormat) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace brondale
