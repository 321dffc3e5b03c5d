#include "graph/graph_file.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include <simdjson.h>

namespace corvane {

namespace fs = std::filesystem;
namespace dom = simdjson::dom;

namespace {

// Consecutive objects of one kind carry the same keys in the same order, so the
// key id at a position is usually the one the previous object had there.
class KeyCache {
 public:
  explicit KeyCache(MultiDigraph& g) : g_(g) {}
  KeyId get(size_t pos, std::string_view key) {
    if (pos < ids_.size()) {
      KeyId id = ids_[pos];
      if (g_.key_name(id) == key) return id;
      return ids_[pos] = g_.intern_key(key);
    }
    ids_.resize(pos + 1, 0);
    return ids_[pos] = g_.intern_key(key);
  }

 private:
  MultiDigraph& g_;
  std::vector<KeyId> ids_;
};

struct Converter {
  MultiDigraph& g;

  PropValue value(dom::element el, bool shared_strings = false) {
    PropValue v;
    switch (el.type()) {
      case dom::element_type::NULL_VALUE:
        break;
      case dom::element_type::BOOL:
        v.kind = PropKind::Bool;
        v.b = bool(el.get_bool().value_unsafe());
        break;
      case dom::element_type::INT64:
        v.kind = PropKind::Int;
        v.i = el.get_int64().value_unsafe();
        break;
      case dom::element_type::UINT64:
        v.kind = PropKind::UInt;
        v.u = el.get_uint64().value_unsafe();
        break;
      case dom::element_type::DOUBLE:
        v.kind = PropKind::Double;
        v.d = el.get_double().value_unsafe();
        break;
      case dom::element_type::STRING: {
        std::string_view s = el.get_string().value_unsafe();
        v = shared_strings ? g.make_shared_string(s) : g.make_string(s);
        break;
      }
      case dom::element_type::ARRAY: {
        dom::array a = el.get_array().value_unsafe();
        size_t n = a.size();
        PropValue* items = g.alloc_values(n);
        size_t k = 0;
        for (dom::element e : a) items[k++] = value(e, shared_strings);
        v.kind = PropKind::Array;
        v.size = static_cast<uint32_t>(k);
        v.arr = items;
        break;
      }
      case dom::element_type::OBJECT: {
        dom::object o = el.get_object().value_unsafe();
        PropEntry* entries = g.alloc_entries(o.size());
        uint32_t k = 0;
        for (auto field : o) {
          KeyId key = g.intern_key(field.key);
          PropValue inner = value(field.value);
          uint32_t at = 0;
          while (at < k && entries[at].key != key) ++at;  // a repeated key keeps its first place
          entries[at] = PropEntry{key, inner};
          if (at == k) ++k;
        }
        v.kind = PropKind::Object;
        v.size = k;
        v.obj = entries;
        break;
      }
    }
    return v;
  }
};

// Node ids are text; a numeric id in the file is taken as its decimal text.
bool id_text(dom::element el, std::string& out) {
  switch (el.type()) {
    case dom::element_type::STRING:
      out.assign(el.get_string().value_unsafe());
      return true;
    case dom::element_type::INT64:
      out = std::to_string(el.get_int64().value_unsafe());
      return true;
    case dom::element_type::UINT64:
      out = std::to_string(el.get_uint64().value_unsafe());
      return true;
    default:
      return false;
  }
}

void fill_props(MultiDigraph& g, Converter& conv, KeyCache& keys, AttrMap& attrs, dom::object props) {
  size_t pos = 0;
  for (auto field : props) {
    KeyId key = keys.get(pos++, field.key);
    g.set_attr(attrs, key, conv.value(field.value));
  }
}

}  // namespace

GraphFileLoad load_graph_file(const fs::path& path, MultiDigraph& g) {
  GraphFileLoad result;
  dom::parser parser;
  dom::element root;
  {
    simdjson::padded_string text;
    if (auto err = simdjson::padded_string::load(path.string()).get(text)) {
      result.error = std::string("无法读取文件: ") + simdjson::error_message(err);
      return result;
    }
    if (auto err = parser.parse(text).get(root)) {
      result.error = std::string("JSON 解析失败: ") + simdjson::error_message(err);
      return result;
    }
    // The parsed document keeps its own copy of every string; the text can go.
  }
  dom::object top;
  if (root.get(top)) {
    result.error = "数据文件顶层不是对象";
    return result;
  }
  dom::element next;
  if (!top["next_id"].get(next)) {
    if (next.is_int64())
      result.next_id = next.get_int64().value_unsafe();
    else if (next.is_uint64())
      result.next_id = static_cast<int64_t>(std::min<uint64_t>(next.get_uint64().value_unsafe(), INT64_MAX));
  }
  result.parsed = true;
  g.clear();

  Converter conv{g};
  try {
    dom::element nodes_el;
    if (!top["nodes"].get(nodes_el)) {
      dom::array nodes;
      if (nodes_el.get(nodes)) throw std::runtime_error("nodes 不是数组");
      KeyCache keys(g);
      std::string id;
      size_t index = 0;
      for (dom::element n : nodes) {
        dom::object o;
        dom::element id_el;
        if (n.get(o) || o["id"].get(id_el) || !id_text(id_el, id))
          throw std::runtime_error("第 " + std::to_string(index + 1) + " 个节点缺少 id");
        NodeIndex node = g.add_node(id);
        AttrMap& attrs = g.node_attrs(node);
        dom::element props_el;
        if (!o["props"].get(props_el)) {
          dom::object props;
          if (props_el.get(props)) throw std::runtime_error("节点 " + id + " 的 props 不是对象");
          if (attrs.cap == 0) {
            attrs = MultiDigraph::adopt(g.alloc_entries(props.size() + 1), 0);
            attrs.cap = static_cast<uint32_t>(props.size() + 1);
          }
          fill_props(g, conv, keys, attrs, props);
        }
        dom::element labels_el;
        PropValue labels;
        if (!o["labels"].get(labels_el)) {
          labels = conv.value(labels_el, true);
        } else {
          labels.kind = PropKind::Array;
          labels.arr = nullptr;
          labels.size = 0;
        }
        g.set_attr(attrs, MultiDigraph::KEY_LABELS, labels);
        ++index;
      }
      result.node_entries = index;
    }

    dom::element edges_el;
    if (!top["edges"].get(edges_el)) {
      dom::array edges;
      if (edges_el.get(edges)) throw std::runtime_error("edges 不是数组");
      KeyCache keys(g);
      std::string from, to, last_from;
      NodeIndex last_src = NO_INDEX;
      size_t index = 0;
      PropValue unknown = g.make_shared_string("UNKNOWN");
      for (dom::element e : edges) {
        dom::object o;
        dom::element from_el, to_el;
        if (e.get(o) || o["from"].get(from_el) || o["to"].get(to_el) || !id_text(from_el, from) ||
            !id_text(to_el, to))
          throw std::runtime_error("第 " + std::to_string(index + 1) + " 条关系缺少 from/to");
        dom::element type_el;
        PropValue type = o["type"].get(type_el) ? unknown : conv.value(type_el, true);
        dom::element props_el;
        dom::object props;
        bool has_props = !o["props"].get(props_el);
        if (has_props && props_el.get(props))
          throw std::runtime_error("第 " + std::to_string(index + 1) + " 条关系的 props 不是对象");
        size_t n = has_props ? props.size() : 0;
        AttrMap attrs = MultiDigraph::adopt(g.alloc_entries(n + 1), 0);
        attrs.cap = static_cast<uint32_t>(n + 1);
        g.set_attr(attrs, MultiDigraph::KEY_TYPE, type);
        if (has_props) fill_props(g, conv, keys, attrs, props);
        if (last_src == NO_INDEX || from != last_from || !g.alive(last_src)) {
          last_src = g.add_node(from);
          last_from = from;
        }
        NodeIndex dst = g.add_node(to);
        g.add_edge(last_src, dst, attrs);
        ++index;
      }
      result.edge_entries = index;
    }
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

namespace {

void append_indent(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void append_string(std::string& out, std::string_view s) {
  if (!simdjson::validate_utf8(s.data(), s.size())) {
    // Broken UTF-8 only comes from callers' records; let the JSON library mend it.
    out += dump_json(ojson(std::string(s)));
    return;
  }
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  size_t start = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + start, k - start);
    start = k + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

template <class T>
void append_integer(std::string& out, T v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

void append_entries(std::string& out, const MultiDigraph& g, const PropEntry* begin, const PropEntry* end, int depth,
                    KeyId skip = NO_INDEX) {
  bool first = true;
  for (const PropEntry* e = begin; e != end; ++e) {
    if (e->key == skip) continue;
    if (first) {
      out.push_back('{');
      first = false;
    } else {
      out.push_back(',');
    }
    append_indent(out, depth + 1);
    append_string(out, g.key_name(e->key));
    out += ": ";
    append_json_value(out, g, e->value, depth + 1);
  }
  if (first) {
    out += "{}";
    return;
  }
  append_indent(out, depth);
  out.push_back('}');
}

}  // namespace

void append_json_value(std::string& out, const MultiDigraph& g, const PropValue& v, int depth) {
  switch (v.kind) {
    case PropKind::Null: out += "null"; break;
    case PropKind::Bool: out += v.b ? "true" : "false"; break;
    case PropKind::Int: append_integer(out, v.i); break;
    case PropKind::UInt: append_integer(out, v.u); break;
    case PropKind::Double: out += dump_json(ojson(v.d)); break;
    case PropKind::String: append_string(out, v.str()); break;
    case PropKind::Array:
      if (v.size == 0) {
        out += "[]";
        break;
      }
      out.push_back('[');
      for (uint32_t k = 0; k < v.size; ++k) {
        if (k) out.push_back(',');
        append_indent(out, depth + 1);
        append_json_value(out, g, v.arr[k], depth + 1);
      }
      append_indent(out, depth);
      out.push_back(']');
      break;
    case PropKind::Object: append_entries(out, g, v.obj, v.obj + v.size, depth); break;
  }
}

std::string graph_file_text(const MultiDigraph& g, int64_t next_id, const std::string& saved_at) {
  std::string out;
  out.reserve(g.arena_bytes() * 2 + g.edge_count() * 96 + 4096);
  out += "{\n  \"nodes\": [";
  bool first = true;
  for (NodeIndex n = 0; n < g.node_slots(); ++n) {
    if (!g.alive(n)) continue;
    out += first ? "\n    {" : ",\n    {";
    first = false;
    out += "\n      \"id\": ";
    append_string(out, g.node_id(n));
    out += ",\n      \"labels\": ";
    const AttrMap& attrs = g.node_attrs(n);
    const PropValue* labels = attrs.find(MultiDigraph::KEY_LABELS);
    if (labels)
      append_json_value(out, g, *labels, 3);
    else
      out += "[]";
    out += ",\n      \"props\": ";
    append_entries(out, g, attrs.begin(), attrs.end(), 3, MultiDigraph::KEY_LABELS);
    out += "\n    }";
  }
  out += first ? "]" : "\n  ]";
  out += ",\n  \"edges\": [";
  first = true;
  g.for_each_edge([&](EdgeIndex e) {
    const auto& edge = g.edge(e);
    out += first ? "\n    {" : ",\n    {";
    first = false;
    out += "\n      \"from\": ";
    append_string(out, g.node_id(edge.src));
    out += ",\n      \"to\": ";
    append_string(out, g.node_id(edge.dst));
    out += ",\n      \"type\": ";
    const PropValue* type = edge.attrs.find(MultiDigraph::KEY_TYPE);
    if (type)
      append_json_value(out, g, *type, 3);
    else
      out += "\"UNKNOWN\"";
    out += ",\n      \"props\": ";
    append_entries(out, g, edge.attrs.begin(), edge.attrs.end(), 3, MultiDigraph::KEY_TYPE);
    out += "\n    }";
  });
  out += first ? "]" : "\n  ]";
  out += ",\n  \"next_id\": ";
  append_integer(out, next_id);
  out += ",\n  \"saved_at\": ";
  append_string(out, saved_at);
  out += "\n}";
  return out;
}

std::string graph_parser_kernel() { return simdjson::get_active_implementation()->name(); }

}  // namespace corvane
