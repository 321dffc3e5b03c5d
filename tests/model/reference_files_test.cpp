// Reference files with a byte-order mark or absurd nesting: read, or a warning, never a crash.
#include <gtest/gtest.h>

#include "model/league_profiles.h"
#include "names/team_name_normalizer.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using namespace corvane;

TEST(NameFiles, AByteOrderMarkIsReadAndDeepNestingIsAWarningNotACrash) {
  TempDir dir;
  write_bytes(dir.path() / "team_names_zh.json", BOM + R"({"Allsvenskan": {"Malmo FF": "马尔默"}})");
  write_bytes(dir.path() / "team_names_28leagues_zh.json", deep_object(100000));
  write_bytes(dir.path() / "data" / "team_name_mapping.json", deep_object(100000));
  TeamNameNormalizer n(dir.path());
  EXPECT_TRUE(n.loaded());
  EXPECT_EQ(n.normalize("Malmo FF"), "马尔默");

  write_bytes(dir.path() / "profiles.json", deep_object(100000));
  LeagueProfileTable broken = load_league_profiles_file(dir.path() / "profiles.json");
  EXPECT_TRUE(broken.by_name.empty());
  write_bytes(dir.path() / "profiles.json", BOM + R"({"profiles": [{"league": "英超", "tier": 1}]})");
  LeagueProfileTable read = load_league_profiles_file(dir.path() / "profiles.json");
  ASSERT_EQ(read.by_name.size(), 1u);
  EXPECT_EQ(read.by_name[0].first, "英超");
}
