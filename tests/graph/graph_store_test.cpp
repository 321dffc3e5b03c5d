/*
 * Exercises a local graph store and its JSON file: load and save round trips, bad and missing
 * files, agreement between the automatic reader and the DOM reader, edits on loaded graphs, the
 * node id counter, record writers, name queries over a club split across two team nodes, team
 * samples, quality grades, the sample generator and stored scores. Each test works in its own
 * TempDir, usually writing a file, connecting a LocalGraphStorage, querying it and closing it.
 * Calls such as save and find_matches_by_team_name go through store_detail::StoreAccess.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "graph/past_match_list.h"

#include "base/json_file.h"
#include "graph/graph_file.h"
#include "graph/graph_file_builder.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "graph/sample_graph.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The fixture directory is fixed at build time through CORVANE_FIXTURES_DIR.
const fs::path FIXTURES = fs::path(CORVANE_FIXTURES_DIR) / "graph";

// Makes a saved file comparable with a fixture. It checks that saved_at is a string of 19 or 26
// characters with 'T' at index 10, then replaces the first occurrence of that stamp in the text
// with SAVED_AT, the placeholder the expected files hold.
std::string saved_text_without_stamp(const fs::path& file) {
  std::string text = must_read_text(file);
  ojson j = ojson::parse(text);
  EXPECT_TRUE(j["saved_at"].is_string());
  std::string stamp = j["saved_at"].get<std::string>();
  EXPECT_TRUE(stamp.size() == 19 || stamp.size() == 26) << stamp;
  EXPECT_EQ(stamp[10], 'T');
  return text.replace(text.find(stamp), stamp.size(), "SAVED_AT");
}

// A discarded home_score leaves both score keys out, and null sets both to null. Any other value
// becomes the home score with an away score of 0, so a home_score of 2 gives 2-0. Every record
// gets league_code "B1".
ojson match_record(const std::string& id, const std::string& date, const std::string& home_uid,
                   const std::string& away_uid, ojson home_score) {
  ojson m = {{"match_id", id}, {"date", date}, {"home_uid", home_uid}, {"away_uid", away_uid}};
  if (!home_score.is_discarded()) {
    m["home_score"] = home_score;
    m["away_score"] = home_score.is_null() ? ojson() : ojson(0);
  }
  m["league_code"] = "B1";
  return m;
}

// Keeps the order of the query result, so tests compare ordering as well as membership.
std::vector<std::string> match_ids(const std::vector<GraphMatch>& ms) {
  std::vector<std::string> ids;
  for (const auto& m : ms) ids.push_back(m["match_id"].get<std::string>());
  return ids;
}

// ANDERLECHT and ANDERLECHT_SHORT are two team uids for one club in write_split_club_graph; BRUGGE
// is the opponent in every match there.
const char* ANDERLECHT = "0a0a0a0a0a0a";
const char* ANDERLECHT_SHORT = "0b0b0b0b0b0b";
const char* BRUGGE = "0c0c0c0c0c0c";

// A club under two team nodes: "Anderlecht" (uid a) and the lottery's "安德莱" (uid b).
// `time` is appended to every date (dates with a time of day take the query's
// general ordering path rather than its packed one).
void write_split_club_graph(const fs::path& file, bool unscored_copy_first, const std::string& time = "") {
  // Shadows the helper so every date gets time appended; the qualified ::match_record reaches the
  // namespace-scope helper, not this lambda.
  auto match_record = [&](const std::string& id, const std::string& date, const std::string& home,
                          const std::string& away, ojson home_score) {
    return ::match_record(id, date + time, home, away, std::move(home_score));
  };
  LocalGraphStorage store(ojson::object(), file);
  // Connecting to a file that does not exist yet gives an empty graph, which the saves below fill.
  store.connect();
  store.save_team({{"uid", ANDERLECHT}, {"name", "Anderlecht"}, {"name_zh", "安德莱赫特"}});
  store.save_team({{"uid", ANDERLECHT_SHORT}, {"name", "安德莱"}});
  store.save_team({{"uid", BRUGGE}, {"name", "Club Brugge"}, {"name_zh", "布鲁日"}});
  // m1 is stored under the full-name node and m2 under the short one, so only a query that finds
  // both uids sees both matches.
  store.save_match(match_record("m1", "2025-01-10", ANDERLECHT, BRUGGE, 2));
  store.save_match(match_record("m2", "2025-02-10", BRUGGE, ANDERLECHT_SHORT, 1));
  // One match stored under both nodes: a played copy and an unplayed one.
  ojson scored = match_record("m3a", "2025-03-10", ANDERLECHT, BRUGGE, 3);
  ojson unscored = match_record("m3b", "2025-03-10", ANDERLECHT_SHORT, BRUGGE, ojson());
  // The two copies differ only in id, home uid and score; swapping their save order checks that
  // the outcome does not depend on which came first.
  store.save_match(unscored_copy_first ? unscored : scored);
  store.save_match(unscored_copy_first ? scored : unscored);
  // A discarded home score stores no score keys at all, so m4 has neither a score nor a null.
  store.save_match(match_record("m4", "2025-04-10", ANDERLECHT_SHORT, BRUGGE, ojson(ojson::value_t::discarded)));
  // Closing persists the writes; the tests reopen this file in a new store and find the matches
  // there.
  store.close();
}

}  // namespace

TEST(GraphFile, RoundTripKeepsOrderTypesBareNodesAndUnknownType) {
  TempDir dir;
  fs::path file = dir.path() / "graph_db_data.json";
  // The fixture is copied so that the save below rewrites a scratch file.
  fs::copy_file(FIXTURES / "roundtrip.json", file);
  LocalGraphStorage store(ojson::object(), file);
  ASSERT_TRUE(store.connect());
  EXPECT_FALSE(store.load_incomplete());
  // A store that was only read writes nothing on close, so the save is forced in order to compare
  // its output.
  store_detail::StoreAccess::save(store);
  store.close();
  // The stamp is the only part of the saved text that changes between runs, so it is masked before
  // the byte-for-byte comparison.
  EXPECT_EQ(saved_text_without_stamp(file), must_read_text(FIXTURES / "roundtrip_saved.json"));

  // Loaded again, the saved file gives the same text: nothing drifts.
  LocalGraphStorage again(ojson::object(), file);
  again.connect();
  ojson stats = again.get_stats();
  // The fixture's UNKNOWN relation type survives the save and the reload.
  EXPECT_EQ(stats["relationships"]["UNKNOWN"], 1);
  EXPECT_EQ(stats["total_nodes"], 5);  // x9 counts twice, bare nodes not at all
  store_detail::StoreAccess::save(again);
  again.close();
  // A second save from the reloaded file must equal the same fixture, so a load and save cycle is
  // a fixed point.
  EXPECT_EQ(saved_text_without_stamp(file), must_read_text(FIXTURES / "roundtrip_saved.json"));
}

TEST(GraphFile, BadFilesConnectWithWhatLoadedAndAreNeverOverwritten) {
  struct Case {
    const char* name;
    std::string content;
    int nodes_loaded;
  };
  const std::string good_node = R"({"id": "0", "labels": ["Team"], "props": {"uid": "u1", "name": "Gent"}})";
  // Text that is not a JSON object loads no nodes, even when a complete node precedes the cut, as
  // in "truncated". Text that parses keeps every well-formed node and skips the bad entry, so
  // "relation without to" still has both nodes.
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"not json", "<html>not json</html>", 0},
      {"truncated", R"({"nodes": [)" + good_node + R"(, {"id": "1", "labels": ["Te)", 0},
      {"top level array", "[1, 2]", 0},
      {"node without id", R"({"nodes": [)" + good_node + R"(, {"labels": ["Team"]}], "edges": [], "next_id": 1})", 1},
      {"relation without to",
       R"({"nodes": [)" + good_node +
           R"(, {"id": "1", "labels": ["Match"]}], "edges": [{"from": "0", "to": "1", "type": "PREVIOUS_MATCH"}, {"from": "0", "type": "X"}], "next_id": 2})",
       2},
      {"relation without from",
       R"({"nodes": [)" + good_node + R"(], "edges": [{"to": "0", "type": "X"}], "next_id": 1})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path file = dir.path() / "graph_db_data.json";
    std::ofstream(file, std::ios::binary) << c.content;
    LocalGraphStorage store(ojson::object(), file);
    // Connecting succeeds even on a bad file; load_incomplete is what tells the caller the graph
    // is partial.
    EXPECT_TRUE(store.connect());
    EXPECT_TRUE(store_detail::StoreAccess::is_connected(store));
    EXPECT_TRUE(store.load_incomplete());
    EXPECT_EQ(store.get_stats()["total_nodes"], c.nodes_loaded);
    store.save_team({{"uid", "new"}, {"name", "Someone"}});  // a write does not make it save
    // After a partial load, close must leave the file untouched even though save_team changed the
    // graph.
    store.close();
    EXPECT_FALSE(store_detail::StoreAccess::is_connected(store));
    EXPECT_EQ(must_read_text(file), c.content);
    // Exactly one directory entry remains, so the store leaves no temporary or backup file beside
    // the original.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

// The fast reader hands anything unusual to the DOM reader; either way both
// must give the same graph, counts, next_id and error for every file.
namespace {

// Loads `text` with the automatic reader and with the DOM reader and checks
// that both tell the same outcome and build the same graph; returns both
// outcomes (automatic first).
std::pair<GraphFileLoad, GraphFileLoad> load_with_both_readers(const fs::path& file, const std::string& text) {
  // Binary mode writes the bytes unchanged, so the byte-order mark and the exact sizes in the
  // cases reach the readers as given.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  MultiDigraph fast, careful;
  // The automatic reader may take the fast path; the second load forces the DOM reader on the same
  // file, and each reader fills its own graph.
  GraphFileLoad a = load_graph_file(file, fast);
  GraphFileLoad b = load_graph_file(file, careful, GraphReader::dom);
  EXPECT_EQ(a.parsed, b.parsed);
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.next_id, b.next_id);
  EXPECT_EQ(a.node_entries, b.node_entries);
  EXPECT_EQ(a.edge_entries, b.edge_entries);
  // Both graphs are written with next_id 0 and an empty stamp, so the texts differ only if the
  // graphs do; next_id itself is compared above.
  EXPECT_EQ(graph_file_text(fast, 0, ""), graph_file_text(careful, 0, ""));
  return {a, b};
}

}  // namespace

TEST(GraphFile, FastAndCarefulReadersAgree) {
  const std::string node = R"({"id": "0", "labels": ["Team"], "props": {"uid": "u1", "name": "Gent"}})";
  struct Case {
    const char* name;
    std::string text;
    bool fast = false;  // expected to pass the fast reader on an AVX2 machine
  };
  // Only the first three cases set fast to true. Every later case relies on the default of false,
  // so the fast reader must hand it to the DOM reader.
  const std::vector<Case> cases = {
      {"sample graph", generate_sample_graph({300, 7}), true},
      {"numeric ids and a huge next_id",
       R"({"nodes": [{"id": 5, "labels": ["Team"], "props": {}}, {"id": "a", "labels": []}],
           "edges": [{"from": 5, "to": "a", "type": "T", "props": {"w": 1.5}}, {"from": 5, "to": 7}],
           "next_id": 18446744073709551615, "saved_at": "x"})",
       true},
      {"nested values, escapes, repeated keys, odd types",
       R"({"nodes": [{"props": {"b": [1, {"c": null}], "k\u00e9": "\u961f\t\"", "b": true, "n": -0.0,
                                "u": 18446744073709551615, "i": -9223372036854775808},
                      "labels": ["Match", "Odds"], "id": "m"},
                     {"id": "m2", "labels": ["Match", "Odds"], "props": {"labels": "mine"}},
                     {"id": "bare"}],
           "edges": [{"type": 7, "to": "m2", "from": "m", "props": {"o": {"p": [[]]}}},
                     {"from": "m", "to": "m2", "type": null}, {"from": "m2", "to": "m", "type": ["x"]}]})",
       true},
      // Found by fuzzing: simdjson's On-Demand number reads a float of more
      // than 19 significant digits as 0; such a file goes to the DOM reader.
      {"float with a 22-digit mantissa",
       R"({"nodes": [{"id": "0", "labels": [], "props": {"w": 1.777777777777777777777e3, "z": 0.0000001234567}}],
           "edges": []})"},
      {"relations before nodes",
       R"({"edges": [{"from": "1", "to": "0", "type": "X"}], "nodes": [{"id": "0", "labels": ["Team"]}, {"id": "1"}]})"},
      {"unknown field", R"({"nodes": [{"id": "0", "labels": ["Team"], "extra": {"a": 1}}], "edges": []})"},
      {"broken value inside an unknown field", R"({"nodes": [{"id": "0", "extra": [1 2]}], "edges": []})"},
      {"trailing text", R"({"nodes": [], "edges": []} {})"},
      {"node without id", R"({"nodes": [)" + node + R"(, {"labels": ["Team"]}], "edges": []})"},
      {"relation without to", R"({"nodes": [)" + node + R"(], "edges": [{"from": "0", "type": "X"}]})"},
      {"labels not an array", R"({"nodes": [{"id": "0", "labels": "Team"}]})"},
      {"nodes not an array", R"({"nodes": {"id": "0"}})"},
      {"truncated", R"({"nodes": [)" + node + R"(, {"id": "1", "labels": ["Te)"},
      {"not json", "<html>"},
      {"empty", ""},
      {"top level array", "[]"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [a, b] = load_with_both_readers(dir.path() / "g.json", c.text);
    // The DOM reader never reports the fast path.
    EXPECT_FALSE(b.fast);
    // Whether the fast path was taken is checked only where the On-Demand reader can run;
    // elsewhere only the agreement of the two readers is tested.
    if (ondemand_reader_usable()) {
      EXPECT_EQ(a.fast, c.fast);
    }
  }
  MultiDigraph g;
  // Case 1 is loaded on its own to check actual values, since the two readers could agree and both
  // be wrong.
  std::ofstream(dir.path() / "g.json", std::ios::trunc) << cases[1].text;
  GraphFileLoad ok = load_graph_file(dir.path() / "g.json", g);
  EXPECT_TRUE(ok.parsed && ok.error.empty());
  // A next_id of 18446744073709551615 does not fit a signed 64-bit value and comes back as
  // INT64_MAX.
  EXPECT_EQ(ok.next_id, INT64_MAX);
  // The numeric node id 5 is written back as the string "5".
  EXPECT_NE(graph_file_text(g, 0, "").find("\"id\": \"5\""), std::string::npos);
}

// A loaded graph leaves its in-lists to be built when first needed and lets
// relations without props share one read-only map; edits after the load must
// still act as on a graph built relation by relation, whatever the file's order.
TEST(GraphFile, LoadedGraphsEditLikeBuiltOnes) {
  // The relations are not grouped by source, a->b repeats with and without props, and c has a self
  // loop.
  const std::string shuffled = R"({"nodes": [{"id": "a"}, {"id": "b"}, {"id": "c"}], "edges": [
      {"from": "a", "to": "b", "type": "T"}, {"from": "a", "to": "c", "type": "T"},
      {"from": "b", "to": "a", "type": "T"}, {"from": "a", "to": "b", "type": "T", "props": {"w": 2}},
      {"from": "a", "to": "c", "type": "T"}, {"from": "c", "to": "c", "type": "U"},
      {"from": "b", "to": "c", "type": "T"}]})";
  // Builds the same graph relation by relation in the same order. Each node gets an empty labels
  // array, matching what a node without labels loads as, and a w of 0 means no props.
  auto build = [](MultiDigraph& g) {
    PropValue no_labels;
    no_labels.kind = PropKind::Array;
    for (const char* id : {"a", "b", "c"}) g.set_node_attr(g.add_node(id), MultiDigraph::KEY_LABELS, no_labels);
    for (const auto& [from, to, type, w] :
         std::vector<std::tuple<const char*, const char*, const char*, int>>{{"a", "b", "T", 0},
                                                                             {"a", "c", "T", 0},
                                                                             {"b", "a", "T", 0},
                                                                             {"a", "b", "T", 2},
                                                                             {"a", "c", "T", 0},
                                                                             {"c", "c", "U", 0},
                                                                             {"b", "c", "T", 0}}) {
      AttrMap attrs;
      g.set_attr(attrs, MultiDigraph::KEY_TYPE, g.make_shared_string(type));
      if (w) {
        PropValue v;
        v.kind = PropKind::Int;
        v.i = w;
        g.set_attr(attrs, g.intern_key("w"), v);
      }
      g.add_edge(*g.find_node(from), *g.find_node(to), attrs);
    }
  };
  // Keys count from 0 for each ordered pair in insertion order: a->b has keys 0 and 1, a->c has 0
  // and 1, and c->c has 0. So a->b key 2 exists only after the add below.
  auto edit = [](MultiDigraph& g) {
    const NodeIndex a = *g.find_node("a"), b = *g.find_node("b"), c = *g.find_node("c");
    ASSERT_TRUE(g.find_edge(a, b, 1) && g.find_edge(a, c, 1) && g.find_edge(c, c, 0));
    EXPECT_FALSE(g.find_edge(a, b, 2));
    PropValue one;
    one.kind = PropKind::Int;
    one.i = 1;
    // a->c key 0 carries no props in the file. Setting w here must change only this relation,
    // which the comparison with the built graph checks.
    g.set_attr(g.edge(*g.find_edge(a, c, 0)).attrs, g.intern_key("w"), one);
    g.erase_attr(g.edge(*g.find_edge(b, a, 0)).attrs, MultiDigraph::KEY_TYPE);
    g.set_attr(g.edge(*g.find_edge(a, c, 1)).attrs, MultiDigraph::KEY_TYPE, g.make_shared_string("V"));
    AttrMap attrs;
    g.set_attr(attrs, MultiDigraph::KEY_TYPE, g.make_shared_string("T"));
    EXPECT_EQ(g.edge(g.add_edge(a, b, attrs)).key, 2u);
    g.add_edge(c, a, attrs);
    // Removing b also removes every relation that touches it: a->b three times, b->a and b->c.
    g.remove_node(b);
    EXPECT_EQ(g.edge_count(), 4u);  // a->c twice, c->c, c->a
    // The newly added c->a is key 0 of its pair and carries the type that was set before it was
    // added.
    EXPECT_EQ(g.edge_type(*g.find_edge(c, a, 0)), "T");
  };
  MultiDigraph reference;
  build(reference);
  // Written before the edit, this text is in the writer's own layout and serves as the second
  // input file.
  const std::string writer_layout = graph_file_text(reference, 0, "");
  edit(reference);
  const std::string expected = graph_file_text(reference, 0, "");
  // Guards that the edit reached the expected text, so the comparisons below test something.
  EXPECT_NE(expected.find("\"w\": 1"), std::string::npos);

  TempDir dir;
  // Two input layouts times two readers gives four loads, each edited and compared with the edited
  // reference.
  for (const std::string& text : {shuffled, writer_layout}) {
    for (GraphReader reader : {GraphReader::automatic, GraphReader::dom}) {
      SCOPED_TRACE(text.substr(0, 20));
      std::ofstream(dir.path() / "g.json", std::ios::binary | std::ios::trunc) << text;
      MultiDigraph g;
      GraphFileLoad load = load_graph_file(dir.path() / "g.json", g, reader);
      ASSERT_TRUE(load.parsed && load.error.empty()) << load.error;
      edit(g);
      EXPECT_EQ(graph_file_text(g, 0, ""), expected);
    }
  }
}

// A file in the writer's layout is read as a stream of record runs; a large
// one spans several buffers and runs. Whatever the stream meets, the outcome
// and the graph are the careful reader's, and a clean load saves the same bytes.
TEST(GraphFile, StreamedRecordRunsReadLikeTheCarefulReader) {
  const std::string big = generate_sample_graph({6000, 5});
  ASSERT_GT(big.size(), size_t(5) << 20);  // more than the stream's first buffer
  // The upper bound keeps the padding in "exactly two blocks" positive: 2 × ((4 << 20) − 4096) is
  // 8,380,416 bytes, which is 8 MB less 8192.
  ASSERT_LT(big.size(), (size_t(8) << 20) - 8192);
  // Finds an insertion point deep in the nodes, so a change lands after many earlier runs have
  // already been read.
  auto late = [&](const std::string& what) {
    size_t at = big.find(what, size_t(2) << 20);  // past the first runs, still among the nodes
    EXPECT_NE(at, std::string::npos) << what;
    return at;
  };
  auto insert = [](std::string text, size_t at, const std::string& what) { return text.insert(at, what); };
  const std::string props = "\"props\": {\n";
  // late_props points just past a props opening line, so inserted text becomes the first property
  // of that node.
  const size_t late_props = late(props) + props.size();
  // "date": " is nine characters long. The broken case inserts at +8, just before the value's
  // opening quote, which gives "date": x"….
  const size_t late_date = late("\"date\": \"");
  // Every node record holds lines like a record's start at another depth.
  std::string nested_everywhere;
  size_t from = 0;
  const size_t nodes_end = big.find("\"edges\"");
  // Copies big up to and including each props opening line before "edges" and follows each one
  // with a three-line array whose lines look like record starts and ends at another depth. npos
  // compares greater than nodes_end, which ends the loop.
  for (size_t at; (at = big.find(props, from)) < nodes_end; from = at + props.size())
    nested_everywhere.append(big, from, at + props.size() - from)
        .append("        \"n\": [\n    {\"a\": 1},\n    {\"b\": 2}\n  ],\n");
  // Appends the rest, from after the last props line through the relations.
  nested_everywhere.append(big, from);
  std::string last_edge_without_from = big;
  // Replaces the six characters "from" (with their quotes) in the last relation by "frm", so only
  // the final record lacks a from.
  last_edge_without_from.replace(big.rfind("\"from\": "), 6, "\"frm\"");
  const std::string small = generate_sample_graph({300, 7});
  // Position just past the first props opening line of the small sample.
  const size_t small_props = small.find(props) + props.size();
  struct Case {
    const char* name;
    std::string text;
    std::optional<bool> fast;  // expected to pass the fast reader on an AVX2 machine (nullopt: either)
  };
  // The byte-order mark must not push the load off the fast path. The blob of 9 << 20 letters
  // makes one node larger than the whole sample. The array-end case plants lines that look like
  // the end of the nodes and the start of the relations inside a value.
  const std::vector<Case> cases = {
      {"large sample", big, true},
      {"byte-order mark", "\xEF\xBB\xBF" + big, true},
      {"a record bigger than the buffer",
       insert(big, late_props, "        \"blob\": \"" + std::string(9 << 20, 'x') + "\",\n"), true},
      {"broken JSON late in the file", insert(big, late_date + 8, "x"), false},
      {"last relation without from", last_edge_without_from, false},
      {"long float late in the file", insert(big, late_props, "        \"w\": 1.777777777777777777777e3,\n"), false},
      // Lines that look like record or array ends inside a value: a cut there
      // leaves a run that does not parse, and the careful reader takes over.
      {"record-like lines inside values", nested_everywhere, std::nullopt},
      {"array end inside a value",
       insert(small, small_props, "        \"k\": [\n  ],\n  \"edges\": [\n    {\"a\": 1}],\n"), false},
      {"unknown field after the relations", insert(small, small.rfind("\n}"), ",\n  \"extra\": 1"), false},
      {"text after the end", small + " {}", false},
      {"cut short in the relations", small.substr(0, small.size() - 400), false},
      // Larger than a block, the file is read ahead on a second thread, 4 MB
      // less a page at a time; a file of exactly two blocks ends on an empty read.
      {"large sample cut short in the relations", big.substr(0, big.size() - 400), false},
      {"exactly two blocks", big + std::string(2 * ((size_t(4) << 20) - 4096) - big.size(), ' '), true},
      {"two blocks and a byte", big + std::string(2 * ((size_t(4) << 20) - 4096) + 1 - big.size(), ' '), true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [a, b] = load_with_both_readers(dir.path() / "g.json", c.text);
    // In the condition, c.fast tests whether the optional holds a value, not the value itself, so
    // nullopt cases check only that the readers agree.
    if (ondemand_reader_usable() && c.fast) {
      EXPECT_EQ(a.fast, *c.fast);
    }
  }
  // Load and save give the writer's bytes back: the large sample and the
  // writer's fixture.
  for (const fs::path& path : {fs::path(), FIXTURES / "roundtrip_saved.json"}) {
    SCOPED_TRACE(path.string());
    const std::string text = path.empty() ? big : must_read_text(path);
    fs::path file = dir.path() / "g.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    MultiDigraph g;
    GraphFileLoad r = load_graph_file(file, g);
    ASSERT_TRUE(r.parsed && r.error.empty()) << r.error;
    if (ondemand_reader_usable()) {
      EXPECT_TRUE(r.fast);
    }
    // The stamp is read from the text itself: 13 is the length of "saved_at": " and the value runs
    // to the next quote. Passing it and the loaded next_id back lets the writer's output be
    // compared byte for byte.
    const size_t stamp = text.rfind("\"saved_at\": \"") + 13;
    const std::string saved_at = text.substr(stamp, text.find('"', stamp) - stamp);
    EXPECT_EQ(graph_file_text(g, r.next_id.value_or(0), saved_at), text);
  }
}

TEST(GraphFile, MissingFileGivesEmptyGraphThatOnlyAWriteCreates) {
  TempDir dir;
  fs::path file = dir.path() / "graph_db_data.json";
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  EXPECT_FALSE(store.load_incomplete());
  // An empty store reports empty maps and zero totals.
  EXPECT_EQ(store.get_stats().dump(), R"({"nodes":{},"total_nodes":0,"relationships":{},"total_relationships":0})");
  auto history = store_detail::StoreAccess::find_matches_by_team_name(store, "安德莱");
  // A name query on an empty graph finds nothing, and zero matches grade red.
  EXPECT_EQ(history->total, 0);
  EXPECT_EQ(history->data_quality.tier, "red");
  EXPECT_EQ(store_detail::StoreAccess::to_string(store), "<LocalGraphStorage MultiDigraph 节点=0 >");
  store.close();
  EXPECT_FALSE(fs::exists(file));  // a store that was only read writes nothing
  // Only an explicit save creates the file, with empty node and relation arrays and next_id 0.
  store_detail::StoreAccess::save(store);
  ojson saved = must_read_json(file);
  EXPECT_EQ(saved["nodes"], ojson::array());
  EXPECT_EQ(saved["edges"], ojson::array());
  EXPECT_EQ(saved["next_id"], 0);
}

TEST(GraphFile, InitialCopyComesFromTheResourceFolder) {
  TempDir root, res;
  fs::create_directories(res.path() / "graph_db");
  fs::copy_file(FIXTURES / "roundtrip.json", res.path() / "graph_db" / "graph_db_data.json");
  // The two variables point the store at an empty root and at a resources folder holding the
  // fixture under graph_db.
  ScopedEnv env_root("CORVANE_ROOT", root.path().string());
  ScopedEnv env_res("CORVANE_RESOURCES", res.path().string());
  LocalGraphStorage store;
  // A default-constructed store places its data file directly in the root directory.
  EXPECT_EQ(store.data_file(), fs::absolute(root.path()) / "graph_db_data.json");
  store.connect();
  // On connect, the missing data file is copied from the resources folder byte for byte.
  EXPECT_EQ(must_read_text(store.data_file()), must_read_text(FIXTURES / "roundtrip.json"));
  EXPECT_EQ(store.get_stats()["nodes"]["Match"], 1);
}

TEST(GraphStore, NextIdIsRaisedAboveTheLargestNumericId) {
  // The ids are "0", "17", "0018x" and "5". "0018x" is not a number, so the largest numeric id is
  // 17 and the counter becomes 18, whether next_id is absent, lower (3) or a string ("9").
  for (const char* next : {"", R"(, "next_id": 3)", R"(, "next_id": "9")"}) {
    SCOPED_TRACE(next);
    TempDir dir;
    fs::path file = dir.path() / "graph_db_data.json";
    std::ofstream(file) << R"({"nodes": [{"id": "0"}, {"id": "17"}, {"id": "0018x"}, {"id": "5"}], "edges": [])" << next
                        << "}";
    LocalGraphStorage store(ojson::object(), file);
    store.connect();
    EXPECT_EQ(store_detail::StoreAccess::next_node_id(store), 18);
    // The new team takes the counter value as its node id, written as a string.
    EXPECT_EQ(store.save_team({{"uid", "u"}, {"name", "Genk"}})["node_id"], "18");
  }
  // A counter that is already above the ids is kept.
  TempDir dir;
  fs::path file = dir.path() / "graph_db_data.json";
  std::ofstream(file) << R"({"nodes": [{"id": "4"}], "edges": [], "next_id": 40})";
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  // A counter of 40 already exceeds the id 4 and is kept.
  EXPECT_EQ(store_detail::StoreAccess::next_node_id(store), 40);
}

TEST(GraphStore, WritersBuildTheDocumentedGraph) {
  TempDir dir;
  LocalGraphStorage store(ojson::object(), dir.path() / "g.json");
  store.connect();
  // save_match returns the match id together with its label.
  EXPECT_EQ(store.save_match(match_record("m1", "2025-01-01", "h", "a", 1)),
            (ojson{{"match_id", "m1"}, {"label", "Match"}}));
  store.save_match(match_record("m2", "2025-01-08", "h", "a", 0));
  EXPECT_THROW(store.save_match({{"date", "2025-01-01"}}), std::runtime_error);
  // The batch skips the record with an empty match_id and reports one record saved.
  EXPECT_EQ(store_detail::StoreAccess::save_matches_batch(
                store, std::vector<ojson>{match_record("m3", "2025-01-09", "a", "h", 2), ojson{{"match_id", ""}}}),
            1);
  // Empty from and to select every PLAYED_AGAINST relation: one from h to a (m1 and m2) and one
  // from a to h (m3).
  auto played = store_detail::StoreAccess::find_relations(store, "", "", "PLAYED_AGAINST");
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(std::get<2>(played[0])["total"], 2);  // h -> a counted twice
  store_detail::StoreAccess::save_odds(store, "m1", ojson{{"play_type", "had"}, {"h", 2.1}});
  store_detail::StoreAccess::save_odds(store, "m1", ojson{{"play_type", "had"}, {"h", 2.3}});  // replaces the first
  // A different play_type adds a separate odds record.
  store_detail::StoreAccess::save_odds(store, "m1", ojson{{"play_type", "hhad"}, {"h", 1.9}});
  auto odds = store_detail::StoreAccess::get_odds_for_match(store, "m1");
  ASSERT_EQ(odds.size(), 2u);
  // The replaced "had" odds come first and carry their match_id.
  EXPECT_EQ(odds[0]["h"], 2.3);
  EXPECT_EQ(odds[0]["match_id"], "m1");
  EXPECT_THROW(store_detail::StoreAccess::save_odds(store, "nope", ojson::object()), std::runtime_error);
  ojson analysis = {{"verdict", "x"}};
  store_detail::StoreAccess::save_analysis(store, "m1", analysis);
  // save_analysis adds a timestamp to the caller's own object.
  EXPECT_TRUE(analysis.contains("timestamp"));
  auto m = store.find_match("m1");
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["league_code"], "B1");  // one League node, found again by its code
  EXPECT_EQ((*m)["home_uid"], "h");
  // The home team comes back as a nested record with its labels.
  EXPECT_EQ((*m)["home_team"]["labels"], ojson::array({"Team"}));
  // Matches between h and a come newest first, whichever side was at home.
  EXPECT_EQ(match_ids(store_detail::StoreAccess::find_matches_between_teams(store, "h", "a")),
            (std::vector<std::string>{"m3", "m2", "m1"}));
  // Nine nodes: three matches, two teams created from the match uids without any save_team, one
  // league, two odds and one analysis.
  EXPECT_EQ(store_detail::StoreAccess::to_string(store),
            "<LocalGraphStorage MultiDigraph 节点=9 Match=3, Team=2, League=1, Odds=2, Analysis=1>");
}

TEST(GraphStore, SplitClubIsFoundUnderBothNodesAndListedOnce) {
  // Three runs: the scored copy saved first, the unscored copy first, and the unscored copy first
  // with a time on every date.
  for (auto [unscored_first, time] : {std::pair{false, ""}, std::pair{true, ""}, std::pair{true, " 20:45"}}) {
    SCOPED_TRACE(unscored_first ? "unscored copy saved first" : "scored copy saved first");
    SCOPED_TRACE(time);
    TempDir dir;
    fs::path file = dir.path() / "graph_db_data.json";
    write_split_club_graph(file, unscored_first, time);
    LocalGraphStorage store(ojson::object(), file);
    store.connect();
    // The query is the full node's name_zh, and the short node's name lies inside it, so both uids
    // are found.
    auto h = store_detail::StoreAccess::find_matches_by_team_name(store, "安德莱赫特");
    EXPECT_EQ(h->canonical_name, "安德莱赫特");
    EXPECT_EQ(h->uids_found, (std::vector<std::string>{ANDERLECHT, ANDERLECHT_SHORT}));
    EXPECT_EQ(h->uid_count, 2);
    // m3a and m3b, the same match under the two nodes, count once, so five stored matches give a
    // total of 4.
    ASSERT_EQ(h->total, 4);
    EXPECT_EQ(match_ids(h->matches), (std::vector<std::string>{"m4", "m3a", "m2", "m1"}));
    EXPECT_EQ(h->matches[1]["home_score"], 3);  // the played copy wins either way
    // Four matches fall in the orange band, which DataQualityGrades pins at 3 and 4.
    EXPECT_EQ(h->data_quality.tier, "orange");
    EXPECT_EQ(to_json(*h)["data_quality"]["icon"], "🟠");
    // Asked again: the very same record; with another limit: computed afresh.
    EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, " 安德莱赫特 ").get(), h.get());
    // A different limit misses the cache and cuts the same ordering to its first two matches.
    auto two = store_detail::StoreAccess::find_matches_by_team_name(store, "安德莱赫特", 2);
    EXPECT_NE(two.get(), h.get());
    EXPECT_EQ(match_ids(two->matches), (std::vector<std::string>{"m4", "m3a"}));

    // After a write the scanning path answers, with the same result.
    store.save_team({{"uid", "0d0d0d0d0d0d"}, {"name", "Gent"}});
    auto scanned = store_detail::StoreAccess::find_matches_by_team_name(store, "安德莱赫特");
    EXPECT_NE(scanned.get(), h.get());
    EXPECT_EQ(to_json(*scanned), to_json(*h));
  }
}

// The analysis reads the name query through TeamSample: the same matches, in brief.
TEST(GraphStore, TeamSampleHoldsTheNameQueryMatches) {
  TempDir dir;
  fs::path file = dir.path() / "graph_db_data.json";
  write_text_atomic(file, generate_sample_graph({600, 5}));
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  // Compares a sample with the name query at the same limit. Its matches must be the brief form of
  // every queried match, newest must hold the first FULL_RECORDS full records, and the totals,
  // name and grade must agree.
  auto same = [&](const std::string& name, int limit) {
    SCOPED_TRACE(name);
    auto h = store_detail::StoreAccess::find_matches_by_team_name(store, name, limit);
    auto s = store.find_team_sample(name, limit);
    EXPECT_EQ(s->matches, past_matches_of(h->matches));
    size_t full = std::min(h->matches.size(), TeamSample::FULL_RECORDS);
    EXPECT_EQ(s->newest, std::vector<GraphMatch>(h->matches.begin(), h->matches.begin() + full));
    EXPECT_EQ(s->total, h->total);
    EXPECT_EQ(s->canonical_name, h->canonical_name);
    EXPECT_EQ(to_json(s->data_quality), to_json(h->data_quality));
    return s;
  };
  int compared = 0;
  for (const ojson& t : *store.get_all_teams()) {
    // Both name and name_zh of every team are compared; each query with a nonzero total adds one
    // to compared.
    for (const char* key : {"name", "name_zh"}) compared += same(json_str(t, key), 50)->total > 0;
  }
  EXPECT_GT(compared, 40);
  auto cached = store.find_team_sample("安德莱", 50);
  // The sample cache also trims the name.
  EXPECT_EQ(store.find_team_sample(" 安德莱 ", 50).get(), cached.get());
  // newest is cut to the limit.
  EXPECT_EQ(same("安德莱", 3)->newest.size(), 3u);

  // Written since the index build: a team with a number for a name, a match with
  // no away team node (its own name field stands) and a match with an empty date.
  store.save_team({{"uid", "0e0e0e0e0e0e"}, {"name", 1860}, {"name_zh", "安德莱 1860"}});
  // The away uid is empty, so there is no away team node; the sample shows the record's own
  // away_team_name and league_name instead.
  ojson odd = match_record("x1", "2026-01-01", "0e0e0e0e0e0e", "", "2");
  odd["away_team_name"] = "无名队";
  odd["league_name"] = "测试杯";
  store.save_match(odd);
  // x2 has an empty date and plays against the full Anderlecht node.
  store.save_match(match_record("x2", "", "0e0e0e0e0e0e", ANDERLECHT, 1));
  auto fresh = same("安德莱", 50);
  // After the writes, the cached sample is not reused.
  EXPECT_NE(fresh.get(), cached.get());
  auto odd_sample = same("安德莱 1860", 50);
  // The query finds at least x1 and x2 through team 0e0e0e0e0e0e; x1, the dated match, comes
  // first.
  ASSERT_GE(odd_sample->total, 2);
  EXPECT_EQ(odd_sample->matches[0].home_team_name, "1860");
  EXPECT_EQ(odd_sample->matches[0].away_team_name, "无名队");
  EXPECT_EQ(odd_sample->matches[0].league, "测试杯");
  EXPECT_EQ(odd_sample->matches[0].home_goals, 2);  // stored as the text "2"
}

TEST(GraphStore, MatchesWithoutAHomeTeamNodeStayApartByTheirOwnNames) {
  TempDir dir;
  fs::path file = dir.path() / "graph_db_data.json";
  {
    LocalGraphStorage store(ojson::object(), file);
    store.connect();
    store.save_team({{"uid", BRUGGE}, {"name", "Club Brugge"}, {"name_zh", "布鲁日"}});
    // The two matches share date, opponent and an empty home uid; only home_team_name tells them
    // apart.
    for (auto [id, home] : {std::pair{"h1", "Gent"}, std::pair{"h2", "Genk"}}) {
      ojson m = match_record(id, "2025-05-01", "", BRUGGE, 1);
      m["home_team_name"] = home;
      store.save_match(m);
    }
    store.close();
  }
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  auto h = store_detail::StoreAccess::find_matches_by_team_name(store, "Club Brugge");
  // Neither match is merged into the other.
  EXPECT_EQ(match_ids(h->matches), (std::vector<std::string>{"h1", "h2"}));
  EXPECT_EQ(h->matches[1]["home_team_name"], "Genk");
  // The team sample counts both matches as well.
  EXPECT_EQ(store.find_team_sample("Club Brugge")->total, 2);
}

TEST(GraphStore, IndexedNameQueryMatchesContainedKeysFromFourCharacters) {
  TempDir dir;
  fs::path file = dir.path() / "g.json";
  {
    LocalGraphStorage store(ojson::object(), file);
    store.connect();
    // Name keys compare in lower case, as "Hearts" matching "hearts of gold" below shows.
    store.save_team({{"uid", "u1"}, {"name", "Hearts of Gold"}});
    store.save_team({{"uid", "u2"}, {"name", "Hea"}});
    store.save_team({{"uid", "u3"}, {"name", "Gent"}, {"name_zh", "根特"}});
    store.close();
  }
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  // "Hearts" (a variant of 哈茨) is inside the key "hearts of gold"; "hea" is inside "hearts".
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "Hearts")->uids_found,
            (std::vector<std::string>{"u1", "u2"}));
  // Three characters: exact keys only.
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "Gen")->uids_found, std::vector<std::string>{});
  // A two-character name still matches its exact key.
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "根特")->uids_found,
            std::vector<std::string>{"u3"});
}

TEST(GraphStore, QueriesAfterRemovalNeverReturnGoneMatches) {
  TempDir dir;
  fs::path file = dir.path() / "graph_db_data.json";
  write_split_club_graph(file, false);
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "Anderlecht")->total, 4);
  // delete_match reports whether a match was removed: true once, then false for the now absent id.
  EXPECT_TRUE(store.delete_match("m4"));
  EXPECT_FALSE(store.delete_match("m4"));
  // Looked up by uid, the short node lists its own copy m3b, not m3a.
  EXPECT_EQ(match_ids(store.find_matches_by_team(ANDERLECHT_SHORT)), (std::vector<std::string>{"m3b", "m2"}));
  EXPECT_EQ(match_ids(store_detail::StoreAccess::find_matches_by_team_name(store, "Anderlecht")->matches),
            (std::vector<std::string>{"m3a", "m2", "m1"}));
  // Only m1 (2025-01-10) is dated before 2025-02-01; m2 (2025-02-10) stays, so one match is
  // removed.
  EXPECT_EQ(store_detail::StoreAccess::clean_old_matches(store, "2025-02-01"), 1);
  EXPECT_EQ(match_ids(store.find_matches_by_team(ANDERLECHT)), (std::vector<std::string>{"m3a"}));
  // A new match after the index build is seen at once.
  store.save_match(match_record("m5", "2025-05-10", ANDERLECHT, BRUGGE, 1));
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "安德莱")->matches.front()["match_id"], "m5");
  // Deleting and cleaning matches leaves all three teams in place.
  EXPECT_EQ(store.get_all_teams()->size(), 3u);
  // The date lookup finds the new match as well.
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_date(store, "2025-05-10").size(), 1u);
}

TEST(GraphStore, DataQualityGrades) {
  // The table pins the band edges: 15 is green, 14 down to 5 yellow, 4 and 3 orange, and 2 down to
  // 0 red.
  for (auto [count, tier] : std::vector<std::pair<int, const char*>>{
           {15, "green"}, {14, "yellow"}, {5, "yellow"}, {4, "orange"}, {3, "orange"}, {2, "red"}, {0, "red"}}) {
    DataQuality q = make_quality(count);
    EXPECT_EQ(q.tier, tier) << count;
    EXPECT_EQ(q.match_count, count);
  }
  // The JSON form carries the tier, the count, a rating, a warning and an icon, in that key order.
  EXPECT_EQ(
      to_json(make_quality(3)).dump(),
      R"({"tier":"orange","match_count":3,"rating":"不足","warning":"数据量不足，泊松模型不可靠，仅作统计参考","icon":"🟠"})");
}

TEST(SampleGraph, DeterministicRealisticAndLoadable) {
  std::string a = generate_sample_graph({3000, 11});
  // The same arguments give the same text, while changing the second argument changes it.
  EXPECT_EQ(a, generate_sample_graph({3000, 11}));
  EXPECT_NE(a, generate_sample_graph({3000, 12}));
  TempDir dir;
  fs::path file = dir.path() / "graph_db_data.json";
  write_text_atomic(file, a);
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  // The generated file loads without loss.
  EXPECT_FALSE(store.load_incomplete());
  ojson stats = store.get_stats();
  EXPECT_GE(stats["nodes"]["Match"].get<int>(), 3000);
  // There is one HOME_TEAM relation per match.
  EXPECT_EQ(stats["relationships"]["HOME_TEAM"], stats["nodes"]["Match"]);
  int unplayed = 0;
  // value with a null default treats an absent score the same as a null one.
  for (const auto& m : store_detail::StoreAccess::find_matches_by_date(store, "2025-11-28"))
    unplayed += m.value("home_score", ojson()).is_null();
  EXPECT_GE(unplayed, 3);
  EXPECT_NE(a.find(R"("home_score": ")"), std::string::npos);  // some scores are digit texts
  auto h = store_detail::StoreAccess::find_matches_by_team_name(store, "安德莱");
  // The short name finds two team nodes in the sample as well, as in the split-club graph.
  EXPECT_EQ(h->uid_count, 2);
  EXPECT_EQ(h->data_quality.tier, "green");
  std::string league_name =
      store_detail::StoreAccess::find_matches_by_team_name(store, "Anderlecht")->matches[0]["competition_name"];
  EXPECT_EQ(league_name, "比利时甲级联赛");
  store_detail::StoreAccess::save(store);
  store.close();
  // Saving the loaded sample gives its bytes back (apart from the stamp).
  std::string saved = must_read_text(file);
  // Everything before the saved_at key must match byte for byte; the stamp and what follows it are
  // not compared.
  EXPECT_EQ(saved.substr(0, saved.rfind("\"saved_at\"")), a.substr(0, a.rfind("\"saved_at\"")));
}

// The analysis day cuts a club's sample: only matches dated before it, also
// under a date with a time, count; an undated match cannot be placed and is
// left out, and the limit applies to what remains.
TEST(GraphStore, TeamSampleBeforeADay) {
  TempDir dir;
  fs::path file = dir.path() / "g.json";
  {
    LocalGraphStorage store(ojson::object(), file);
    store.connect();
    store.save_team({{"uid", BRUGGE}, {"name", "Club Brugge"}, {"name_zh", "布鲁日"}});
    // Every match has BRUGGE at home, no away uid and a score of 1-0; only the dates differ.
    for (auto [id, date] : {std::pair{"d1", "2025-04-01"}, std::pair{"d2", "2025-04-20 19:30"},
                            std::pair{"d3", "2025-05-01"}, std::pair{"d4", "2025-06-01"}, std::pair{"d5", ""}})
      store.save_match(match_record(id, date, BRUGGE, "", 1));
    store.close();
  }
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  auto ids = [&](int limit, const std::string& day) {
    std::vector<std::string> out;
    for (const auto& m : store.find_team_sample("Club Brugge", limit, "", day)->newest)
      out.push_back(json_str(m, "match_id"));
    return out;
  };
  // Without a day, d5, with its empty date, sorts after all dated matches.
  EXPECT_EQ(ids(50, ""), (std::vector<std::string>{"d4", "d3", "d2", "d1", "d5"}));
  // Only dates before the day count: d3, on 2025-05-01, is out, while d2, with a time of day, is
  // in.
  EXPECT_EQ(ids(50, "2025-05-01"), (std::vector<std::string>{"d2", "d1"}));
  // Three matches precede 2025-06-01, and the limit of 1 keeps the newest, d3.
  EXPECT_EQ(ids(1, "2025-06-01"), (std::vector<std::string>{"d3"}));
  // Nothing is dated before 2025-04-01, since d1 falls on that day.
  EXPECT_EQ(ids(50, "2025-04-01"), std::vector<std::string>{});
  // total counts the matches before the day (d1, d2 and d3) and still leaves d5 out.
  EXPECT_EQ(store.find_team_sample("Club Brugge", 50, "", "2025-05-02")->total, 3);
}

// A stored score becomes goals once, as the analysis reads them: numbers cut
// toward zero, texts of whole numbers, null or absent as no score, anything
// else a fault that names the value (its side then holds 0).
TEST(PastMatchRecord, StoredScoresReadOnce) {
  struct Case {
    ojson home, away;
    std::optional<int> home_goals, away_goals;
    const char* fault;  // "" when both read
    const char* shown;
  };
  // 1.9 reads as 1 and -0.0 as 0, and null gives no goals and shows as "?". The text "1.5" is not
  // a whole number. true and an empty array both fail, and the message names the home value. 1e12
  // fails although it is whole.
  const Case cases[] = {
      {2, "1", 2, 1, "", "2-1"},
      {1.9, -0.0, 1, 0, "", "1-0"},
      {nullptr, 3, std::nullopt, 3, "", "?-3"},
      {"1.5", 1, 0, 1, "比分无法读取: \"1.5\"", "0-1"},
      {true, ojson::array(), 0, 0, "比分无法读取: true", "0-0"},
      {1e12, 0, 0, 0, "比分无法读取: 1000000000000.0", "0-0"},
  };
  for (const auto& c : cases) {
    ojson record = {{"date", "2026-01-02"}, {"home_team_name", "A"}, {"away_team_name", "B"},
                    {"league_name", "L"},   {"home_score", c.home},  {"away_score", c.away}};
    PastMatch m = past_match_of(record);
    EXPECT_EQ(m.home_goals, c.home_goals) << record.dump();
    EXPECT_EQ(m.away_goals, c.away_goals) << record.dump();
    EXPECT_EQ(m.score_fault, c.fault) << record.dump();
    EXPECT_EQ(m.score_text(), c.shown) << record.dump();
    // scored() needs goals on both sides. A side that cannot be read holds 0, so such a match
    // still counts as scored and only check_score() throws.
    EXPECT_EQ(m.scored(), c.home_goals && c.away_goals) << record.dump();
    if (*c.fault)
      EXPECT_THROW(m.check_score(), std::runtime_error);
    else
      EXPECT_NO_THROW(m.check_score());
  }
  // Without score keys, neither side has goals.
  PastMatch unplayed = past_match_of(ojson{{"date", "2026-01-02"}, {"competition_name", "Cup"}, {"league_name", "L"}});
  EXPECT_FALSE(unplayed.scored());
  EXPECT_EQ(unplayed.league, "Cup");  // the competition before the league
}
