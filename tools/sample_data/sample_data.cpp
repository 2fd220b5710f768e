#include "sample_data.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include "sample_templates.hpp"
#include "workbook/file_path.hpp"
#include "workbook/workbook.hpp"

namespace brondale {

const std::vector<std::string> kBudgetSheetNames = {
    "Summary", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
    "Dec", "Q1", "Q2", "Q3", "Q4", "Staff costs", "Overheads", "Capital", "Income", "Vacancy",
    "Notes"};

std::vector<int32_t> HeadingRows() {
  std::vector<int32_t> rows = {13, 56};
  for (int32_t k = 0; k < 18; ++k) rows.push_back(199 + 90 * k);
  return rows;
}

namespace {

constexpr int kMaxEntries = 999;
constexpr int kMaxCells = 100000;
constexpr int32_t kBudgetSheet = 22;  // the heading sheet of the budget books
constexpr int32_t kBlockLastRow = 3160;
constexpr int32_t kBlockLastCol = 7;  // G
constexpr int32_t kAssetSheet = 3;
constexpr int32_t kAssetFirstRow = 5;
constexpr int32_t kAssetLastRow = 28;
constexpr int32_t kAssetFirstCol = 56;  // BD
constexpr int32_t kAssetLastCol = 67;   // BO

const std::array<std::string_view, 10> kCompanyNames = {
    "North", "South", "East", "West", "Central", "Harbour", "Valley", "Upland", "Coast", "Ridge"};
const std::array<std::string_view, 12> kSiteNames = {
    "Ashby", "Brookfield", "Carrow", "Denholm", "Elmstead", "Fenwick",
    "Glenmore", "Holtby", "Ingleby", "Kirkdale", "Langley", "Marston"};
// The spellings of "not selected" that a hand-kept register ends up with; the
// upgrade must take only an exact "Y" as selected.
const std::array<std::string_view, 5> kUnselectedFlags = {"N", "y", "Y ", "YES", ""};
const std::array<std::string_view, 8> kFillerWords = {
    "Rent", "Rates", "Cleaning", "Catering", "Laundry", "Transport", "Utilities", "Repairs"};

// Draws from a fixed engine with plain modulo arithmetic, because the standard
// distributions may differ between library versions and the output must not.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }
  // A money amount between `low` and `high` (whole units), in cents.
  int64_t Cents(int64_t low, int64_t high) {
    return low * 100 + static_cast<int64_t>(engine_() % static_cast<uint64_t>((high - low) * 100 + 1));
  }

 private:
  std::mt19937_64 engine_;
};

// The canonical spelling of cents/100, so that the cell stores a number.
std::string MoneyText(int64_t cents) {
  const bool negative = cents < 0;
  const int64_t magnitude = negative ? -cents : cents;
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 100);
  const int64_t fraction = magnitude % 100;
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

std::string ColumnName(int32_t col) {
  std::string name;
  while (col > 0) {
    const int32_t digit = (col - 1) % 26;
    name.insert(name.begin(), static_cast<char>('A' + digit));
    col = (col - 1) / 26;
  }
  return name;
}

// prefix followed by the number ("E13"); a function rather than "E" + ..., which
// g++ 12 misreads as an overlapping copy (-Wrestrict).
std::string Numbered(std::string_view prefix, int64_t number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

std::string Ref(int32_t row, int32_t col) { return ColumnName(col) + std::to_string(row); }

std::string Range(int32_t first_row, int32_t first_col, int32_t last_row, int32_t last_col) {
  return Ref(first_row, first_col) + ":" + Ref(last_row, last_col);
}

// The index'th name of a pool, numbered once the pool runs out, so names stay
// unique for any count.
template <size_t N>
std::string PoolName(const std::array<std::string_view, N>& pool, int index) {
  std::string name(pool[static_cast<size_t>(index) % N]);
  if (static_cast<size_t>(index) >= N) name += std::to_string(index / static_cast<int>(N) + 1);
  return name;
}

struct Region {
  int32_t first_row;
  int32_t last_row;
  int32_t first_col;
  int32_t last_col;
};

// Puts about `count` plausible cells into `region`: mostly money amounts, some
// words, some SUMs. A SUM only covers rows above its own cell, so filler never
// makes a circular reference. Later entries overwrite earlier ones, which is
// why callers write their meaningful cells after the filler.
void AddFiller(Workbook& book, int32_t sheet, const Region& region, int count, Random& random) {
  const auto rows = static_cast<uint32_t>(region.last_row - region.first_row + 1);
  const auto cols = static_cast<uint32_t>(region.last_col - region.first_col + 1);
  for (int i = 0; i < count; ++i) {
    const int32_t row = region.first_row + static_cast<int32_t>(random.Below(rows));
    const int32_t col = region.first_col + static_cast<int32_t>(random.Below(cols));
    const uint32_t kind = random.Below(10);
    if (kind == 9 && row > region.first_row + 1) {
      const int32_t top = region.first_row + static_cast<int32_t>(random.Below(static_cast<uint32_t>(row - region.first_row)));
      const int32_t right = std::min(region.last_col, col + 2);
      book.SetCellEntry(sheet, row, col, "=SUM(" + Range(top, col, row - 1, right) + ")");
    } else if (kind >= 7) {
      book.SetCellEntry(sheet, row, col, std::string(kFillerWords[random.Below(kFillerWords.size())]));
    } else {
      book.SetCellEntry(sheet, row, col, MoneyText(random.Cents(0, 20000)));
    }
  }
}

// Writes the books of the data set. Each starts as its kind's formatted
// template at its path and is saved over it with computed results, as a
// spreadsheet application would have left it. A book whose save never
// completes is removed when the writer goes, so a failed run leaves no
// template-only file behind (a bare comp.vts would make the next run refuse
// the folder).
class BookWriter {
 public:
  explicit BookWriter(int& files) : files_(files) {}
  BookWriter(const BookWriter&) = delete;
  BookWriter& operator=(const BookWriter&) = delete;
  ~BookWriter() {
    if (pending_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(pending_, ignored);
  }

  void Start(Workbook& book, const std::string& path_text, std::string_view template_name,
             const std::vector<std::string>& sheet_names) {
    pending_ = ToSystemPath(path_text);
    StartFromTemplate(book, template_name, path_text, sheet_names);
  }

  void Save(Workbook& book, const std::string& path_text) {
    book.Recompute();
    book.SaveBook(path_text, kFileTypeVts);
    pending_.clear();
    ++files_;
  }

 private:
  int& files_;
  std::string pending_;  // the file started and not yet saved
};

// Creates the directory that a folder text (relative to `base`, possibly ""
// or without a trailing "\") puts its files in.
void MakeFolder(const std::string& prefix_text) {
  std::filesystem::path system_path(ToSystemPath(prefix_text + "x"));
  std::error_code error;
  std::filesystem::create_directories(system_path.parent_path(), error);
  if (error) {
    throw SampleDataError("cannot create directory " + system_path.parent_path().string() + ": " +
                          error.message());
  }
}

// ---- registers ------------------------------------------------------------

struct Entry {
  std::string name;
  std::string folder;
  std::string flag;
};

// A register's column headings on `heading_row`, and below them one row per
// entry: its number, name, folder text and flag in columns A to D.
void WriteRegisterEntries(Workbook& book, int32_t heading_row, std::span<const std::string_view> headings,
                          const std::vector<Entry>& entries) {
  for (size_t c = 0; c < headings.size(); ++c) {
    book.SetCellEntry(1, heading_row, static_cast<int32_t>(c + 1), std::string(headings[c]));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto row = static_cast<int32_t>(heading_row + 1 + i);
    book.SetCellEntry(1, row, 1, std::to_string(i + 1));
    book.SetCellEntry(1, row, 2, entries[i].name);
    book.SetCellEntry(1, row, 3, entries[i].folder);
    book.SetCellEntry(1, row, 4, entries[i].flag);
  }
}

void WriteCompanyRegister(const std::string& path, const std::vector<Entry>& companies,
                          const std::string& count_entry, const SampleOptions& options,
                          Random& random, BookWriter& writer) {
  Workbook book;
  writer.Start(book, path, "comp.vts", {"Companies", "Contacts"});
  // Filler stays right of the register columns, so that it never looks like an
  // entry to a run that reads more rows than the count says.
  AddFiller(book, 1, {2, 40, 7, 14}, options.cells / 4, random);
  AddFiller(book, 2, {1, 30, 1, 8}, options.cells / 2, random);
  book.SetCellEntry(1, 1, 1, "Brondale company register");
  book.SetCellEntry(1, 3, 1, "Revision");
  book.SetCellEntry(1, 3, 2, "3.28");
  book.SetCellEntry(1, 3, 3, "March 2015");
  book.SetCellEntry(1, 4, 1, "Companies");
  book.SetCellEntry(1, 4, 2, count_entry);
  book.SetCellEntry(1, 6, 1, "Enter Y in column D to include a company in the run.");
  constexpr std::array<std::string_view, 5> kHeadings = {"No.", "Company", "Folder", "Selected", "Region"};
  WriteRegisterEntries(book, 8, kHeadings, companies);
  for (size_t k = 0; k < companies.size(); ++k) {
    book.SetCellEntry(1, static_cast<int32_t>(k + 9), 5, Numbered("R", 10 + random.Below(80)));
  }
  writer.Save(book, path);
}

void WriteFileRegister(const std::string& path, const SampleOptions& options, Random& random,
                       BookWriter& writer) {
  Workbook book;
  writer.Start(book, path, "files.vts", {"Files", "Log"});
  AddFiller(book, 2, {1, 30, 1, 6}, options.cells / 2, random);
  book.SetCellEntry(1, 1, 1, "Brondale file register");
  book.SetCellEntry(1, 2, 1, "Last run");
  book.SetCellEntry(1, 2, 4, "Upgrade to 3.28 completed 2 March 2015");
  book.SetCellEntry(1, 4, 1, "File");
  book.SetCellEntry(1, 4, 2, "Contents");
  book.SetCellEntry(1, 5, 1, "comp.vts");
  book.SetCellEntry(1, 5, 2, "Company register");
  book.SetCellEntry(1, 6, 1, "files.vts");
  book.SetCellEntry(1, 6, 2, "File register");
  book.SetCellEntry(1, 7, 1, "assets.vts");
  book.SetCellEntry(1, 7, 2, "Asset template");
  writer.Save(book, path);
}

void WriteSiteRegister(const std::string& path, const std::string& company_name,
                       const std::vector<Entry>& sites, const std::string& count_entry,
                       const SampleOptions& options, Random& random, BookWriter& writer) {
  Workbook book;
  writer.Start(book, path, "param.vts", {"Sites", "Rates"});
  AddFiller(book, 1, {2, 80, 1, 10}, options.cells, random);
  AddFiller(book, 2, {1, 40, 1, 8}, options.cells / 2, random);
  book.SetCellEntry(1, 1, 1, company_name + " parameters");
  book.SetCellEntry(1, 90, 1, "Site register");
  book.SetCellEntry(1, 91, 1, "Sites");
  book.SetCellEntry(1, 91, 2, count_entry);
  constexpr std::array<std::string_view, 4> kHeadings = {"No.", "Site", "Folder", "Selected"};
  WriteRegisterEntries(book, 95, kHeadings, sites);
  writer.Save(book, path);
}

// ---- budget books ---------------------------------------------------------

// The revision 3.28 heading rows, as budcons sheet 22 and headings sheet 1
// hold them: A texts, B amounts, E account codes, and a few line items with a
// total under each vacancy heading.
void WriteHeadingRows(Workbook& book, int32_t sheet, Random& random) {
  book.SetCellEntry(sheet, 1, 1, "Budget headings");
  book.SetCellEntry(sheet, 3, 1, "Revision");
  book.SetCellEntry(sheet, 3, 2, "3.28");
  book.SetCellEntry(sheet, 13, 1, "SALARIES");
  book.SetCellEntry(sheet, 13, 2, MoneyText(random.Cents(50000, 90000)));
  book.SetCellEntry(sheet, 13, 5, "E13");
  for (int32_t row = 14; row <= 20; ++row) {
    book.SetCellEntry(sheet, row, 1, Numbered("Grade ", row - 13));
    book.SetCellEntry(sheet, row, 2, MoneyText(random.Cents(1000, 9000)));
    book.SetCellEntry(sheet, row, 5, Numbered("E", row));
  }
  book.SetCellEntry(sheet, 21, 1, "Salaries total");
  book.SetCellEntry(sheet, 21, 2, "=SUM(B13:B20)");
  for (int32_t row : HeadingRows()) {
    if (row == 13) continue;
    book.SetCellEntry(sheet, row, 1, "VACANCY SAVING");
    book.SetCellEntry(sheet, row, 2, MoneyText(-random.Cents(100, 3000)));
    book.SetCellEntry(sheet, row, 5, Numbered("E", row));
    if (row < 199) continue;
    for (int32_t item = 1; item <= 4; ++item) {
      book.SetCellEntry(sheet, row + item, 1, Numbered("Cost centre ", row / 90 * 10 + item));
      book.SetCellEntry(sheet, row + item, 2, MoneyText(random.Cents(200, 5000)));
    }
    book.SetCellEntry(sheet, row + 5, 1, "Section total");
    book.SetCellEntry(sheet, row + 5, 2, "=ROUND(SUM(" + Range(row, 2, row + 4, 2) + "),2)");
  }
}

void WriteConsolidatedBudget(const std::string& path, const SampleOptions& options, Random& random,
                             BookWriter& writer) {
  Workbook book;
  writer.Start(book, path, "budcons.vts", kBudgetSheetNames);
  const auto sheets = static_cast<int32_t>(kBudgetSheetNames.size());
  for (int32_t sheet = 2; sheet <= sheets; ++sheet) {
    if (sheet == kBudgetSheet) continue;
    AddFiller(book, sheet, {2, 60, 1, 12}, options.cells, random);
  }
  // Month sheets: line items and a total that the summary picks up.
  for (int32_t sheet = 2; sheet <= 13; ++sheet) {
    book.SetCellEntry(sheet, 1, 1, kBudgetSheetNames[static_cast<size_t>(sheet - 1)] + " budget");
    book.SetCellEntry(sheet, 40, 1, "Month total");
    book.SetCellEntry(sheet, 40, 2, "=SUM(B5:B39)");
    book.SetCellEntry(sheet, 40, 3, "=SUM(C5:C39)");
  }
  book.SetCellEntry(18, 10, 1, "Staff total");
  book.SetCellEntry(18, 10, 2, "=SUM(B2:B9)");
  AddFiller(book, 1, {25, 60, 1, 10}, options.cells, random);
  book.SetCellEntry(1, 1, 1, "Consolidated budget");
  book.SetCellEntry(1, 2, 1, "Revision");
  book.SetCellEntry(1, 2, 2, "3.28");
  book.SetCellEntry(1, 4, 1, "Month");
  book.SetCellEntry(1, 4, 2, "Budget");
  book.SetCellEntry(1, 4, 6, "Allowance");
  for (int32_t month = 1; month <= 12; ++month) {
    const std::string& name = kBudgetSheetNames[static_cast<size_t>(month)];
    book.SetCellEntry(1, month + 4, 1, name);
    book.SetCellEntry(1, month + 4, 2, "=" + name + "!B40");
  }
  for (int32_t row = 5; row <= 18; ++row) {
    book.SetCellEntry(1, row, 6, MoneyText(random.Cents(100, 2500)));
  }
  book.SetCellEntry(1, 17, 1, "Staff costs");
  book.SetCellEntry(1, 17, 2, "='Staff costs'!B10");
  book.SetCellEntry(1, 19, 1, "Allowance total");
  book.SetCellEntry(1, 19, 6, "=SUM(F5:F18)");
  book.SetCellEntry(1, 20, 1, "Year total");
  book.SetCellEntry(1, 20, 2, "=SUM(B5:B16)");
  WriteHeadingRows(book, kBudgetSheet, random);
  writer.Save(book, path);
}

// budparam.vts and forparam.vts: the old 3.28 content of sheet 22's block,
// cells beside and below it, and the row 23 allowances of sheets 3 to 10.
void WriteSiteBudget(const std::string& path, std::string_view template_name, const std::string& title,
                     const SampleOptions& options, Random& random, BookWriter& writer) {
  Workbook book;
  writer.Start(book, path, template_name, kBudgetSheetNames);
  const auto sheets = static_cast<int32_t>(kBudgetSheetNames.size());
  for (int32_t sheet = 1; sheet <= sheets; ++sheet) {
    if (sheet == kBudgetSheet) continue;
    AddFiller(book, sheet, {2, 60, 1, 16}, options.cells, random);
  }
  book.SetCellEntry(1, 1, 1, title);
  book.SetCellEntry(1, 2, 1, "Revision");
  book.SetCellEntry(1, 2, 2, "3.28");
  for (int32_t sheet = 3; sheet <= 10; ++sheet) {
    book.SetCellEntry(sheet, 23, 1, "Vacancy allowance");
    for (int32_t col = 2; col <= 15; ++col) {
      book.SetCellEntry(sheet, 23, col, MoneyText(random.Cents(10, 900)));
    }
    book.SetCellEntry(sheet, 23, 16, "=SUM(B23:O23)");
  }
  // Sheet 22: the old block, sparse so that files stay small, but reaching
  // its last row; the run replaces all of A1:G3160.
  for (int32_t row = 7; row <= kBlockLastRow; row += 7) {
    book.SetCellEntry(kBudgetSheet, row, 1, Numbered("Old line ", row));
    book.SetCellEntry(kBudgetSheet, row, 2, MoneyText(random.Cents(0, 5000)));
    book.SetCellEntry(kBudgetSheet, row, 4, MoneyText(random.Cents(0, 500)));
    if (row % 14 == 0) book.SetCellEntry(kBudgetSheet, row, 6, "=B" + std::to_string(row) + "+D" + std::to_string(row));
  }
  for (int32_t row : HeadingRows()) {
    book.SetCellEntry(kBudgetSheet, row, 1, row == 13 ? "SALARIES" : "VACANCY SAVING");
    book.SetCellEntry(kBudgetSheet, row, 2, MoneyText(-random.Cents(100, 3000)));
    book.SetCellEntry(kBudgetSheet, row, 5, Numbered("E", row));
  }
  book.SetCellEntry(kBudgetSheet, 1, 1, "Budget block 3.28");
  book.SetCellEntry(kBudgetSheet, kBlockLastRow, kBlockLastCol, MoneyText(random.Cents(0, 100)));
  book.SetCellEntry(kBudgetSheet, 10, 8, "Outside block");
  book.SetCellEntry(kBudgetSheet, kBlockLastRow, 8, MoneyText(random.Cents(0, 100)));
  book.SetCellEntry(kBudgetSheet, kBlockLastRow + 10, 1, "Below block");
  writer.Save(book, path);
}

// headings.vts: sheet 1 the heading rows, sheet 2 the block the run copies
// into the budget books. The block's heading cells are formulas over sheet 1,
// so they show the run's new headings once it has recomputed.
void WriteHeadings(const std::string& path, const std::string& site_name, Random& random,
                   BookWriter& writer) {
  Workbook book;
  writer.Start(book, path, "headings.vts", {"Headings", "Budget block"});
  WriteHeadingRows(book, 1, random);
  book.SetCellEntry(1, 2, 1, site_name);
  const std::vector<int32_t> heading_rows = HeadingRows();
  for (int32_t row = 3; row <= kBlockLastRow; row += 7) {
    book.SetCellEntry(2, row, 1, Numbered("Line ", row));
    book.SetCellEntry(2, row, 2, MoneyText(random.Cents(0, 8000)));
    book.SetCellEntry(2, row, 3, MoneyText(random.Cents(0, 800)));
    book.SetCellEntry(2, row, 4, std::to_string(random.Below(40)));
    if (row % 5 == 0) book.SetCellEntry(2, row, 7, "=B" + std::to_string(row) + "+C" + std::to_string(row));
  }
  for (int32_t row : heading_rows) {
    for (int32_t col : {1, 2, 5}) {
      const std::string source = "Headings!" + Ref(row, col);
      book.SetCellEntry(2, row, col, "=IF(" + source + "=\"\",\"\"," + source + ")");
    }
  }
  book.SetCellEntry(2, 1, 1, "Budget block 3.29");
  book.SetCellEntry(2, kBlockLastRow, 1, "End of block");
  book.SetCellEntry(2, kBlockLastRow, kBlockLastCol, MoneyText(random.Cents(0, 100)));
  writer.Save(book, path);
}

// ---- asset books ----------------------------------------------------------

// assets.vts, the template (`is_template`) or a site's copy: sheet 3 holds
// the asset block BD5:BO28 with cells around it.
void WriteAssets(const std::string& path, bool is_template, const SampleOptions& options,
                 Random& random, BookWriter& writer) {
  Workbook book;
  writer.Start(book, path, "assets.vts", {"Summary", "Register", "Depreciation"});
  AddFiller(book, 1, {6, 40, 1, 8}, options.cells, random);
  AddFiller(book, 2, {2, 60, 1, 12}, options.cells, random);
  AddFiller(book, kAssetSheet, {2, 40, 1, 12}, options.cells, random);
  book.SetCellEntry(1, 1, 1, is_template ? "Asset template" : "Site assets");
  book.SetCellEntry(1, 3, 1, "Depreciation total");
  book.SetCellEntry(1, 3, 2, "=SUM(Depreciation!BE5:BN27)");
  const std::string mark = is_template ? " (3.29)" : " (3.28)";
  for (int32_t col = kAssetFirstCol + 1; col <= kAssetLastCol; ++col) {
    book.SetCellEntry(kAssetSheet, 4, col, std::to_string(2014 + col - kAssetFirstCol));
  }
  book.SetCellEntry(kAssetSheet, 4, kAssetFirstCol, "Class");
  book.SetCellEntry(kAssetSheet, 4, kAssetFirstCol - 1, "Code");
  book.SetCellEntry(kAssetSheet, 4, kAssetLastCol + 1, "Life");
  for (int32_t row = kAssetFirstRow; row <= kAssetLastRow; ++row) {
    book.SetCellEntry(kAssetSheet, row, kAssetFirstCol - 1, Numbered("A", row));
    book.SetCellEntry(kAssetSheet, row, kAssetLastCol + 1, std::to_string(3 + random.Below(30)));
    if (row == kAssetLastRow) break;
    book.SetCellEntry(kAssetSheet, row, kAssetFirstCol, Numbered("Class ", row - 4) + mark);
    for (int32_t col = kAssetFirstCol + 1; col <= kAssetLastCol; ++col) {
      book.SetCellEntry(kAssetSheet, row, col, MoneyText(random.Cents(is_template ? 0 : 5000, 20000)));
    }
    if (is_template && row % 4 == 1) {
      book.SetCellEntry(kAssetSheet, row, kAssetLastCol, "=SUM(" + Range(row, kAssetFirstCol + 1, row, kAssetLastCol - 1) + ")");
    }
  }
  book.SetCellEntry(kAssetSheet, kAssetLastRow, kAssetFirstCol, "Total" + mark);
  for (int32_t col = kAssetFirstCol + 1; col <= kAssetLastCol; ++col) {
    // The template carries formulas, a site's old block their values.
    const std::string entry = is_template
                                  ? "=SUM(" + Range(kAssetFirstRow, col, kAssetLastRow - 1, col) + ")"
                                  : MoneyText(random.Cents(50000, 90000));
    book.SetCellEntry(kAssetSheet, kAssetLastRow, col, entry);
  }
  book.SetCellEntry(kAssetSheet, kAssetLastRow + 1, kAssetFirstCol, is_template ? "Template 3.29" : "Checked");
  if (!is_template) {
    book.SetCellEntry(kAssetSheet, kAssetLastRow + 2, kAssetFirstCol, "Check");
    book.SetCellEntry(kAssetSheet, kAssetLastRow + 2, kAssetFirstCol + 1,
                      "=SUM(" + Range(kAssetFirstRow, kAssetFirstCol + 1, kAssetLastRow, kAssetFirstCol + 1) + ")");
  }
  writer.Save(book, path);
}

// ---- options --------------------------------------------------------------

void CheckShape(size_t size, int expected, const char* what) {
  if (size != 0 && size != static_cast<size_t>(expected)) {
    throw SampleDataError(std::string(what) + " has " + std::to_string(size) + " entries; expected " +
                          std::to_string(expected) + " or none");
  }
}

void CheckOptions(const SampleOptions& options) {
  if (options.companies < 0 || options.companies > kMaxEntries) {
    throw SampleDataError("the company count must be 0 to " + std::to_string(kMaxEntries));
  }
  if (options.sites < 0 || options.sites > kMaxEntries) {
    throw SampleDataError("the site count must be 0 to " + std::to_string(kMaxEntries));
  }
  if (options.unselected_percent < 0 || options.unselected_percent > 100) {
    throw SampleDataError("the unselected share must be 0 to 100 percent");
  }
  if (options.cells < 0 || options.cells > kMaxCells) {
    throw SampleDataError("the filler cell count must be 0 to " + std::to_string(kMaxCells));
  }
  CheckShape(options.company_flags.size(), options.companies, "company_flags");
  CheckShape(options.company_folders.size(), options.companies, "company_folders");
  CheckShape(options.site_flags.size(), options.companies, "site_flags");
  CheckShape(options.site_folders.size(), options.companies, "site_folders");
  CheckShape(options.site_count_entries.size(), options.companies, "site_count_entries");
  for (const auto& flags : options.site_flags) CheckShape(flags.size(), options.sites, "a site_flags entry");
  for (const auto& folders : options.site_folders) CheckShape(folders.size(), options.sites, "a site_folders entry");
}

// Picks the flag of a generated entry: "Y", or at the unselected share the
// next of the unselected spellings, so a set shows all of them.
class FlagMaker {
 public:
  FlagMaker(int unselected_percent, Random& random) : percent_(unselected_percent), random_(random) {}
  std::string Next(bool always_selected) {
    if (always_selected || !random_.Chance(percent_)) return "Y";
    return Unselected();
  }
  std::string Unselected() { return std::string(kUnselectedFlags[next_++ % kUnselectedFlags.size()]); }

 private:
  int percent_;
  Random& random_;
  size_t next_ = 0;
};

}  // namespace

SampleSummary WriteSampleDataSet(const std::string& dir, const SampleOptions& options) {
  CheckOptions(options);
  if (dir.empty()) throw SampleDataError("no data set directory given");
  const std::filesystem::path root(ToSystemPath(dir));
  std::error_code error;
  if (std::filesystem::exists(root / "comp.vts", error)) {
    throw SampleDataError((root / "comp.vts").string() +
                          " already exists; refusing to overwrite a data set");
  }
  if (std::filesystem::exists(root, error) && !std::filesystem::is_directory(root, error)) {
    throw SampleDataError(root.string() + " exists and is not a directory");
  }
  std::filesystem::create_directories(root, error);
  if (error) throw SampleDataError("cannot create directory " + root.string() + ": " + error.message());

  std::string base = root.string();
  if (base.back() != '/') base += '/';

  Random random(options.seed);
  FlagMaker flags(options.unselected_percent, random);
  SampleSummary summary;
  summary.dir = dir;
  BookWriter writer(summary.files);

  // Entries first, so that the registers and the folders agree.
  std::vector<Entry> companies;
  std::vector<std::vector<Entry>> sites(static_cast<size_t>(options.companies));
  for (int k = 0; k < options.companies; ++k) {
    const auto ks = static_cast<size_t>(k);
    Entry company;
    company.name = PoolName(kCompanyNames, k);
    company.folder = options.company_folders.empty() ? company.name + "\\" : options.company_folders[ks];
    company.flag = options.company_flags.empty() ? flags.Next(k == 0) : options.company_flags[ks];
    const bool forced_flags = !options.site_flags.empty() && !options.site_flags[ks].empty();
    const bool forced_folders = !options.site_folders.empty() && !options.site_folders[ks].empty();
    for (int j = 0; j < options.sites; ++j) {
      const auto js = static_cast<size_t>(j);
      Entry site;
      site.name = PoolName(kSiteNames, j);
      site.folder = forced_folders ? options.site_folders[ks][js] : site.name + "\\";
      site.flag = forced_flags ? options.site_flags[ks][js] : flags.Next(j == 0);
      sites[ks].push_back(std::move(site));
    }
    summary.sites += options.sites;
    companies.push_back(std::move(company));
  }
  // A set that shows the registers at work has entries the run must pass
  // over: when chance gave none, the last generated company and the last
  // generated site of the first company are not selected.
  if (options.unselected_percent > 0) {
    const auto all_selected = [](const std::vector<Entry>& entries) {
      return std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.flag == "Y"; });
    };
    if (options.company_flags.empty() && companies.size() >= 2 && all_selected(companies)) {
      companies.back().flag = flags.Unselected();
    }
    const bool sites_generated = options.site_flags.empty() || options.site_flags[0].empty();
    if (sites_generated && !sites.empty() && sites[0].size() >= 2 && all_selected(sites[0])) {
      sites[0].back().flag = flags.Unselected();
    }
  }
  summary.selected_sites = 0;
  for (size_t k = 0; k < companies.size(); ++k) {
    if (companies[k].flag != "Y") continue;
    ++summary.selected_companies;
    for (const Entry& site : sites[k]) summary.selected_sites += site.flag == "Y";
  }
  summary.companies = options.companies;

  WriteCompanyRegister(base + "comp.vts", companies,
                       options.company_count_entry.value_or(std::to_string(options.companies)), options,
                       random, writer);
  WriteFileRegister(base + "files.vts", options, random, writer);

  for (size_t k = 0; k < companies.size(); ++k) {
    const std::string company_prefix = base + companies[k].folder;
    MakeFolder(company_prefix);
    std::string count_entry = std::to_string(options.sites);
    if (!options.site_count_entries.empty() && options.site_count_entries[k].has_value()) {
      count_entry = *options.site_count_entries[k];
    }
    WriteSiteRegister(company_prefix + "param.vts", companies[k].name, sites[k], count_entry, options,
                      random, writer);
    WriteConsolidatedBudget(company_prefix + "budcons.vts", options, random, writer);
    for (const Entry& site : sites[k]) {
      const std::string site_prefix = company_prefix + site.folder;
      MakeFolder(site_prefix);
      WriteHeadings(site_prefix + "headings.vts", site.name, random, writer);
      WriteSiteBudget(site_prefix + "budparam.vts", "budparam.vts", site.name + " budget parameters", options,
                      random, writer);
      WriteSiteBudget(site_prefix + "forparam.vts", "forparam.vts", site.name + " forecast parameters", options,
                      random, writer);
      WriteAssets(site_prefix + "assets.vts", false, options, random, writer);
    }
  }
  // Last, so that a site whose folder texts point at the data root (company
  // and site folder both "") cannot replace the template.
  WriteAssets(base + "assets.vts", true, options, random, writer);
  return summary;
}

}  // namespace brondale
