#pragma once
// In-memory directed multigraph for the match history. Node ids are text;
// node and relation attributes are ordered maps of typed JSON values kept in a
// compact form (interned keys, strings in an arena), because the whole history
// file lives in memory and a plain JSON tree of it costs several times the
// file size. Values become ojson only where a caller needs a record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_file.h"

namespace corvane {

using NodeIndex = uint32_t;
using EdgeIndex = uint32_t;
using KeyId = uint32_t;
constexpr uint32_t NO_INDEX = 0xFFFFFFFFu;

enum class PropKind : uint8_t { Null, Bool, Int, UInt, Double, String, Array, Object };

struct PropEntry;

// One JSON value. Strings, arrays and objects point into the owning graph's
// arena and are immutable; changing a value means storing a new one.
struct PropValue {
  PropKind kind = PropKind::Null;
  uint32_t size = 0;  // bytes of a string, elements of an array or object
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double d;
    const char* s;
    const PropValue* arr;
    const PropEntry* obj;
  };
  PropValue() : i(0) {}

  bool is_null() const { return kind == PropKind::Null; }
  bool is_string() const { return kind == PropKind::String; }
  std::string_view str() const { return is_string() ? std::string_view(s, size) : std::string_view(); }
};

struct PropEntry {
  KeyId key;
  PropValue value;
};

// Ordered attribute map; storage in the graph's arena. A map with cap 0 and
// entries is shared by several owners and read-only: the graph's writers copy
// it before changing it.
struct AttrMap {
  PropEntry* data = nullptr;
  uint32_t size = 0;
  uint32_t cap = 0;
  const PropEntry* begin() const { return data; }
  const PropEntry* end() const { return data + size; }
  const PropValue* find(KeyId key) const {
    for (uint32_t k = 0; k < size; ++k)
      if (data[k].key == key) return &data[k].value;
    return nullptr;
  }
};

// At least `bytes` in transparent huge pages (rounded up to whole 2 MB pages;
// `bytes` becomes the size), for large blocks filled right away: their first
// touch is a few faults, not one per 4 KB. Freed with std::free; null when
// out of memory.
char* alloc_huge_pages(size_t& bytes);

// Bump allocator; memory is given back only by clear().
class Arena {
 public:
  // `align` is a power of two.
  void* alloc(size_t bytes, size_t align = 8) {
    size_t pad = (0 - reinterpret_cast<uintptr_t>(cur_)) & (align - 1);
    if (cur_ == nullptr || pad + bytes > left_) return grow(bytes, align);
    char* p = cur_ + pad;
    cur_ = p + bytes;
    left_ -= pad + bytes;
    return p;
  }
  const char* copy_string(std::string_view s);
  // The next block holds at least this much: a load that knows its size takes
  // one large block at once, all of it in huge pages.
  void expect(size_t bytes) { expected_ = bytes; }
  void clear();
  size_t bytes_reserved() const { return reserved_; }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  void* grow(size_t bytes, size_t align);
  std::vector<std::unique_ptr<char, Free>> blocks_;
  char* cur_ = nullptr;
  size_t left_ = 0;
  size_t reserved_ = 0;
  size_t expected_ = 0;
};

class MultiDigraph {
 public:
  // Keys every graph interns first, so their ids are fixed.
  static constexpr KeyId KEY_LABELS = 0;
  static constexpr KeyId KEY_TYPE = 1;

  MultiDigraph();
  MultiDigraph(const MultiDigraph&) = delete;
  MultiDigraph& operator=(const MultiDigraph&) = delete;

  const std::string& name() const { return name_; }

  // --- keys and values ---
  KeyId intern_key(std::string_view key);
  std::optional<KeyId> find_key(std::string_view key) const;
  std::string_view key_name(KeyId key) const { return keys_[key]; }
  size_t key_count() const { return keys_.size(); }
  PropValue make_string(std::string_view s);
  // A string that many values share (labels, relation types): stored once.
  PropValue make_shared_string(std::string_view s);
  PropValue from_json(const ojson& v);
  ojson to_json(const PropValue& v) const;
  // Attributes as an ordered record; `skip` (if given) is left out. `extra`:
  // room for entries the caller adds.
  ojson attrs_to_json(const AttrMap& attrs, std::optional<KeyId> skip = std::nullopt, size_t extra = 0) const;
  PropValue* alloc_values(size_t n);
  PropEntry* alloc_entries(size_t n);

  // --- attribute maps ---
  void set_attr(AttrMap& attrs, KeyId key, const PropValue& v);  // in place or appended
  void erase_attr(AttrMap& attrs, KeyId key);
  // Takes ownership of entries allocated with alloc_entries.
  static AttrMap adopt(PropEntry* entries, uint32_t n) { return AttrMap{entries, n, n}; }
  // A map over entries that stay as they are (see AttrMap).
  static AttrMap share(PropEntry* entries, uint32_t n) { return AttrMap{entries, n, 0}; }

  // --- nodes ---
  // Node under `id`, created bare (no attributes) when missing.
  NodeIndex add_node(std::string_view id);
  std::optional<NodeIndex> find_node(std::string_view id) const;
  bool alive(NodeIndex n) const { return n < nodes_.size() && nodes_[n].alive; }
  std::string_view node_id(NodeIndex n) const { return {nodes_[n].id, nodes_[n].id_len}; }
  const AttrMap& node_attrs(NodeIndex n) const { return nodes_[n].attrs; }
  AttrMap& node_attrs(NodeIndex n) { return nodes_[n].attrs; }
  void set_node_attr(NodeIndex n, KeyId key, const PropValue& v) { set_attr(nodes_[n].attrs, key, v); }
  // Every entry of `attrs` (an object) written over the node's attributes.
  void update_node(NodeIndex n, const ojson& attrs);
  bool has_label(NodeIndex n, std::string_view label) const;
  // Slots in insertion order, removed nodes included (check alive()).
  NodeIndex node_slots() const { return static_cast<NodeIndex>(nodes_.size()); }
  size_t node_count() const { return live_nodes_; }
  // Removes the node and every relation that touches it.
  void remove_node(NodeIndex n);

  // --- relations ---
  struct Edge {
    NodeIndex src;
    NodeIndex dst;
    uint32_t key;
    EdgeIndex next;     // next relation of the same pair, by key
    uint32_t type_tag;  // the `type` text at creation (0: none or not text)
    AttrMap attrs;
  };
  // New relation u -> v; its key is the pair's next free integer. Its `type`
  // attribute is read once here (relation types do not change).
  EdgeIndex add_edge(NodeIndex u, NodeIndex v, AttrMap attrs);
  // The same while loading a file, whose relations come source by source: a
  // source met with no relations yet finds its pairs in a table of its own
  // run, so the targets are not visited and their in-lists are built only
  // when something first needs them. end_load() frees the table.
  EdgeIndex load_edge(NodeIndex u, NodeIndex v, AttrMap attrs);
  // Relations u -> each target, in order, as load_edge would add them; a fresh
  // source's out list gets its room once.
  struct LoadedEdge {
    NodeIndex dst;
    AttrMap attrs;
  };
  void load_edges(NodeIndex u, const LoadedEdge* edges, size_t n);
  void end_load();
  const Edge& edge(EdgeIndex e) const { return edges_[e]; }
  Edge& edge(EdgeIndex e) { return edges_[e]; }
  std::optional<EdgeIndex> find_edge(NodeIndex u, NodeIndex v, uint32_t key) const;
  // Targets u has relations to (holes of removed ones included).
  uint32_t out_pairs(NodeIndex u) const { return nodes_[u].out.size(); }
  size_t edge_count() const { return live_edges_; }
  // Relations leaving u: by target in first-link order, then by key.
  template <class F>
  void for_each_out_edge(NodeIndex u, F&& f) const {
    for (const OutPair& p : nodes_[u].out)
      for (EdgeIndex e = p.head; e != NO_INDEX; e = edges_[e].next) f(e);
  }
  // All relations in container order: by source in node order, then as above.
  template <class F>
  void for_each_edge(F&& f) const {
    for (NodeIndex u = 0; u < nodes_.size(); ++u)
      if (nodes_[u].alive) for_each_out_edge(u, f);
  }
  // Type text of a relation ("" when it has none or it is not text).
  std::string_view edge_type(EdgeIndex e) const { return type_texts_[edges_[e].type_tag]; }
  // The type_tag relations of type `text` carry; NO_INDEX when none does.
  uint32_t type_tag(std::string_view text) const {
    for (uint32_t k = 1; k < type_texts_.size(); ++k)
      if (type_texts_[k] == text) return k;
    return NO_INDEX;
  }

  // Room for this many nodes and relations and this many bytes of values
  // (saves copying and page faults while loading).
  void reserve(size_t nodes, size_t edges, size_t value_bytes = 0) {
    nodes_.reserve(nodes);
    edges_.reserve(edges);
    arena_.expect(value_bytes);
  }
  // Removes all nodes and relations (interned keys stay).
  void clear();
  size_t arena_bytes() const { return arena_.bytes_reserved(); }

 private:
  struct OutPair {
    NodeIndex target;
    EdgeIndex head;
    EdgeIndex tail;
    uint32_t count;
  };
  // A source with at least one relation to this node, and where that pair sits
  // in the source's out list.
  struct InRef {
    NodeIndex source;
    uint32_t pos;
  };
  // A node's pairs, stored in the graph's arena (huge pages, no allocation per
  // node); growing leaves the old room unused until clear().
  class PairList {
   public:
    OutPair* begin() const { return data_; }
    OutPair* end() const { return data_ + size_; }
    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    OutPair& back() const { return data_[size_ - 1]; }
    OutPair& operator[](uint32_t k) const { return data_[k]; }
    void reserve(Arena& arena, uint32_t cap) {
      if (cap <= cap_) return;
      auto* grown = static_cast<OutPair*>(arena.alloc(sizeof(OutPair) * cap, alignof(OutPair)));
      if (size_) std::memcpy(static_cast<void*>(grown), data_, sizeof(OutPair) * size_);
      data_ = grown;
      cap_ = cap;
    }
    void push_back(Arena& arena, const OutPair& p) {
      if (size_ == cap_) reserve(arena, cap_ < 4 ? 4 : cap_ * 2);
      data_[size_++] = p;
    }
    void clear() { *this = PairList(); }

   private:
    OutPair* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t cap_ = 0;
  };
  struct Node {
    const char* id = nullptr;
    uint32_t id_len = 0;
    bool alive = true;
    AttrMap attrs;
    PairList out;           // a removed pair stays as a hole (target NO_INDEX)
    std::vector<InRef> in;  // complete only while in_missing_ is false
  };

  void intern_fixed_keys();
  void own(AttrMap& attrs);
  uint32_t type_tag_of(const AttrMap& attrs);
  uint32_t* numeric_slot(std::string_view id, bool grow);
  OutPair* find_pair(NodeIndex u, NodeIndex v);
  EdgeIndex append_edge(NodeIndex u, OutPair& pair, AttrMap attrs);
  void start_load_run(NodeIndex u);
  void ensure_in_lists();

  std::string name_ = "MultiDigraph";
  Arena arena_;
  Arena key_arena_;                     // keys outlive clear(), so key ids stay valid
  std::vector<std::string_view> keys_;  // texts live in the arena
  std::unordered_map<std::string_view, KeyId> key_ids_;
  std::vector<Node> nodes_;
  std::unordered_map<std::string_view, NodeIndex> node_ids_;  // ids that are not small decimals
  std::vector<NodeIndex> numeric_ids_;                        // decimal ids ("0", "17", ...) by value
  std::vector<std::string_view> type_texts_{std::string_view()};
  std::vector<Edge> edges_;
  std::vector<std::pair<const char*, uint32_t>> shared_strings_;
  size_t live_nodes_ = 0;
  size_t live_edges_ = 0;
  // In-lists are left out while a fresh graph loads (defer_in_) and built in
  // one pass the first time something needs them; from then on kept up.
  bool defer_in_ = true;
  bool in_missing_ = false;
  // load_edge's run: its source, whether that source was fresh, and per
  // target (run << 32 | position in the source's out list).
  NodeIndex load_src_ = NO_INDEX;
  bool load_fresh_ = false;
  uint32_t load_run_ = 0;
  std::vector<uint64_t> load_pos_;
};

}  // namespace corvane
