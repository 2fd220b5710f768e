// The sample data set generator: writes a small, complete revision 3.28 data
// set of .vts workbooks that the 3.28 -> 3.29 upgrade can run over, for
// demonstrations, tests and benchmarks. The output is a function of the
// options alone (same options, same cells), so tests may assert on it.
//
// Layout written under `dir` (the data root, BaseDir). A file's path is the
// folder text followed directly by its name, "\" read as "/": BaseDir +
// company folder + "param.vts", BaseDir + company folder + site folder +
// "headings.vts", and so on. Every sheet below is named; its number is fixed.
//
//   comp.vts      company register, sheet 1 "Companies": A1 title, A3
//                 "Revision", B3 the number 3.28 (entered as "3.28"), C3
//                 "March 2015", A4 "Companies", B4 the company count entry,
//                 headings on row 8; company k on row k+8: A k, B name, C
//                 folder text, D flag ("Y" = selected), E a region code.
//                 Filler only in columns G and beyond.
//   files.vts     file register, sheet 1 "Files": D2 a non-empty text, A1
//                 title, A2 "Last run", the root file names in A5:A7.
//   assets.vts    the template, sheets "Summary", "Register", "Depreciation":
//                 sheet 3 BD5:BO28 is the new block (column BD texts ending
//                 in "(3.29)", numbers, SUM formulas in BO on rows 5, 9, ..,
//                 25 and in BE28:BO28), cells around it (row 4, columns BC
//                 and BP, row 29).
//   <company folder>
//     param.vts   site register, sheet 1 "Sites": A90 title, A91 "Sites",
//                 B91 the site count entry, headings on row 95, site j on row
//                 j+95: A j, B name, C folder text (relative to the company
//                 folder), D flag. Filler only in rows 2 to 80.
//     budcons.vts 23 sheets (see kBudgetSheetNames): sheet 1 "Summary" with
//                 F19 = SUM(F5:F18); sheet 22 "Vacancy" with the old heading
//                 rows (WriteHeadingRows below: A13 "SALARIES", A56 and
//                 A199+90k, k = 0..17, "VACANCY SAVING", numbers in B, codes
//                 "E<row>" in E, section totals); month sheets with totals on
//                 row 40; filler and SUM formulas elsewhere.
//     <site folder>
//       headings.vts  sheets "Headings" and "Budget block": sheet 1 holds
//                 the old heading rows as budcons sheet 22 does; sheet 2
//                 A1:G3160 is the block the upgrade copies: at rows 13, 56
//                 and 199+90k columns A, B and E are
//                 =IF(Headings!A56="","",Headings!A56) style formulas, every
//                 7th row (r % 7 == 3) holds "Line r" and numbers in B to D,
//                 some with G = B+C, and A3160/G3160 close the block.
//       budparam.vts, forparam.vts  23 sheets each: sheet 22 "Vacancy" holds
//                 old content in A1:G3160 (every 7th row, r % 7 == 0, plus
//                 the old heading rows) and H10, H3160, A3170 outside it;
//                 row 23 of sheets 3 to 10 fills A23:O23 (text in A, numbers
//                 in B to O, so I23 and O23 hold numbers) and P23 =
//                 SUM(B23:O23).
//       assets.vts    as the template, but sheet 3 BD5:BO28 holds the site's
//                 old block (texts ending in "(3.28)", other numbers) and
//                 BD30 = SUM(BE5:BE28) below it.
//
// Every file starts from the formatted template of its kind (templates/, built
// into the program), as real data files carry formats: the formats sit on the
// addresses above, the values are all the generator's.
//
// Every entry and site gets files, selected or not, so a run can be checked
// to leave unselected ones alone. Formulas only use functions the workbook
// component evaluates; every book is recomputed before it is saved.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brondale {

// Sheet names of budcons.vts, budparam.vts and forparam.vts (23 sheets).
extern const std::vector<std::string> kBudgetSheetNames;

// Rows of the heading lines that the upgrade rewrites: 13, 56, then
// 199 + 90k for k = 0..17 (199, 289, ..., 1729).
std::vector<int32_t> HeadingRows();

struct SampleOptions {
  int companies = 3;           // register entries in comp.vts, 0 to 999
  int sites = 3;               // register entries per param.vts, 0 to 999
  int unselected_percent = 25; // chance that a generated flag is not "Y"
  int cells = 60;              // rough count of filler cells per sheet
  uint64_t seed = 20150302;    // drives names' figures, flags, filler

  // Exact flags: empty = generated (first company and each company's first
  // site "Y", others "Y" or, at unselected_percent, one of "N", "y", "Y ",
  // "YES", ""; with unselected_percent above 0, the last company and the
  // first company's last site are not "Y" when chance selected them all). Otherwise company_flags has `companies` entries; site_flags
  // has `companies` entries, each empty (generated) or of `sites` entries.
  std::vector<std::string> company_flags;
  std::vector<std::vector<std::string>> site_flags;

  // Exact folder texts, same shapes as the flags; empty = "<Name>\". Files go
  // where the concatenation points: folder "" puts a company's files in the
  // data root, folder "Ab" gives "<root>/Abparam.vts". Entries whose paths
  // coincide overwrite each other's files, later ones winning; the template
  // assets.vts is written last and always survives.
  std::vector<std::string> company_folders;
  std::vector<std::vector<std::string>> site_folders;

  // The entries written into comp.vts B4 and each param.vts B91 (any cell
  // entry: "0", "-1", "2.5", "two", ""); unset = the number of entries.
  // site_count_entries is empty or has `companies` entries.
  std::optional<std::string> company_count_entry;
  std::vector<std::optional<std::string>> site_count_entries;
};

struct SampleSummary {
  std::string dir;             // the data root as given
  int companies = 0;           // entries written to comp.vts
  int selected_companies = 0;  // of those, flag exactly "Y"
  int sites = 0;               // site entries over all companies
  int selected_sites = 0;      // of those, flag exactly "Y" in a selected company
  int files = 0;               // .vts files written
};

// Failures of the generator itself (bad options, an existing data set, a
// directory that cannot be made). Workbook failures arrive as WorkbookError.
class SampleDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates `dir` if missing and writes the data set described above into it.
// Throws SampleDataError, before writing anything, when the options are out of
// range or have the wrong shapes, or when `dir` already holds a comp.vts (a
// real data set must never be overwritten); WorkbookError when a file cannot
// be written. Files written before a failure stay; the one being written is
// removed.
SampleSummary WriteSampleDataSet(const std::string& dir, const SampleOptions& options);

}  // namespace brondale
