// Writers of the graph file: one at a time through the lock beside the file,
// a save only after a write, and the writers' lookups by property.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "graph/graph_write_lock.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

ojson match_record(const std::string& id, const std::string& home_uid, const std::string& away_uid) {
  return {{"match_id", id},  {"date", "2025-03-01"}, {"home_uid", home_uid}, {"away_uid", away_uid},
          {"home_score", 1}, {"away_score", 0},      {"league_code", "B1"}};
}

// What a rewrite of the file would change: its bytes and its time.
struct FileState {
  std::string bytes;
  fs::file_time_type time;
  bool operator==(const FileState&) const = default;
};
FileState state_of(const fs::path& file) {
  return {read_text_file(file).value_or("<none>"), fs::last_write_time(file)};
}

void write_small_graph(const fs::path& file) {
  LocalGraphStorage store(ojson::object(), file);
  store.connect_for_writing(milliseconds(0));
  store.save_team({{"uid", "h"}, {"name", "Gent"}, {"name_zh", "根特"}});
  store.save_match(match_record("m1", "h", "a"));
  store.close();
}

}  // namespace

TEST(GraphWriters, AStoreThatOnlyReadsLeavesTheFileAsItWas) {
  TempDir dir;
  const fs::path file = dir.path() / "graph_db_data.json";
  write_small_graph(file);
  const FileState before = state_of(file);

  LocalGraphStorage reader(ojson::object(), file);
  reader.connect();
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(reader, "根特")->total, 1);
  EXPECT_TRUE(reader.find_match("m1"));
  EXPECT_FALSE(reader.find_match("m2"));
  reader.get_all_teams();
  reader.get_stats();
  EXPECT_FALSE(store_detail::StoreAccess::modified(reader));
  reader.close();
  EXPECT_TRUE(state_of(file) == before);

  // A writer that finds everything present changes nothing either.
  LocalGraphStorage writer(ojson::object(), file);
  writer.connect_for_writing(milliseconds(0));
  if (!writer.find_match("m1")) writer.save_match(match_record("m1", "h", "a"));
  writer.close();
  EXPECT_TRUE(state_of(file) == before);

  // One write, and close saves it.
  LocalGraphStorage again(ojson::object(), file);
  again.connect_for_writing(milliseconds(0));
  again.save_match(match_record("m2", "a", "h"));
  EXPECT_TRUE(store_detail::StoreAccess::modified(again));
  again.close();
  EXPECT_FALSE(store_detail::StoreAccess::modified(again));
  EXPECT_NE(read_text_file(file), before.bytes);
  LocalGraphStorage check(ojson::object(), file);
  check.connect();
  EXPECT_TRUE(check.find_match("m2"));
}

TEST(GraphWriters, ASecondWriterWaitsForTheLockThenGivesUpWithNothingChanged) {
  TempDir dir;
  const fs::path file = dir.path() / "graph_db_data.json";
  write_small_graph(file);
  const FileState before = state_of(file);
  {
    GraphWriteLock held(file, milliseconds(0));
    std::vector<std::string> lines;
    LocalGraphStorage second(ojson::object(), file);
    const auto t0 = std::chrono::steady_clock::now();
    try {
      second.connect_for_writing(milliseconds(300), [&](const std::string& line) { lines.push_back(line); });
      ADD_FAILURE() << "the lock was given twice";
    } catch (const GraphLockTimeout& e) {
      EXPECT_EQ(std::string(e.what()),
                "等了 0.3 秒，图库文件仍被另一个程序占用；本次没有改动图库，请稍后再试：" + file.string());
    }
    EXPECT_GE(std::chrono::steady_clock::now() - t0, milliseconds(300));  // it did wait
    ASSERT_EQ(lines.size(), 1u);                                          // said once, not once per try
    EXPECT_EQ(lines[0], "图库文件正由另一个程序写入，等它写完（最多等 0.3 秒）：" + file.string());
    EXPECT_FALSE(store_detail::StoreAccess::is_connected(second));
    EXPECT_FALSE(store_detail::StoreAccess::holds_write_lock(second));
    EXPECT_THROW(GraphWriteLock(file, milliseconds(0)), GraphLockTimeout);
  }
  EXPECT_TRUE(state_of(file) == before);
  EXPECT_TRUE(fs::exists(graph_lock_path(file)));  // kept: the lock lives in the kernel, not in the file

  // Released with its holder: the next writer gets it at once, and keeps it until close.
  LocalGraphStorage writer(ojson::object(), file);
  writer.connect_for_writing(milliseconds(0));
  EXPECT_TRUE(store_detail::StoreAccess::holds_write_lock(writer));
  EXPECT_THROW(GraphWriteLock(file, milliseconds(0)), GraphLockTimeout);
  writer.close();
  EXPECT_FALSE(store_detail::StoreAccess::holds_write_lock(writer));
  GraphWriteLock after(file, milliseconds(0));
}

TEST(GraphWriters, AnUnlockedSaveRefusesAFileAnotherWriterReplaced) {
  TempDir dir;
  const fs::path file = dir.path() / "graph_db_data.json";
  write_small_graph(file);
  LocalGraphStorage late(ojson::object(), file);
  late.connect();  // read before the other writer saved
  {
    LocalGraphStorage writer(ojson::object(), file);
    writer.connect_for_writing(milliseconds(0));
    writer.save_match(match_record("m2", "h", "a"));
    writer.close();
  }
  const std::string saved = must_read_text(file);
  late.save_match(match_record("m3", "h", "a"));
  try {
    late.close();
    ADD_FAILURE() << "saved over the other writer's match";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("已被其他程序改写"), std::string::npos) << e.what();
  }
  EXPECT_EQ(must_read_text(file), saved);
  EXPECT_FALSE(store_detail::StoreAccess::holds_write_lock(late));
  GraphWriteLock free_again(file, milliseconds(0));  // the failed close let go of the lock

  // An unlocked store takes the lock for its save, so it too waits for a writer.
  ScopedEnv wait("CORVANE_GRAPH_LOCK_WAIT", "0.1");
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  store.save_match(match_record("m4", "a", "h"));
  EXPECT_THROW(store.close(), GraphLockTimeout);
  EXPECT_EQ(must_read_text(file), saved);
}

TEST(GraphWriters, LockWaitComesFromTheEnvironment) {
  struct Case {
    const char* value;
    long long ms;
  };
  for (const Case& c : std::vector<Case>{
           {"", 60000}, {"5", 5000}, {"0.25", 250}, {"0", 0}, {"-1", 60000}, {"abc", 60000}, {"1e9", 60000}}) {
    SCOPED_TRACE(c.value);
    ScopedEnv env("CORVANE_GRAPH_LOCK_WAIT", c.value);
    EXPECT_EQ(graph_lock_wait().count(), c.ms);
  }
}

// The writers find nodes through property indexes; what they find must be
// what a walk of the graph in node order finds, also after edits that move a
// node's key, duplicate keys, removals and keys that are not text.
TEST(GraphWriters, LookupsByPropertyAnswerLikeAWalkOfTheGraph) {
  TempDir dir;
  const fs::path file = dir.path() / "g.json";
  std::ofstream(file) << R"({"nodes": [
    {"id": "1", "labels": ["Match"], "props": {"match_id": "x", "n": 1}},
    {"id": "2", "labels": ["Match"], "props": {"match_id": "x", "n": 2}},
    {"id": "3", "labels": ["Match"], "props": {"match_id": 7}},
    {"id": "4", "labels": ["Team"], "props": {"uid": "h"}},
    {"id": "5", "labels": ["Team"], "props": {"uid": "a"}},
    {"id": "6", "labels": ["Odds"], "props": {"match_id": "y"}}],
   "edges": [{"from": "4", "to": "5", "type": "PLAYED_AGAINST", "props": {"total": 5}}], "next_id": 7})";
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  auto node_of = [&](const std::string& id) {
    auto m = store.find_match(id);
    return m ? (*m)["node_id"].get<std::string>() : std::string("-");
  };
  EXPECT_EQ(node_of("x"), "1");  // the first of two in node order
  EXPECT_EQ(node_of("y"), "-");  // another label
  EXPECT_TRUE(store.delete_match("x"));
  EXPECT_EQ(node_of("x"), "2");
  EXPECT_TRUE(store.delete_match("x"));
  EXPECT_EQ(node_of("x"), "-");

  // A number as key is compared as a number, not as text.
  EXPECT_EQ(store_detail::StoreAccess::merge_node_id(store, "Match", "match_id", 7, ojson{{"seen", true}}), "3");
  EXPECT_NE(store_detail::StoreAccess::merge_node_id(store, "Match", "match_id", "7", ojson{{"match_id", "7"}}), "3");

  // A node whose key is written over is found under the new key only.
  EXPECT_EQ(store_detail::StoreAccess::merge_node_id(store, "Team", "uid", "a", ojson{{"uid", "b"}}), "5");
  EXPECT_EQ(store_detail::StoreAccess::merge_node_id(store, "Team", "uid", "b", ojson::object()), "5");
  const std::string fresh = store_detail::StoreAccess::merge_node_id(store, "Team", "uid", "a", ojson{{"uid", "a"}});
  EXPECT_NE(fresh, "5");
  // A later node that takes an earlier node's key stays behind it.
  const std::string later =
      store_detail::StoreAccess::make_node_id(store, std::vector<std::string>{"Team"}, ojson{{"uid", "h"}});
  EXPECT_EQ(store_detail::StoreAccess::merge_node_id(store, "Team", "uid", "h", ojson::object()), "4");
  store_detail::StoreAccess::merge_node_id(store, "Team", "uid", "h", ojson{{"uid", "z"}});
  EXPECT_EQ(store_detail::StoreAccess::merge_node_id(store, "Team", "uid", "h", ojson::object()), later);

  // The pair counter of the file goes on from its total (node 4 is now uid z, node 5 uid b).
  store.save_match(match_record("m9", "z", "b"));
  auto played = store_detail::StoreAccess::find_relations(store, "4", "5", "PLAYED_AGAINST");
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(std::get<2>(played[0])["total"], 6);

  // After a reload (a fresh graph, fresh indexes) the saved graph answers the same.
  store_detail::StoreAccess::save(store);
  LocalGraphStorage again(ojson::object(), file);
  again.connect();
  EXPECT_EQ(store_detail::StoreAccess::merge_node_id(again, "Team", "uid", "h", ojson::object()), later);
  EXPECT_EQ(store_detail::StoreAccess::merge_node_id(again, "Team", "uid", "a", ojson::object()), fresh);
  EXPECT_EQ(again.find_match("m9")->at("home_uid"), "z");
}
