// The backup's manifest: what it writes reads back, and what it did not
// write is refused, naming the line and the fault.

#include "upgrade/backup_manifest.hpp"

#include <string>

#include <gtest/gtest.h>

#include "upgrade/run_fault.hpp"

namespace {

using brondale::BackupEntry;
using brondale::BackupManifest;
using brondale::ParseManifest;

const std::string kSha(64, 'a');
const std::string kHeader = "brondale-upgrade backup manifest 1\ndata-root\t/data/\n";

// A last line cut short by a crash is passed over: its save had not begun.
TEST(BackupManifest, ReadsBackWhatItWrites) {
  BackupManifest manifest;
  manifest.data_root = "/data\tset\\/";
  manifest.entries.push_back(BackupEntry{"comp.vts", 10, kSha, 12, std::string(64, 'b')});
  manifest.entries.push_back(BackupEntry{"North\\x/a\tb\nc.vts", 0, kSha, 18446744073709551615ull, kSha});
  const std::string torn = "file\tsouth.vts\t12\t" + kSha.substr(0, 10);
  const BackupManifest read = ParseManifest(brondale::ManifestText(manifest) + torn, "m");
  EXPECT_EQ(read.data_root, manifest.data_root);
  ASSERT_EQ(read.entries.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read.entries[i].path, manifest.entries[i].path);
    EXPECT_EQ(read.entries[i].size_before, manifest.entries[i].size_before);
    EXPECT_EQ(read.entries[i].sha_before, manifest.entries[i].sha_before);
    EXPECT_EQ(read.entries[i].size_after, manifest.entries[i].size_after);
    EXPECT_EQ(read.entries[i].sha_after, manifest.entries[i].sha_after);
  }
}

struct BadManifest {
  const char* name;
  std::string text;
  std::string place;  // the line named
  std::string cause;  // part of the cause
};

std::ostream& operator<<(std::ostream& stream, const BadManifest& c) { return stream << c.name; }

class ManifestRefusal : public ::testing::TestWithParam<BadManifest> {};

TEST_P(ManifestRefusal, NamesTheLineAndTheFault) {
  const BadManifest& c = GetParam();
  try {
    ParseManifest(c.text, "/b/backup-manifest.tsv");
    FAIL() << "read without complaint";
  } catch (const brondale::RunFault& fault) {
    EXPECT_EQ(fault.file, "/b/backup-manifest.tsv");
    EXPECT_EQ(fault.place, c.place);
    EXPECT_NE(fault.cause.find(c.cause), std::string::npos) << fault.cause;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, ManifestRefusal,
    ::testing::Values(
        BadManifest{"Empty", "", "line 1", "no complete line"},
        BadManifest{"CutShortInTheHeader", "brondale-upgrade back", "line 1", "no complete line"},
        BadManifest{"OtherHeader", "backup 2\n", "line 1", "the first line"},
        BadManifest{"NoRoot", "brondale-upgrade backup manifest 1\n", "line 1", "no data root"},
        BadManifest{"UnknownLine", kHeader + "dir\tx\n", "line 3", "neither"},
        BadManifest{"BadSize", kHeader + "file\tcomp.vts\t1x\t" + kSha + "\t2\t" + kSha + "\n", "line 3", "size"},
        BadManifest{"ShortDigest", kHeader + "file\tcomp.vts\t1\tabc\t2\t" + kSha + "\n", "line 3", "SHA-256"},
        BadManifest{"Climbs", kHeader + "file\tA/../../x.vts\t1\t" + kSha + "\t2\t" + kSha + "\n", "line 3",
                    "does not lie inside"},
        BadManifest{"Absolute", kHeader + "file\t/etc/x\t1\t" + kSha + "\t2\t" + kSha + "\n", "line 3",
                    "does not lie inside"},
        BadManifest{"BadEscape", kHeader + "file\ta\\qb\t1\t" + kSha + "\t2\t" + kSha + "\n", "line 3", "escape"}),
    [](const ::testing::TestParamInfo<BadManifest>& info) { return std::string(info.param.name); });

}  // namespace
