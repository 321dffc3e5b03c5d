// The graph file through both readers: same outcome and same graph, and a
// fully loaded graph saved and loaded again is the same text.
#include "fuzz_support.h"
#include "graph/graph_file.h"

using namespace corvane;

namespace {

// One comparable string per load result, with an absent next id written as "-", so both readers'
// outcomes can be compared and printed in a single step.
std::string outcome(const GraphFileLoad& r) {
  return std::to_string(r.parsed) + "|" + r.error + "|" + (r.next_id ? std::to_string(*r.next_id) : "-") + "|" +
         std::to_string(r.node_entries) + "|" + std::to_string(r.edge_entries);
}

}  // namespace

// The same bytes go through the automatic reader and the DOM reader. They must agree on outcome
// and graph, and a clean DOM load must survive save and reload unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = fuzz::scratch() / "graph_db_data.json";
  fuzz::put_file(path, fuzz::as_text(data, size));
  MultiDigraph fast_graph, dom_graph;
  GraphFileLoad fast = load_graph_file(path, fast_graph, GraphReader::automatic);
  GraphFileLoad dom = load_graph_file(path, dom_graph, GraphReader::dom);
  if (outcome(fast) != outcome(dom)) fuzz::fail("readers disagree: " + outcome(fast) + " vs " + outcome(dom));
  // Both graphs are written with the DOM reader's next id, so any textual difference comes from
  // the graphs alone.
  const std::string text = graph_file_text(dom_graph, dom.next_id.value_or(0), "t");
  if (const std::string fast_text = graph_file_text(fast_graph, dom.next_id.value_or(0), "t"); fast_text != text)
    fuzz::fail("readers built different graphs:\n" + fast_text + "\n---\n" + text);
  // The round trip is checked only for inputs that loaded without error.
  if (!dom.parsed || !dom.error.empty()) return 0;

  fuzz::put_file(path, text);
  MultiDigraph again;
  GraphFileLoad reload = load_graph_file(path, again, GraphReader::dom);
  if (!reload.parsed || !reload.error.empty()) fuzz::fail("saved graph does not load: " + reload.error);
  // The reloaded graph must write out byte for byte as the text it was loaded from.
  if (graph_file_text(again, reload.next_id.value_or(0), "t") != text)
    fuzz::fail("save/load round trip changed the graph");
  return 0;
}
