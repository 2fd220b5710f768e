// Measures what a recompute after an edit costs beside a full recompute: a
// workbook of 90,000 simple formulas (900 rows x 100 columns on a sheet
// "Model", each reading the cell to its left and the row's input on a sheet
// "Inputs"), saved and loaded so that every formula holds a stored result.
// An edit of one input reaches the 100 formulas of its row; an edit of 9
// inputs reaches 1% of the workbook. Prints medians over several runs.
//
//   bench_recompute [--runs N] [DIR]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "workbook/workbook.hpp"

namespace {

constexpr int kRows = 900;
constexpr int kCols = 100;
constexpr int kFormulas = kRows * kCols;
constexpr int kEditedRows = 9;  // 1% of the formulas
constexpr int kDefaultRuns = 15;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string ColumnName(int col) {
  std::string name;
  for (; col > 0; col = (col - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
  return name;
}

// Model!<col><row>: the input times 2 plus 1 in column A, then the cell to
// the left plus the input.
std::string FormulaAt(int row, int col) {
  const std::string r = std::to_string(row);
  if (col == 1) return "=Inputs!A" + r + "*2+1";
  return "=" + ColumnName(col - 1) + r + "+Inputs!A" + r;
}

// What Model!<col><row> holds when the row's input is `input`.
double Expected(double input, int col) { return input * 2 + 1 + input * (col - 1); }

void Make(const std::string& path) {
  brondale::Workbook book;
  book.NewBook({"Inputs", "Model"});
  for (int row = 1; row <= kRows; ++row) {
    book.SetCellEntry(1, row, 1, std::to_string(row % 17));
    for (int col = 1; col <= kCols; ++col) book.SetCellEntry(2, row, col, FormulaAt(row, col));
  }
  book.RecomputeAll();
  book.SaveBook(path, brondale::kFileTypeVts);
}

bool Check(const brondale::Workbook& book, int row, double input) {
  for (int col : {1, kCols / 2, kCols}) {
    const double got = book.CellNumber(2, row, col);
    if (got != Expected(input, col)) {
      std::fprintf(stderr, "bench_recompute: Model!%s%d is %.17g, expected %.17g\n", ColumnName(col).c_str(), row,
                   got, Expected(input, col));
      return false;
    }
  }
  return true;
}

int Run(const std::string& dir, int runs) {
  const std::string path = dir + "/recompute.vts";
  Make(path);
  brondale::Workbook book;
  int16_t file_type = 0;
  book.LoadBook(path, file_type);

  // The first recompute after a load reads every formula and indexes what it
  // reads; nothing was edited, so it evaluates nothing.
  auto t0 = std::chrono::steady_clock::now();
  book.Recompute();
  const double first = Seconds(std::chrono::steady_clock::now() - t0);

  std::vector<double> full_times, edit_times, one_times, idle_times;
  for (int run = 0; run < runs; ++run) {
    t0 = std::chrono::steady_clock::now();
    book.RecomputeAll();
    full_times.push_back(Seconds(std::chrono::steady_clock::now() - t0));

    // 9 inputs spread over the sheet, other ones at each run.
    std::vector<int> rows;
    for (int i = 0; i < kEditedRows; ++i) rows.push_back(1 + (run * 37 + i * (kRows / kEditedRows)) % kRows);
    const double input = 100 + run;
    for (int row : rows) book.SetCellEntry(1, row, 1, std::to_string(static_cast<int>(input)));
    t0 = std::chrono::steady_clock::now();
    book.Recompute();
    edit_times.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    for (int row : rows) {
      if (!Check(book, row, input)) return 1;
    }

    const int one = 1 + (run * 53) % kRows;
    book.SetCellEntry(1, one, 1, "7");
    t0 = std::chrono::steady_clock::now();
    book.Recompute();
    one_times.push_back(Seconds(std::chrono::steady_clock::now() - t0));
    if (!Check(book, one, 7)) return 1;

    t0 = std::chrono::steady_clock::now();
    book.Recompute();
    idle_times.push_back(Seconds(std::chrono::steady_clock::now() - t0));
  }
  const double full = Median(full_times);
  const double edit = Median(edit_times);
  std::printf("formulas: %d (%d rows x %d columns), %d runs, medians\n", kFormulas, kRows, kCols, runs);
  std::printf("first recompute after the load (reads and indexes every formula): %.2f ms\n", first * 1e3);
  std::printf("full recompute (RecomputeAll): %.2f ms, %.2f M formulas/s\n", full * 1e3, kFormulas / full / 1e6);
  std::printf("recompute after an edit of %d inputs (%d formulas, 1%%): %.3f ms, %.2f%% of a full recompute\n",
              kEditedRows, kEditedRows * kCols, edit * 1e3, 100 * edit / full);
  std::printf("recompute after an edit of 1 input (%d formulas): %.3f ms\n", kCols, Median(one_times) * 1e3);
  std::printf("recompute with nothing edited: %.4f ms\n", Median(idle_times) * 1e3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kDefaultRuns;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      std::fprintf(stderr, "usage: bench_recompute [--runs N] [DIR]\n");
      return 64;
    }
  }
  bool made_dir = false;
  try {
    if (dir.empty()) {
      dir = (std::filesystem::temp_directory_path() / ("bench-recompute-" + std::to_string(::getpid()))).string();
      std::filesystem::create_directories(dir);
      made_dir = true;
    }
    const int status = Run(dir, runs);
    if (made_dir) std::filesystem::remove_all(dir);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_recompute: %s\n", e.what());
    if (made_dir) std::filesystem::remove_all(dir);
    return 1;
  }
}
