// The results database after a killed update, and stored texts that are not sound JSON.
#include <filesystem>

#include <gtest/gtest.h>

#include "history/history_query.h"
#include "support/killed_write.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Builds a row whose number ends in its id and whose play text is "{}" unless one is given. Every
// other field is fixed, so only the id and the play text vary between rows.
HistoryRow row(std::int64_t id, const std::string& play = "{}") {
  HistoryRow r;
  r.match_id = id;
  r.match_date = "2026-03-05";
  r.match_num = "周四00" + std::to_string(id);
  r.league = "英超";
  r.home_team = "阿森纳";
  r.away_team = "切尔西";
  r.score = "2:1";
  r.play_results = play;
  r.search_text = "阿森纳 切尔西";
  return r;
}

}  // namespace

// kill_inside_a_write is expected to leave a journal beside a database holding two committed rows.
// The next read must roll that journal back rather than see half a write.
TEST(DamagedDatabase, AHotJournalIsRolledBackByTheNextRead) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  const fs::path db = dir.path() / "data" / "jcw_history.db";
  upsert_sqlite({row(1), row(2)}, db);
  ASSERT_TRUE(kill_inside_a_write(db));
  fs::path journal = db;
  journal += "-journal";

  // The readers open the file read-only unless a journal lies beside it.
  EXPECT_EQ(query_matches().size(), 2u);
  // After the first read, the journal may be gone or left at zero bytes; either way it holds no
  // pending write.
  EXPECT_TRUE(!fs::exists(journal) || fs::file_size(journal) == 0);
  EXPECT_EQ(db_status().count, 2);
  EXPECT_TRUE(get_match(2));
}

TEST(DamagedDatabase, StoredPlayTextThatIsNotSoundJsonReadsAsEmpty) {
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  // Row 1 holds brackets 100000 deep, far past any nesting a reader accepts, so its play text must
  // read as an empty object. Row 2 starts with a byte-order mark, which has to be passed over so
  // its spf result is still found.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  upsert_sqlite({row(1, R"({"spf": )" + deep + "}"), row(2, "\xEF\xBB\xBF{\"spf\": {\"result\": \"胜\"}}")},
                dir.path() / "data" / "jcw_history.db");
  EXPECT_EQ(get_match(1)->play, ojson::object());
  EXPECT_EQ(row_spf_result(*get_match(2)), "胜");
}
