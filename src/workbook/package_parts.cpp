#include "workbook/package_parts.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <orcus/zip_archive.hpp>

namespace brondale {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Parts that hold nothing a save loses: the package's own bookkeeping, the
// workbook and its sheets and texts, styles (their use by cells is checked
// cell by cell), themes, document properties and the calculation chain.
bool IsCarriedPart(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kExact = {
      "[Content_Types].xml", "_rels/.rels",         "xl/workbook.xml",
      "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/calcChain.xml"};
  for (std::string_view exact : kExact) {
    if (name == exact) return true;
  }
  if (EndsWith(name, "/")) return true;  // a folder entry
  if (StartsWith(name, "xl/sharedStrings")) return true;
  if (name == "docProps/core.xml" || name == "docProps/app.xml" || StartsWith(name, "xl/theme/")) return true;
  return StartsWith(name, "xl/worksheets/sheet") && EndsWith(name, ".xml");
}

std::string DescribePart(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kKinds = {{
      {"xl/comments", "comments"},
      {"xl/threadedComments/", "comments"},
      {"xl/persons/", "comments"},
      {"xl/drawings/", "drawings, images or charts"},
      {"xl/media/", "images"},
      {"xl/charts/", "charts"},
      {"xl/chartsheets/", "chart sheets"},
      {"xl/vbaProject", "macros"},
      {"xl/printerSettings/", "printer settings"},
      {"xl/worksheets/_rels/", "hyperlinks, comments or drawings attached to worksheets"},
      {"xl/externalLinks/", "links to other workbooks"},
      {"xl/pivotTables/", "pivot tables"},
      {"xl/pivotCache/", "pivot tables"},
      {"xl/tables/", "tables"},
      {"xl/connections.xml", "data connections"},
      {"customXml/", "custom XML data"},
      {"docProps/custom", "custom document properties"},
      {"docProps/thumbnail", "a document thumbnail"},
  }};
  for (const auto& [prefix, kind] : kKinds) {
    if (StartsWith(name, prefix)) return std::string(kind);
  }
  return "the package part " + std::string(name);
}

}  // namespace

std::string DescribeTailElement(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kKinds = {{
      {"sheetProtection", "sheet protection"},
      {"protectedRanges", "sheet protection"},
      {"scenarios", "scenarios"},
      {"autoFilter", "filters and sort settings"},
      {"sortState", "filters and sort settings"},
      {"dataConsolidate", "data consolidation settings"},
      {"customSheetViews", "custom views"},
      {"mergeCells", "merged cells"},
      {"conditionalFormatting", "conditional formatting"},
      {"dataValidations", "data validation rules"},
      {"hyperlinks", "hyperlinks"},
      {"printOptions", "print settings"},
      {"pageSetup", "print settings"},
      {"headerFooter", "print settings"},
      {"rowBreaks", "print settings"},
      {"colBreaks", "print settings"},
      {"drawing", "drawings, comments or embedded objects"},
      {"legacyDrawing", "drawings, comments or embedded objects"},
      {"legacyDrawingHF", "drawings, comments or embedded objects"},
      {"picture", "drawings, comments or embedded objects"},
      {"oleObjects", "drawings, comments or embedded objects"},
      {"controls", "drawings, comments or embedded objects"},
      {"tableParts", "tables"},
      {"extLst", "extension data of newer spreadsheet versions"},
  }};
  for (const auto& [element, kind] : kKinds) {
    if (name == element) return std::string(kind);
  }
  return "the worksheet element " + std::string(name);
}

bool IsCarriedTailElement(std::string_view name) {
  return name == "sheetCalcPr" || name == "pageMargins" || name == "phoneticPr" || name == "ignoredErrors";
}

void NoteUncarriedParts(const orcus::zip_archive& archive, Book& book) {
  const size_t count = archive.get_file_entry_count();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view name = archive.get_file_entry_name(i);
    if (!IsCarriedPart(name)) book.NoteNotCarried(DescribePart(name));
  }
}

}  // namespace brondale
