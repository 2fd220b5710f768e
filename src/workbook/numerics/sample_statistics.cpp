// The sample statistics of sample_statistics.hpp.
#include "workbook/numerics/sample_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "workbook/numerics/numeric_rounding.hpp"

namespace brondale {

double SampleSum(std::span<const double> xs) {
  PreciseSum sum;
  for (double x : xs) sum.Add(x);
  return sum.Total();
}

StatResult SampleMean(std::span<const double> xs) {
  if (xs.empty()) return StatResult::Error(ErrorCode::kDiv0);
  return {SampleSum(xs) / static_cast<double>(xs.size()), std::nullopt};
}

double SumSquaredDeviations(std::span<const double> xs) {
  if (xs.empty()) return 0;
  const double mean = SampleSum(xs) / static_cast<double>(xs.size());
  PreciseSum sum;
  for (double x : xs) sum.Add((x - mean) * (x - mean));
  return sum.Total();
}

StatResult Variance(std::span<const double> xs, bool sample) {
  const size_t minimum = sample ? 2 : 1;
  if (xs.size() < minimum) return StatResult::Error(ErrorCode::kDiv0);
  return {SumSquaredDeviations(xs) / static_cast<double>(xs.size() - (sample ? 1 : 0)), std::nullopt};
}

StatResult StandardDeviation(std::span<const double> xs, bool sample) {
  StatResult v = Variance(xs, sample);
  if (!v.error) v.value = std::sqrt(v.value);
  return v;
}

double SampleMax(std::span<const double> xs) { return xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()); }
double SampleMin(std::span<const double> xs) { return xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()); }

double SampleProduct(std::span<const double> xs) {
  if (xs.empty()) return 0;
  double product = 1;
  for (double x : xs) product *= x;
  return product;
}

StatResult SortedMedian(std::span<const double> sorted) {
  const size_t n = sorted.size();
  if (n == 0) return StatResult::Error(ErrorCode::kNum);
  if (n % 2 == 1) return {sorted[n / 2], std::nullopt};
  return {(sorted[n / 2 - 1] + sorted[n / 2]) / 2, std::nullopt};
}

namespace {

// k as a 1-based position, its fraction dropped (as LibreOffice does; a hair
// below an integer is that integer).
std::optional<size_t> Position(size_t n, double k) {
  const double position = ApproxFloor(k);
  if (!(position >= 1) || position > static_cast<double>(n)) return std::nullopt;
  return static_cast<size_t>(position);
}

// The value at 0-based fractional rank `rank` (0 <= rank <= n - 1).
double Interpolate(std::span<const double> sorted, double rank) {
  const double floor = std::floor(rank);
  const size_t i = static_cast<size_t>(floor);
  const double fraction = rank - floor;
  if (fraction == 0 || i + 1 >= sorted.size()) return sorted[i];
  return sorted[i] + fraction * (sorted[i + 1] - sorted[i]);
}

}  // namespace

StatResult SortedLarge(std::span<const double> sorted, double k) {
  const auto position = Position(sorted.size(), k);
  if (!position) return StatResult::Error(ErrorCode::kNum);
  return {sorted[sorted.size() - *position], std::nullopt};
}

StatResult SortedSmall(std::span<const double> sorted, double k) {
  const auto position = Position(sorted.size(), k);
  if (!position) return StatResult::Error(ErrorCode::kNum);
  return {sorted[*position - 1], std::nullopt};
}

StatResult SortedPercentileInc(std::span<const double> sorted, double k) {
  if (sorted.empty() || !(k >= 0) || k > 1) return StatResult::Error(ErrorCode::kNum);
  return {Interpolate(sorted, k * static_cast<double>(sorted.size() - 1)), std::nullopt};
}

StatResult SortedPercentileExc(std::span<const double> sorted, double k) {
  const double n = static_cast<double>(sorted.size());
  if (sorted.empty() || !(k > 0) || !(k < 1)) return StatResult::Error(ErrorCode::kNum);
  const double rank = k * (n + 1);
  if (rank < 1 || rank > n) return StatResult::Error(ErrorCode::kNum);
  return {Interpolate(sorted, rank - 1), std::nullopt};
}

StatResult SortedQuartileInc(std::span<const double> sorted, double quart) {
  const double q = std::trunc(quart);
  if (!(q >= 0) || q > 4) return StatResult::Error(ErrorCode::kNum);
  return SortedPercentileInc(sorted, q / 4);
}

StatResult SortedQuartileExc(std::span<const double> sorted, double quart) {
  const double q = std::trunc(quart);
  if (!(q >= 1) || q > 3) return StatResult::Error(ErrorCode::kNum);
  return SortedPercentileExc(sorted, q / 4);
}

StatResult SampleMode(std::span<const double> xs) {
  std::unordered_map<double, size_t> counts;
  for (double x : xs) ++counts[x];
  size_t best_count = 1;
  double best = 0;
  for (double x : xs) {
    const size_t count = counts[x];
    if (count > best_count) {
      best_count = count;
      best = x;
    }
  }
  if (best_count < 2) return StatResult::Error(ErrorCode::kNA);
  return {best, std::nullopt};
}

}  // namespace brondale
