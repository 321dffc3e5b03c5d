#pragma once
// Deterministic sample history graph in the graph_db_data.json format, for
// tests, benchmarks and demos. The matches and scores are made up: sample
// data, not real results.
#include <cstdint>
#include <string>

namespace corvane {

struct SampleGraphOptions {
  int matches = 1000;
  uint64_t seed = 1;
};

// Whole file text. The same options always give the same bytes (apart from
// `saved_at`, which is fixed too).
std::string generate_sample_graph(const SampleGraphOptions& options);

// 12 hex digits of the MD5 of `text` (how team UIDs are made).
std::string sample_uid(const std::string& text);

}  // namespace corvane
