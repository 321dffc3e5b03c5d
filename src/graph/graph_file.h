#pragma once
// The graph_db_data.json format: {nodes: [{id, labels, props}], edges: [{from,
// to, type, props}], next_id, saved_at}. Reading goes through simdjson straight
// into the compact graph; writing produces the same text as dump_json would.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "graph/multigraph.h"

namespace corvane {

struct GraphFileLoad {
  bool parsed = false;             // the file was read and parsed; the graph was cleared
  std::string error;               // empty when every node and relation loaded
  std::optional<int64_t> next_id;  // the file's integer next_id
  size_t node_entries = 0;         // entries of "nodes" and "edges" in the file
  size_t edge_entries = 0;
  bool fast = false;  // read by the On-Demand reader
};

enum class GraphReader {
  automatic,  // simdjson On-Demand where the CPU runs its fast kernel, else the DOM
  dom,        // always the DOM (the reference reading)
};

// Loads `path` into `graph`. When the file cannot be read the graph is left as
// it was; when it is not JSON the graph ends up empty; a fault inside nodes or
// edges stops there and keeps what came before (`error` says why). Both readers
// give the same graph and the same outcome for every file.
GraphFileLoad load_graph_file(const std::filesystem::path& path, MultiDigraph& graph,
                              GraphReader reader = GraphReader::automatic);

// The whole file text (indent 2, non-ASCII unescaped, keys in format order).
std::string graph_file_text(const MultiDigraph& graph, int64_t next_id, const std::string& saved_at);

// JSON text of one value, as dump_json writes it (indent 2 from `depth`).
void append_json_value(std::string& out, const MultiDigraph& graph, const PropValue& v, int depth);

// simdjson kernel of the loader: "haswell (On-Demand)", or the DOM's run-time
// choice ("westmere", ...) where the On-Demand reader is not usable.
std::string graph_parser_kernel();

}  // namespace corvane
