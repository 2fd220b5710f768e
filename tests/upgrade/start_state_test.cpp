// The values fixed at start-up, and the build's settings.
#include <gtest/gtest.h>

#include "upgrade/upgrade_run.hpp"

namespace brondale {
namespace {

TEST(StartRunState, TheDataRootIsTheWorkingDirectoryWithASeparator) {
  const Settings settings{"", "", "", "/opt/brondale dev\\"};
  struct Case {
    const char* current_dir;
    const char* base_dir;
  };
  const Case kCases[] = {
      {"/data/brondale", "/data/brondale\\"},
      {"/", "/\\"},  // a root already ends in a separator; one more goes on all the same
      {"/opt/brondale dev", "c:\\new brondale\\"},
      {"/opt/Brondale dev", "/opt/Brondale dev\\"},  // the comparison is exact
      {"/opt/brondale dev/", "/opt/brondale dev/\\"},
  };
  for (const auto& c : kCases) {
    RunState state;
    StartRunState(state, c.current_dir, settings);
    EXPECT_EQ(state.BaseDir, c.base_dir) << c.current_dir;
    EXPECT_EQ(state.Revision, "3.29");
    EXPECT_EQ(state.RevisionDate, "November 2016");
    EXPECT_EQ(RevisionLabel(state), "Revision 3.29 - November 2016");
  }
}

TEST(BuildSettings, CarryTheConfiguredTexts) {
  const Settings& settings = BuildSettings();
  EXPECT_FALSE(settings.support_phone.empty());
  EXPECT_FALSE(settings.maker_notice.empty());
  EXPECT_FALSE(settings.maker_phone.empty());
  ASSERT_FALSE(settings.development_dir.empty());
  EXPECT_EQ(settings.development_dir.back(), '\\');
  EXPECT_EQ(settings.development_dir, BRONDALE_DEVELOPMENT_DIR_EXPECTED);
}

}  // namespace
}  // namespace brondale
