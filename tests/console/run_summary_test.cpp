// The summary that ends a batch run: its lines for each ending.

#include "console/run_summary.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using brondale::EndReason;
using brondale::RunTally;

struct SummaryCase {
  const char* name;
  RunTally tally;
  std::vector<std::string> lines;
};

std::ostream& operator<<(std::ostream& stream, const SummaryCase& c) { return stream << c.name; }

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, SaysWhatTheRunDidAndWhatComesNext) {
  EXPECT_EQ(brondale::SummaryLines(GetParam().tally), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Console, Summary,
    ::testing::Values(
        SummaryCase{"Completed", {EndReason::kCompleted, 3, 12, 50, 1.43, "/data", ""},
                    {"Upgraded 3 companies and 12 sites: 50 files saved in 1.4 s."}},
        SummaryCase{"CompletedOneOfEach", {EndReason::kCompleted, 1, 1, 1, 0.04, "/data", ""},
                    {"Upgraded 1 company and 1 site: 1 file saved in 0.04 s."}},
        SummaryCase{"CompletedWithBackup", {EndReason::kCompleted, 1, 0, 3, 0.2, "/data", "/backups/run 1"},
                    {"Upgraded 1 company and 0 sites: 3 files saved in 0.20 s.",
                     "Backup: /backups/run 1; brondale-upgrade --restore '/backups/run 1' -C /data puts the data set "
                     "back as it was before this run."}},
        SummaryCase{"Failed", {EndReason::kFailed, 3, 10, 52, 2.0, "/data", ""},
                    {"The upgrade failed after 2.0 s, having started 3 companies and 10 sites: 52 files were saved "
                     "before the failure.",
                     "Next: fix the problem named above, then run the upgrade again."}},
        SummaryCase{"FailedWithBackup", {EndReason::kFailed, 1, 1, 1, 0.5, "/it's", "/b"},
                    {"The upgrade failed after 0.50 s, having started 1 company and 1 site: 1 file was saved before "
                     "the failure.",
                     "Next: fix the problem named above, then run the upgrade again.",
                     "Or: brondale-upgrade --restore /b -C '/it'\\''s' puts the data set back as it was before this "
                     "run."}},
        SummaryCase{"Busy", {EndReason::kBusy, 0, 0, 0, 0, "/data", ""},
                    {"Nothing was changed. Run the upgrade again once the other one has ended."}}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

}  // namespace
