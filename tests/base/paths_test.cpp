// Where the program folder lies when no CORVANE_ROOT is set.
#include <gtest/gtest.h>

#include "base/paths.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

TEST(Paths, UserDataFolderFollowsXdgDataHomeElseHome) {
  struct Case {
    const char* xdg;
    const char* expected;
  };
  // A relative XDG_DATA_HOME is ignored, as the XDG rules ask.
  for (const Case& c : {Case{"/x/data", "/x/data/corvane"}, Case{"", "/h/me/.local/share/corvane"},
                        Case{"rel/data", "/h/me/.local/share/corvane"}}) {
    ScopedEnv home("HOME", "/h/me");
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(user_data_dir(), fs::path(c.expected)) << c.xdg;
  }
}

TEST(Paths, BuildFolderRunKeepsTheFolderOfTheExecutable) {
  ScopedEnv root("CORVANE_ROOT", "");
  ScopedEnv res("CORVANE_RESOURCES", "");
  EXPECT_FALSE(install_prefix());
  EXPECT_EQ(root_dir(), executable_dir());
  EXPECT_EQ(resource_dir(), executable_dir());
  EXPECT_FALSE(has_resource_dir());
}
