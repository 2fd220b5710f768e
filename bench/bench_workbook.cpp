// Measures how fast the workbook component loads and saves a large .vts file
// (30 sheets x 3,000 rows x 10 columns = 900,000 cells, one in ten a formula
// with its cached result and a reference to the previous sheet), how fast it
// recomputes those formulas, and how much memory a loaded workbook costs per
// cell. Prints medians over several runs, one figure per line.
//
//   bench_workbook [--runs N] [--keep] [DIR]
//   bench_workbook --make-only PATH
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "workbook/model/number_text.hpp"
#include "workbook/workbook.hpp"

namespace {

constexpr int kSheets = 30;
constexpr int kRows = 3000;
constexpr int kCols = 10;
constexpr int64_t kCells = int64_t{kSheets} * kRows * kCols;
constexpr int kDefaultRuns = 5;
// Column J (0-based 9) holds the row's formula, so exactly one cell in ten is
// one: the row's amounts plus the same cell of the previous sheet.
constexpr int kFormulaCol = 9;
// Columns C..H (0-based 2..7) are the monthly amounts the formula sums.
constexpr int kFirstAmountCol = 2;
constexpr int kLastAmountCol = 7;
constexpr int64_t kFormulas = int64_t{kSheets} * kRows;

// Real budget files repeat a modest set of line labels over and over; the
// shared strings table of such a file is far smaller than its cell count.
constexpr const char* kLineLabels[] = {
    "Salaries and wages",   "Employer social charges", "Rent and service charges", "Electricity",
    "Gas and heating",      "Water",                   "Telephone and internet",   "Postage and courier",
    "Office supplies",      "Printing and stationery", "Travel - rail",            "Travel - air",
    "Hotels and meals",     "Vehicle fuel",            "Vehicle leasing",          "Vehicle maintenance",
    "Insurance - property", "Insurance - liability",   "Audit fees",               "Legal fees",
    "Consultancy",          "Training",                "Recruitment",              "Software licences",
    "Hardware maintenance", "Cleaning",                "Security",                 "Waste disposal",
    "Bank charges",         "Interest paid",           "Depreciation - plant",     "Depreciation - buildings",
    "Marketing",            "Trade shows",             "Subscriptions",            "Donations",
    "Repairs - buildings",  "Repairs - plant",         "Spare parts",              "Sundry expenses",
};
constexpr size_t kLineLabelCount = std::size(kLineLabels);

constexpr const char* kCostCentres[] = {"CC-100", "CC-104", "CC-110", "CC-120", "CC-125", "CC-130",
                                        "CC-200", "CC-210", "CC-300", "CC-310", "CC-400", "CC-900"};
constexpr size_t kCostCentreCount = std::size(kCostCentres);

// A hash of the cell's position rather than a running generator, so any cell's
// content can be worked out again on its own, for the formula's cached result
// and for checking what a load read.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

uint64_t CellHash(int sheet, int row, int col) {
  return Mix((uint64_t(sheet) << 40) ^ (uint64_t(row) << 16) ^ uint64_t(col));
}

std::string SheetName(int sheet) {
  char name[32];
  std::snprintf(name, sizeof name, "Site %02d", sheet + 1);
  return name;
}

std::string CellName(int row, int col) {
  std::string name(1, char('A' + col));
  name += std::to_string(row + 1);
  return name;
}

// An amount in currency units with cents, as budget lines hold them.
double Amount(int sheet, int row, int col) {
  const uint64_t h = CellHash(sheet, row, col);
  const double cents = double(h % 5'000'000);
  return (h & 0x100000000ULL) ? -cents / 100.0 : cents / 100.0;
}

struct CellContent {
  enum class Kind { kNumber, kText, kFormula } kind = Kind::kNumber;
  double number = 0;  // the number, or a formula's cached result
  std::string text;   // the text, or a formula without its "="
};

CellContent ContentAt(int sheet, int row, int col) {
  CellContent cell;
  const uint64_t h = CellHash(sheet, row, col);
  if (col == 0) {
    cell.kind = CellContent::Kind::kText;
    // Seven labels in ten come from the common list; the rest are one-offs.
    if (h % 10 < 7) {
      cell.text = kLineLabels[(h >> 8) % kLineLabelCount];
    } else {
      cell.text = std::string(kLineLabels[(h >> 8) % kLineLabelCount]) + " - " + SheetName(sheet) +
                  " project " + std::to_string(1000 + row);
    }
  } else if (col == 1) {
    cell.kind = CellContent::Kind::kText;
    cell.text = kCostCentres[h % kCostCentreCount];
  } else if (col >= kFirstAmountCol && col <= kLastAmountCol) {
    cell.number = Amount(sheet, row, col);
  } else if (col == 8) {
    // A notes column: mostly a head count, sometimes a free remark.
    if (h % 4 == 0) {
      cell.kind = CellContent::Kind::kText;
      cell.text = "Reviewed " + std::to_string(1 + h % 28) + "/" + std::to_string(1 + (h >> 5) % 12) +
                  " by site " + std::to_string(sheet + 1) + ", line " + std::to_string(row + 1);
    } else {
      cell.number = double(h % 40) + double((h >> 8) % 10) / 10.0;
    }
  } else {
    cell.kind = CellContent::Kind::kFormula;
    cell.text = "SUM(" + CellName(row, kFirstAmountCol) + ":" + CellName(row, kLastAmountCol) + ")";
    // Summed left to right, as a spreadsheet would, so the cached result is
    // exactly what a recalculation gives.
    for (int c = kFirstAmountCol; c <= kLastAmountCol; ++c) cell.number += Amount(sheet, row, c);
    // Each site carries the previous site's total forward, so formulas read
    // other sheets and the recalculation has an order to find.
    if (sheet > 0) {
      cell.text += "+'" + SheetName(sheet - 1) + "'!" + CellName(row, col);
      cell.number += ContentAt(sheet - 1, row, col).number;
    }
  }
  return cell;
}

// Writes the input file through the component itself: a new workbook filled
// cell by cell, recomputed so every formula carries its result, and saved.
// Texts go to the shared-string table as in files that spreadsheet programs write.
bool WriteInput(const std::string& path) {
  try {
    brondale::Workbook book;
    std::vector<std::string> names;
    for (int sheet = 0; sheet < kSheets; ++sheet) names.push_back(SheetName(sheet));
    book.NewBook(names);
    for (int sheet = 0; sheet < kSheets; ++sheet) {
      for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
          const CellContent cell = ContentAt(sheet, row, col);
          switch (cell.kind) {
            case CellContent::Kind::kNumber: book.SetCellEntry(sheet + 1, row + 1, col + 1, brondale::FormatNumber(cell.number)); break;
            case CellContent::Kind::kText: book.SetCellEntry(sheet + 1, row + 1, col + 1, cell.text); break;
            case CellContent::Kind::kFormula: book.SetCellEntry(sheet + 1, row + 1, col + 1, "=" + cell.text); break;
          }
        }
      }
    }
    book.Recompute();
    book.SaveBook(path, brondale::kFileTypeVts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_workbook: cannot write %s: %s\n", path.c_str(), e.what());
    return false;
  }
  return true;
}

// The generator holds the whole workbook in memory before writing it; doing
// that in a child keeps it out of this process's peak, which is what we report.
bool WriteInputInChild(const std::string& path) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("bench_workbook: fork");
    return false;
  }
  if (pid == 0) {
    const bool ok = WriteInput(path);
    std::fflush(nullptr);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("bench_workbook: waitpid");
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_workbook: generating %s failed\n", path.c_str());
    return false;
  }
  return true;
}

// A field of /proc/self/status in bytes (the kernel gives kB).
int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
  }
  return -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Enters a constant of `sheet` again as it stands, so that a save writes the
// sheet anew instead of taking its part over as stored.
void TouchSheet(brondale::Workbook& book, int sheet) {
  for (int col = 0; col < kCols; ++col) {
    const CellContent cell = ContentAt(sheet, 0, col);
    if (cell.kind == CellContent::Kind::kFormula) continue;
    book.SetCellEntry(sheet + 1, 1, col + 1,
                      cell.kind == CellContent::Kind::kText ? cell.text : brondale::FormatNumber(cell.number));
    return;
  }
}

// A load that silently dropped cells would look fast; a few spot checks on
// every sheet make sure the figures are for the whole file.
bool CheckLoaded(const brondale::Workbook& book, const std::string& what) {
  if (book.SheetCount() != kSheets) {
    std::fprintf(stderr, "bench_workbook: %s has %d sheets, expected %d\n", what.c_str(), book.SheetCount(),
                 kSheets);
    return false;
  }
  const int probe_rows[] = {0, 1, kRows / 2, kRows - 1};
  for (int sheet = 0; sheet < kSheets; ++sheet) {
    for (int row : probe_rows) {
      for (int col = 0; col < kCols; ++col) {
        const CellContent expected = ContentAt(sheet, row, col);
        bool same = false;
        if (expected.kind == CellContent::Kind::kText) {
          same = book.CellText(sheet + 1, row + 1, col + 1) == expected.text;
        } else {
          // A cached sum may have more digits than the file spells out.
          const double got = book.CellNumber(sheet + 1, row + 1, col + 1);
          same = std::fabs(got - expected.number) <= 1e-12 * std::max(1.0, std::fabs(expected.number));
        }
        if (!same) {
          std::fprintf(stderr, "bench_workbook: %s, %s!%s reads \"%s\", not what was written\n", what.c_str(),
                       SheetName(sheet).c_str(), CellName(row, col).c_str(),
                       book.CellText(sheet + 1, row + 1, col + 1).c_str());
          return false;
        }
      }
    }
  }
  return true;
}

// Recompute time of books of n, 2n and 4n independent formulas, each reading
// a cell of its own sheet and one of another: the cost should double with n.
void PrintRecomputeScaling() {
  constexpr int kBase = 100000;
  std::printf("recompute scaling:");
  double first_time = 0;
  for (int factor : {1, 2, 4}) {
    const int n = kBase * factor;
    brondale::Workbook book;
    book.NewBook({"Amounts", "Rates"});
    for (int row = 1; row <= n; ++row) {
      const std::string r = std::to_string(row);
      book.SetCellEntry(1, row, 1, std::to_string(row % 97));
      book.SetCellEntry(2, row, 1, "0.5");
      book.SetCellEntry(1, row, 2, "=A" + r + "*Rates!A" + r + "+1");
    }
    book.RecomputeAll();  // reads every formula once
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      book.RecomputeAll();
      times.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    }
    const double median = Median(times);
    if (factor == 1) first_time = median;
    std::printf(" %d formulas %.3f s (x%.2f);", n, median, median / first_time);
  }
  std::printf("\n");
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_workbook [--runs N] [--keep] [DIR]\n"
               "       bench_workbook --make-only PATH\n");
  return 2;
}

int Run(int argc, char** argv) {
  int runs = kDefaultRuns;
  bool keep = false;
  std::optional<std::string> make_only;
  std::optional<std::string> dir_arg;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 1 || n > 1000) return Usage();
      runs = int(n);
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--make-only" && i + 1 < argc) {
      make_only = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && !dir_arg) {
      dir_arg = arg;
    } else {
      return Usage();
    }
  }

  if (make_only) return WriteInputInChild(*make_only) ? 0 : 1;

  namespace fs = std::filesystem;
  fs::path dir;
  bool made_dir = false;
  if (dir_arg) {
    dir = *dir_arg;
  } else {
    std::string pattern = "/tmp/bench_workbook.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("bench_workbook: mkdtemp");
      return 1;
    }
    dir = pattern;
    made_dir = true;
  }
  const std::string input = (dir / "bench_input.vts").string();
  const std::string output = (dir / "bench_output.vts").string();

  if (!WriteInputInChild(input)) {
    std::error_code ignored;
    fs::remove(input, ignored);
    if (made_dir) fs::remove(dir, ignored);
    return 1;
  }
  std::printf("cells: %lld (%d sheets x %d rows x %d columns, %lld formulas)\n", (long long)kCells, kSheets,
              kRows, kCols, (long long)kFormulas);
  std::printf("input: %lld bytes\n", (long long)fs::file_size(input));
  std::printf("runs: %d\n", runs);
  std::fflush(stdout);

  const int64_t baseline_rss = StatusBytes("VmRSS");
  std::vector<double> load_times;
  std::vector<double> save_times;
  std::vector<double> total_times;
  std::vector<double> one_sheet_times;
  bool ok = true;
  try {
    for (int run = 0; run < runs && ok; ++run) {
      brondale::Workbook book;
      int16_t file_type = 0;
      const auto t0 = std::chrono::steady_clock::now();
      book.LoadBook(input, file_type);
      // A load leaves each sheet's cells in its part until something asks
      // for them; the figure is for every cell read.
      for (int sheet = 0; sheet < kSheets; ++sheet) book.CellText(sheet + 1, 1, 1);
      const auto t1 = std::chrono::steady_clock::now();
      // A full rewrite: every sheet changed, as a writer that keeps nothing
      // would write it.
      for (int sheet = 0; sheet < kSheets; ++sheet) TouchSheet(book, sheet);
      const auto t2 = std::chrono::steady_clock::now();
      book.SaveBook(output, brondale::kFileTypeVts);
      const auto t3 = std::chrono::steady_clock::now();
      load_times.push_back(Seconds(t1 - t0));
      save_times.push_back(Seconds(t3 - t2));
      total_times.push_back(Seconds(t1 - t0) + Seconds(t3 - t2));
      if (run == 0) ok = CheckLoaded(book, input);

      // What an upgrade does: one sheet of thirty changed.
      brondale::Workbook one;
      one.LoadBook(input, file_type);
      TouchSheet(one, kSheets / 2);
      const auto t4 = std::chrono::steady_clock::now();
      one.SaveBook(output, brondale::kFileTypeVts);
      one_sheet_times.push_back(Seconds(std::chrono::steady_clock::now() - t4));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_workbook: %s\n", e.what());
    ok = false;
  }
  // Read before the check load below, which must not add to the figure.
  const int64_t peak = StatusBytes("VmHWM");

  // Recomputation, timed apart from loading; its memory is not in the figure
  // above. The first recompute after a load also reads every formula's text;
  // the second only evaluates.
  std::vector<double> first_times;
  std::vector<double> recompute_times;
  for (int run = 0; run < runs && ok; ++run) {
    try {
      brondale::Workbook book;
      int16_t file_type = 0;
      book.LoadBook(input, file_type);
      const auto t0 = std::chrono::steady_clock::now();
      book.RecomputeAll();
      const auto t1 = std::chrono::steady_clock::now();
      book.RecomputeAll();
      first_times.push_back(Seconds(t1 - t0));
      recompute_times.push_back(Seconds(std::chrono::steady_clock::now() - t1));
      // The results must be the ones the file was written with.
      if (run == 0) ok = CheckLoaded(book, input + " after a recompute");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_workbook: recomputing: %s\n", e.what());
      ok = false;
    }
  }

  if (ok) {
    // The saved files must carry what was loaded, or the save time means nothing.
    try {
      brondale::Workbook reloaded;
      int16_t file_type = 0;
      reloaded.LoadBook(output, file_type);
      ok = CheckLoaded(reloaded, output);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_workbook: reloading the saved file: %s\n", e.what());
      ok = false;
    }
  }

  if (ok) {
    const double load = Median(load_times);
    const double save = Median(save_times);
    std::printf("load: median %.3f s, %.0f cells/s\n", load, double(kCells) / load);
    std::printf("save: median %.3f s, %.0f cells/s\n", save, double(kCells) / save);
    std::printf("load+save: median %.3f s\n", Median(total_times));
    const double one_sheet = Median(one_sheet_times);
    std::printf("save with one sheet of %d changed: median %.3f s (%.2f of a full rewrite)\n", kSheets, one_sheet,
                one_sheet / save);
    const double first = Median(first_times);
    const double recompute = Median(recompute_times);
    std::printf("first recompute after a load: median %.3f s, %.0f formulas/s\n", first, double(kFormulas) / first);
    std::printf("recompute: median %.3f s, %.0f formulas/s\n", recompute, double(kFormulas) / recompute);
    PrintRecomputeScaling();
    std::printf("output: %lld bytes\n", (long long)fs::file_size(output));
    std::printf("peak memory: %.1f bytes/cell (VmHWM %lld - baseline VmRSS %lld bytes)\n",
                double(peak - baseline_rss) / double(kCells), (long long)peak, (long long)baseline_rss);
  }

  if (keep) {
    std::printf("kept input: %s\n", input.c_str());
    std::printf("kept output: %s\n", output.c_str());
  } else {
    std::error_code ignored;
    fs::remove(input, ignored);
    fs::remove(output, ignored);
    if (made_dir) fs::remove(dir, ignored);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_workbook: %s\n", e.what());
    return 1;
  }
}
