// Files as editors and accidents leave them: a UTF-8 byte-order mark in front
// of a sound file is read; nesting too deep for any real file is refused.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "graph/graph_file.h"
#include "graph/graph_file_builder.h"
#include "graph/sample_graph.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

TEST(GraphFile, BothReadersSkipAByteOrderMark) {
  TempDir dir;
  const std::string text = generate_sample_graph({60, 3});
  write_bytes(dir.path() / "plain.json", text);
  write_bytes(dir.path() / "bom.json", BOM + text);
  MultiDigraph plain, fast, careful;
  GraphFileLoad p = load_graph_file(dir.path() / "plain.json", plain, GraphReader::dom);
  GraphFileLoad a = load_graph_file(dir.path() / "bom.json", fast);
  GraphFileLoad b = load_graph_file(dir.path() / "bom.json", careful, GraphReader::dom);
  ASSERT_TRUE(p.parsed);
  for (const GraphFileLoad* r : {&a, &b}) {
    EXPECT_TRUE(r->parsed && r->error.empty()) << r->error;
    EXPECT_EQ(r->node_entries, p.node_entries);
    EXPECT_EQ(r->edge_entries, p.edge_entries);
  }
  if (ondemand_reader_usable()) {
    EXPECT_TRUE(a.fast);
  }
  EXPECT_EQ(graph_file_text(fast, 0, ""), graph_file_text(plain, 0, ""));
  EXPECT_EQ(graph_file_text(careful, 0, ""), graph_file_text(plain, 0, ""));

  // Only a whole mark is skipped: a lone part of one is still not JSON, to both readers.
  write_bytes(dir.path() / "part.json", "\xEF\xBB" + text);
  MultiDigraph x, y;
  GraphFileLoad c = load_graph_file(dir.path() / "part.json", x);
  GraphFileLoad d = load_graph_file(dir.path() / "part.json", y, GraphReader::dom);
  EXPECT_FALSE(c.parsed);
  EXPECT_EQ(c.error, d.error);
}
