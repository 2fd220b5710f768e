// The statistics of a sample of numbers that several function families
// compute: the descriptive functions, SUBTOTAL and AGGREGATE, the database
// functions. Each returns the value, or the error a spreadsheet function
// gives for too few numbers or an argument out of range. Internal to the
// workbook component.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "workbook/model/cell_value.hpp"

namespace brondale {

struct StatResult {
  double value = 0;
  std::optional<ErrorCode> error;
  static StatResult Error(ErrorCode code) { return {0, code}; }
};

double SampleSum(std::span<const double> xs);
// Mean; #DIV/0! when empty.
StatResult SampleMean(std::span<const double> xs);
// Sum of squared deviations from the mean, taken in two passes.
double SumSquaredDeviations(std::span<const double> xs);
// Variance and standard deviation of a sample (n - 1; #DIV/0! under two
// numbers) or of a population (n; #DIV/0! when empty).
StatResult Variance(std::span<const double> xs, bool sample);
StatResult StandardDeviation(std::span<const double> xs, bool sample);
// 0 when empty, as MAX and MIN give.
double SampleMax(std::span<const double> xs);
double SampleMin(std::span<const double> xs);
// Product; 0 when empty.
double SampleProduct(std::span<const double> xs);

// The functions below take the numbers sorted ascending.
// #NUM! when empty.
StatResult SortedMedian(std::span<const double> sorted);
// The k-th largest or smallest (k's fraction dropped); #NUM! for k outside
// 1..n.
StatResult SortedLarge(std::span<const double> sorted, double k);
StatResult SortedSmall(std::span<const double> sorted, double k);
// PERCENTILE.INC and .EXC: k in [0, 1] or (0, 1) as each allows, with
// interpolation between neighbours; #NUM! out of range.
StatResult SortedPercentileInc(std::span<const double> sorted, double k);
StatResult SortedPercentileExc(std::span<const double> sorted, double k);
// QUARTILE.INC (quart 0..4) and .EXC (1..3), quart truncated.
StatResult SortedQuartileInc(std::span<const double> sorted, double quart);
StatResult SortedQuartileExc(std::span<const double> sorted, double quart);

// The most frequent number, the first met in `xs` (unsorted, in argument
// order) among equally frequent ones; #N/A when none occurs twice.
StatResult SampleMode(std::span<const double> xs);

}  // namespace brondale
