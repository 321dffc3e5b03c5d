// The fast reader of the graph file: simdjson On-Demand, straight into
// GraphFileBuilder; a file in the writer's layout is read a run of records at a
// time, any other in one pass. On x86-64 this unit is built for AVX2 (the build gives
// it the flags) and runs only after ondemand_reader_usable() said yes, so it
// keeps to simdjson and the builder's out-of-line calls. Anything unusual in the
// file (an unknown or repeated field, a value of an odd type, a parse error)
// returns false and the careful DOM reader reads the whole file instead, so both
// readers give the same graph.
#include <simdjson.h>

#include <charconv>

#include "graph/graph_file_builder.h"

namespace corvane {

extern const char ONDEMAND_KERNEL[];
const char ONDEMAND_KERNEL[] = SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION);

namespace {

namespace od = simdjson::ondemand;

// More than 19 significant digits: simdjson 3.0's get_number() reads such a
// float as 0 (its slow path fills a copy), so the file goes to the DOM reader.
bool long_mantissa(std::string_view token) {
  size_t digits = 0;
  bool leading = true;
  for (char c : token) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits > 19;
}

// `prop`: position of the value in its props object, for a text the record before may have had there too.
constexpr size_t NOT_A_PROP = size_t(-1);
bool read_value(od::value v, GraphFileBuilder& b, bool shared_strings, PropValue& out, size_t prop = NOT_A_PROP) {
  od::json_type type;
  if (v.type().get(type)) return false;
  switch (type) {
    case od::json_type::null: {
      bool null = false;
      if (v.is_null().get(null) || !null) return false;
      out.kind = PropKind::Null;
      out.i = 0;
      return true;
    }
    case od::json_type::boolean: {
      bool flag = false;
      if (v.get_bool().get(flag)) return false;
      out.kind = PropKind::Bool;
      out.b = flag;
      return true;
    }
    case od::json_type::number: {
      const std::string_view token = v.raw_json_token();
      od::number n;
      if (v.get_number().get(n)) return false;
      switch (n.get_number_type()) {
        case od::number_type::signed_integer:
          out.kind = PropKind::Int;
          out.i = n.get_int64();
          return true;
        case od::number_type::unsigned_integer:
          out.kind = PropKind::UInt;
          out.u = n.get_uint64();
          return true;
        case od::number_type::floating_point_number:
          if (long_mantissa(token)) return false;
          out.kind = PropKind::Double;
          out.d = n.get_double();
          return true;
      }
      return false;
    }
    case od::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) return false;
      out = shared_strings       ? b.shared_string_value(s)
            : prop != NOT_A_PROP ? b.prop_string_value(prop, s)
                                 : b.string_value(s);
      return true;
    }
    case od::json_type::array: {
      od::array a;
      std::string_view raw;
      if (v.get_array().get(a) || a.raw_json().get(raw)) return false;
      return b.nested_value(raw, shared_strings, out);
    }
    case od::json_type::object: {
      od::object o;
      std::string_view raw;
      if (v.get_object().get(o) || o.raw_json().get(raw)) return false;
      return b.nested_value(raw, shared_strings, out);
    }
  }
  return false;
}

// Node ids are text; a whole number in the file is taken as its decimal text.
bool read_id(od::value v, char (&buf)[24], std::string_view& out) {
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type == od::json_type::string) return !v.get_string().get(out);
  if (type != od::json_type::number) return false;
  od::number n;
  if (v.get_number().get(n)) return false;
  std::to_chars_result r{};
  if (n.get_number_type() == od::number_type::signed_integer)
    r = std::to_chars(buf, buf + sizeof buf, n.get_int64());
  else if (n.get_number_type() == od::number_type::unsigned_integer)
    r = std::to_chars(buf, buf + sizeof buf, n.get_uint64());
  else
    return false;
  out = std::string_view(buf, static_cast<size_t>(r.ptr - buf));
  return true;
}

bool read_props(od::value v, GraphFileBuilder& b) {
  od::object props;
  if (v.get_object().get(props)) return false;
  size_t pos = 0;
  for (auto field : props) {
    std::string_view key;
    od::value value;
    if (field.unescaped_key().get(key) || field.value().get(value)) return false;
    PropValue pv;
    if (!read_value(value, b, false, pv, pos)) return false;
    b.prop(pos++, key, pv);
  }
  return true;
}

bool read_nodes(od::array nodes, GraphFileBuilder& b) {
  char id_buf[24];
  for (auto item : nodes) {
    od::object o;
    if (item.get_object().get(o)) return false;
    std::string_view id;
    bool has_id = false, has_labels = false, has_props = false;
    for (auto field : o) {
      od::raw_json_string key;
      od::value value;
      if (field.key().get(key) || field.value().get(value)) return false;
      if (key == "id") {
        if (has_id || !read_id(value, id_buf, id)) return false;
        has_id = true;
      } else if (key == "labels") {
        od::array labels;
        if (has_labels || value.get_array().get(labels)) return false;
        has_labels = true;
        b.labels_present();
        for (auto label : labels) {
          od::value lv;
          PropValue pv;
          if (label.get(lv) || !read_value(lv, b, true, pv) || pv.kind == PropKind::Array ||
              pv.kind == PropKind::Object)
            return false;
          b.label(pv);
        }
      } else if (key == "props") {
        if (has_props || !read_props(value, b)) return false;
        has_props = true;
      } else {
        return false;
      }
    }
    if (!has_id || !b.end_node(id)) return false;
  }
  return true;
}

bool read_edges(od::array edges, GraphFileBuilder& b) {
  char from_buf[24], to_buf[24];
  for (auto item : edges) {
    od::object o;
    if (item.get_object().get(o)) return false;
    std::string_view from, to;
    PropValue type;
    bool has_from = false, has_to = false, has_type = false, has_props = false;
    for (auto field : o) {
      od::raw_json_string key;
      od::value value;
      if (field.key().get(key) || field.value().get(value)) return false;
      if (key == "from") {
        if (has_from || !read_id(value, from_buf, from)) return false;
        has_from = true;
      } else if (key == "to") {
        if (has_to || !read_id(value, to_buf, to)) return false;
        has_to = true;
      } else if (key == "type") {
        if (has_type || !read_value(value, b, true, type)) return false;
        has_type = true;
      } else if (key == "props") {
        if (has_props || !read_props(value, b)) return false;
        has_props = true;
      } else {
        return false;
      }
    }
    if (!has_from || !has_to || !b.end_edge(from, to, has_type ? &type : nullptr)) return false;
  }
  b.flush_edges();
  return true;
}

bool read_next_id(od::value value, GraphFileBuilder& b) {
  PropValue v;
  if (!read_value(value, b, false, v)) return false;
  if (v.kind == PropKind::Int)
    b.set_next_id(v.i);
  else if (v.kind == PropKind::UInt)
    b.set_next_id(v.u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v.u));
  return true;
}

// One run of records as the array "[...]" it is once its two ends are set to
// brackets; `read` gets that array.
template <class Read>
bool read_run(od::parser& parser, char* text, size_t capacity, std::pair<size_t, size_t> run, Read&& read) {
  const auto [open, close] = run;
  const char first = text[open], last = text[close];
  text[open] = '[';
  text[close] = ']';
  od::document doc;
  od::array records;
  bool ok = !parser.iterate(text + open, close - open + 1, capacity - open).get(doc) && !doc.get_array().get(records) &&
            read(records) && doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
  text[open] = first;
  text[close] = last;
  return ok;
}

// next_id or saved_at, the top object's closing fields, each at most once;
// false for a repeat, a value of the wrong type or any other key.
bool read_closing_field(od::raw_json_string key, od::value& value, bool& seen_next, bool& seen_saved,
                        GraphFileBuilder& b) {
  if (key == "next_id") {
    if (seen_next || !read_next_id(value, b)) return false;
    seen_next = true;
    return true;
  }
  if (key == "saved_at") {
    std::string_view saved;
    if (seen_saved || value.get_string().get(saved)) return false;
    seen_saved = true;
    return true;
  }
  return false;
}

// What follows the relations: next_id and saved_at, once each, and nothing else.
bool read_tail(std::string_view tail, GraphFileBuilder& b) {
  simdjson::padded_string doc_text(std::string("{").append(tail));
  od::parser parser;
  od::document doc;
  od::object top;
  if (parser.iterate(doc_text).get(doc) || doc.get_object().get(top)) return false;
  bool seen_next = false, seen_saved = false;
  for (auto field : top) {
    od::raw_json_string key;
    od::value value;
    if (field.key().get(key) || field.value().get(value)) return false;
    if (!read_closing_field(key, value, seen_next, seen_saved, b)) return false;
  }
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

constexpr size_t RUN_BYTES = 1 << 20;

bool touch(od::value v, uint64_t& sum) {
  od::json_type type;
  if (v.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object o;
      if (v.get_object().get(o)) return false;
      for (auto field : o) {
        std::string_view key;
        od::value inner;
        if (field.unescaped_key().get(key) || field.value().get(inner) || !touch(inner, sum)) return false;
        sum += key.size();
      }
      return true;
    }
    case od::json_type::array: {
      od::array a;
      if (v.get_array().get(a)) return false;
      for (auto item : a) {
        od::value inner;
        if (item.get(inner) || !touch(inner, sum)) return false;
      }
      return true;
    }
    case od::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) return false;
      sum += s.size();
      return true;
    }
    case od::json_type::number: {
      od::number n;
      if (v.get_number().get(n)) return false;
      sum += static_cast<uint64_t>(n.as_double());
      return true;
    }
    case od::json_type::boolean: {
      bool flag = false;
      if (v.get_bool().get(flag)) return false;
      sum += flag;
      return true;
    }
    case od::json_type::null: {
      bool null = false;
      return !v.is_null().get(null) && null;
    }
  }
  return false;
}

}  // namespace

bool read_graph_text_ondemand(const char* text, size_t len, size_t capacity, GraphFileBuilder& b) {
  od::parser parser;
  od::document doc;
  if (parser.iterate(text, len, capacity).get(doc)) return false;
  od::object top;
  if (doc.get_object().get(top)) return false;
  bool seen_nodes = false, seen_edges = false, seen_next = false, seen_saved = false;
  for (auto field : top) {
    od::raw_json_string key;
    od::value value;
    if (field.key().get(key) || field.value().get(value)) return false;
    if (key == "nodes") {
      // Nodes are read before relations whatever the file's order.
      od::array nodes;
      if (seen_nodes || seen_edges || value.get_array().get(nodes) || !read_nodes(nodes, b)) return false;
      seen_nodes = true;
    } else if (key == "edges") {
      od::array edges;
      if (seen_edges || value.get_array().get(edges) || !read_edges(edges, b)) return false;
      seen_edges = true;
    } else if (!read_closing_field(key, value, seen_next, seen_saved, b)) {
      return false;
    }
  }
  // Nothing may follow the top object.
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

struct OndemandRuns::Parser {
  od::parser parser;
};

OndemandRuns::OndemandRuns() : p_(new Parser) {}
OndemandRuns::~OndemandRuns() { delete p_; }

bool OndemandRuns::nodes(char* text, size_t open, size_t close, size_t capacity, GraphFileBuilder& b) {
  return read_run(p_->parser, text, capacity, {open, close}, [&](od::array records) { return read_nodes(records, b); });
}

bool OndemandRuns::edges(char* text, size_t open, size_t close, size_t capacity, GraphFileBuilder& b) {
  return read_run(p_->parser, text, capacity, {open, close}, [&](od::array records) { return read_edges(records, b); });
}

bool OndemandRuns::tail(std::string_view text, GraphFileBuilder& b) { return read_tail(text, b); }

bool walk_graph_runs_ondemand(char* text, size_t, size_t capacity, const RecordLayout& layout, uint64_t& sum) {
  od::parser parser;
  auto walk = [&](od::array records) {
    for (auto item : records) {
      od::value v;
      if (item.get(v) || !touch(v, sum)) return false;
    }
    return true;
  };
  for (auto [open, close] :
       {std::pair{layout.nodes_open, layout.nodes_close}, std::pair{layout.edges_open, layout.edges_close}})
    for (auto run : record_runs(text, open, close, RUN_BYTES))
      if (!read_run(parser, text, capacity, run, walk)) return false;
  return true;
}

}  // namespace corvane
