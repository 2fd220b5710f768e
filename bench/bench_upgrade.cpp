// Times the whole upgrade, `brondale-upgrade --batch --yes`, on generated data
// sets of 5 companies with 2 and with 10 sites each (every entry selected),
// and prints seconds per site and the run's peak memory. The time per site
// should stay flat as the sites grow, and the peak should not grow with them.
//
//   bench_upgrade [--cells N] [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_data.hpp"

extern char** environ;

namespace {

constexpr int kCompanies = 5;

struct Measure {
  double seconds = 0;
  long peak_kib = 0;
  int status = 0;
};

Measure RunUpgrade(const std::string& root) {
  std::string program = BRONDALE_UPGRADE;
  std::string batch = "--batch", yes = "--yes", dir_flag = "-C", dir = root;
  char* argv[] = {program.data(), batch.data(), yes.data(), dir_flag.data(), dir.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Measure measure;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
    measure.status = -1;
    return measure;
  }
  posix_spawn_file_actions_destroy(&actions);
  struct rusage usage {};
  ::wait4(pid, &measure.status, 0, &usage);
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.peak_kib = usage.ru_maxrss;
  return measure;
}

}  // namespace

int main(int argc, char** argv) {
  int cells = 500;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--cells") cells = std::atoi(argv[i + 1]);
    else if (arg == "--runs") runs = std::atoi(argv[i + 1]);
  }
  std::string pattern = "/tmp/bench_upgrade.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path work = pattern;
  std::printf("data sets: %d companies, every entry selected, %d filler cells per sheet\n", kCompanies, cells);
  double first_per_site = 0;
  for (int sites_per_company : {2, 10}) {
    const int sites = kCompanies * sites_per_company;
    std::vector<double> times;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
      const std::string root = (work / ("set" + std::to_string(sites) + "_" + std::to_string(run))).string();
      brondale::SampleOptions options;
      options.companies = kCompanies;
      options.sites = sites_per_company;
      options.unselected_percent = 0;
      options.cells = cells;
      brondale::WriteSampleDataSet(root, options);
      const Measure m = RunUpgrade(root);
      if (!WIFEXITED(m.status) || WEXITSTATUS(m.status) != 0) {
        std::fprintf(stderr, "bench_upgrade: the upgrade of %s failed (status %d)\n", root.c_str(), m.status);
        return 1;
      }
      times.push_back(m.seconds);
      peak = std::max(peak, m.peak_kib);
      std::filesystem::remove_all(root);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double per_site = median / sites;
    if (first_per_site == 0) first_per_site = per_site;
    std::printf("%d sites: median %.2f s, %.3f s per site (x%.2f), peak memory %.1f MiB\n", sites, median, per_site,
                per_site / first_per_site, double(peak) / 1024);
  }
  std::filesystem::remove_all(work);
  return 0;
}
