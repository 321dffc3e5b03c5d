#pragma once
// The graph-building half of the fast loader. The parsing half lives in a unit
// compiled for AVX2 CPUs; it only hands over texts and plain values through
// these out-of-line calls, so no inline code of ours is ever built with
// instructions an older CPU lacks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/multigraph.h"

namespace corvane {

class GraphFileBuilder {
 public:
  explicit GraphFileBuilder(MultiDigraph& g);
  ~GraphFileBuilder();
  GraphFileBuilder(const GraphFileBuilder&) = delete;
  GraphFileBuilder& operator=(const GraphFileBuilder&) = delete;

  // Values of the object being read.
  PropValue string_value(std::string_view s);
  PropValue shared_string_value(std::string_view s);
  // A text at position `pos` of a props object: stored once for a run of
  // records that hold the same text there (a league, a day, a source).
  PropValue prop_string_value(size_t pos, std::string_view s);
  // An array or object given as JSON text (rare in this file; read with the DOM).
  bool nested_value(std::string_view json, bool shared_strings, PropValue& out);
  // Property `key` at position `pos` of the current props object.
  void prop(size_t pos, std::string_view key, const PropValue& v);
  // Labels of the current node from its array items.
  void label(const PropValue& v);
  void labels_present();

  // Ends the current node / relation; false when its id or from/to is missing.
  bool end_node(std::string_view id);
  // `type` null: the relation has none.
  bool end_edge(std::string_view from, std::string_view to, const PropValue* type);
  // Hands the relations read so far to the graph (they are kept per source
  // until it changes); the readers call it after each array of relations.
  void flush_edges();

  void set_next_id(int64_t v);
  std::optional<int64_t> next_id() const { return next_id_; }
  size_t nodes() const { return nodes_; }
  size_t edges() const { return edges_; }

 private:
  struct Scratch;
  MultiDigraph& g_;
  Scratch* s_;
  std::optional<int64_t> next_id_;
  size_t nodes_ = 0;
  size_t edges_ = 0;
};

// Reads the whole graph file text through simdjson On-Demand into `b`. False on
// anything unusual (the caller then reads the file the careful way).
bool read_graph_text_ondemand(const char* text, size_t len, size_t capacity, GraphFileBuilder& b);

// Where the two record arrays of a file laid out as the writer lays it out sit:
// offsets of their '[' and ']', and of the `"next_id"` that follows them.
struct RecordLayout {
  size_t nodes_open = 0, nodes_close = 0;
  size_t edges_open = 0, edges_close = 0;
  size_t tail = 0;
};
// Found only in non-empty arrays of the writer's layout; anything else is nullopt.
std::optional<RecordLayout> writer_layout(const char* text, size_t len);
// Cuts the array [open, close] into runs of whole records of about `target`
// bytes: each run is (offset of the '[' or ',' before it, offset of the ',' or
// ']' after it). Cuts are made only before a record's line ",\n    {", which
// cannot lie inside a string; a cut inside a nested value leaves a run that
// does not parse, so a wrong guess can only fail, never misread.
std::vector<std::pair<size_t, size_t>> record_runs(const char* text, size_t open, size_t close, size_t target);

// The same reading as read_graph_text_ondemand, a run of records at a time
// with one parser kept between runs, so its buffers stay small and hot. A run
// is text[open, close], from the '[' or ',' before its first record to the ','
// or ']' after its last; both ends are set to brackets while it is read.
// `capacity`: bytes readable from `text` (at least close + 1 + padding).
class OndemandRuns {
 public:
  OndemandRuns();
  ~OndemandRuns();
  OndemandRuns(const OndemandRuns&) = delete;
  OndemandRuns& operator=(const OndemandRuns&) = delete;
  bool nodes(char* text, size_t open, size_t close, size_t capacity, GraphFileBuilder& b);
  bool edges(char* text, size_t open, size_t close, size_t capacity, GraphFileBuilder& b);
  // What follows the relations, from `"next_id"` to the end of the file.
  bool tail(std::string_view text, GraphFileBuilder& b);

 private:
  struct Parser;
  Parser* p_;
};

// Limit of that reading: every value of every run visited, nothing kept. The
// sum of string and key bytes and of numbers read, so no step is skipped.
bool walk_graph_runs_ondemand(char* text, size_t len, size_t capacity, const RecordLayout& layout, uint64_t& sum);

// True when this CPU runs the On-Demand reader's kernel.
bool ondemand_reader_usable();
const char* ondemand_kernel_name();

}  // namespace corvane
