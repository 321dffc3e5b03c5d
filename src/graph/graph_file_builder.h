#pragma once
// The graph-building half of the fast loader. The parsing half lives in a unit
// compiled for AVX2 CPUs; it only hands over texts and plain values through
// these out-of-line calls, so no inline code of ours is ever built with
// instructions an older CPU lacks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

// True when this CPU runs the On-Demand reader's kernel.
bool ondemand_reader_usable();
const char* ondemand_kernel_name();

}  // namespace corvane
