/*
 * Implements an arena-backed property multigraph. Arena hands out bump memory in growing blocks,
 * keys are interned to KeyIds, and PropValue strings, arrays and object entries live in the arena.
 * Each node keeps a list of out-pairs, one per target, each pair heading a singly linked chain of
 * edges, plus in-refs pointing back at those pairs. Short decimal node ids are indexed by a vector
 * and all others by a hash map. Loading through load_edge or load_edges may defer the in-lists,
 * which add_edge and remove_node rebuild first. Removal leaves holes, so node, pair and edge
 * positions stay valid.
 */
#include "graph/multigraph.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace corvane {

namespace {
// The first blocks are small so that a small graph costs little; a big one
// soon reaches large blocks through the growth below.
constexpr size_t ARENA_BLOCK = 64 << 10;
// 2 MiB, the alignment and size unit for blocks that ask for huge pages.
constexpr size_t HUGE_PAGE = 2 << 20;
}  // namespace

char* alloc_huge_pages(size_t& bytes) {
  // Rounds up to a whole number of 2 MiB units and writes the size back, so the caller learns the
  // real block size; e.g. 9 MiB becomes 10 MiB. aligned_alloc requires a size that is a multiple
  // of the alignment.
  bytes = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  char* p = static_cast<char*>(std::aligned_alloc(HUGE_PAGE, bytes));
  // The fallback keeps the same rounded size but gives up the 2 MiB alignment.
  if (!p) p = static_cast<char*>(std::malloc(bytes));  // an allocator without large alignments
#ifdef MADV_HUGEPAGE
  // Only a hint to the kernel; its result is not checked.
  if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void* Arena::grow(size_t bytes, size_t align) {
  // Blocks grow with the arena, so a big graph takes few, large blocks; those
  // ask for transparent huge pages, which saves most of the page faults.
  size_t size = std::max({ARENA_BLOCK, bytes + align, std::min<size_t>(reserved_ / 4, 32 * HUGE_PAGE), expected_});
  // The expected-size hint applies to one block only.
  expected_ = 0;
  char* block;
  // Blocks of 8 MiB or more take the huge-page path, which may round the size up; left_ and
  // reserved_ then use that rounded size.
  if (size >= 4 * HUGE_PAGE)
    block = alloc_huge_pages(size);
  else
    block = static_cast<char*>(std::malloc(size));
  if (!block) throw std::bad_alloc();
  blocks_.emplace_back(block);
  cur_ = block;
  left_ = size;
  reserved_ += size;
  // The retry fits, because the new block holds at least bytes + align.
  return alloc(bytes, align);
}

const char* Arena::copy_string(std::string_view s) {
  // The empty string maps to a literal, not to arena memory. No copy is NUL-terminated, so callers
  // must keep the length alongside the pointer.
  if (s.empty()) return "";
  char* p = static_cast<char*>(alloc(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

void Arena::clear() {
  // With the counters reset, the next alloc starts a fresh block through grow, and block sizes
  // start small again.
  blocks_.clear();
  cur_ = nullptr;
  left_ = 0;
  reserved_ = 0;
  expected_ = 0;
}

MultiDigraph::MultiDigraph() { intern_fixed_keys(); }

void MultiDigraph::intern_fixed_keys() {
  // Interned before any other key, so these two take the first ids, 0 and 1.
  intern_key("labels");
  intern_key("type");
}

KeyId MultiDigraph::intern_key(std::string_view key) {
  auto it = key_ids_.find(key);
  if (it != key_ids_.end()) return it->second;
  // Key text lives in key_arena_, not arena_; clear() resets only arena_ and leaves keys_ and
  // key_ids_, so interned keys outlive a clear.
  std::string_view stored(key_arena_.copy_string(key), key.size());
  KeyId id = static_cast<KeyId>(keys_.size());
  keys_.push_back(stored);
  key_ids_.emplace(stored, id);
  return id;
}

std::optional<KeyId> MultiDigraph::find_key(std::string_view key) const {
  auto it = key_ids_.find(key);
  if (it == key_ids_.end()) return std::nullopt;
  return it->second;
}

PropValue MultiDigraph::make_string(std::string_view s) {
  PropValue v;
  v.kind = PropKind::String;
  v.size = static_cast<uint32_t>(s.size());
  v.s = arena_.copy_string(s);
  return v;
}

PropValue MultiDigraph::make_shared_string(std::string_view s) {
  // A linear scan of at most 64 cached strings; once the cache is full, new strings are copied on
  // every call. Values from this function share their bytes with each other.
  for (auto& [p, n] : shared_strings_) {
    if (n == s.size() && std::memcmp(p, s.data(), n) == 0) {
      PropValue v;
      v.kind = PropKind::String;
      v.size = n;
      v.s = p;
      return v;
    }
  }
  PropValue v = make_string(s);
  if (shared_strings_.size() < 64) shared_strings_.emplace_back(v.s, v.size);
  return v;
}

PropValue* MultiDigraph::alloc_values(size_t n) {
  // At least one element is reserved, so even an empty array gets a distinct arena pointer.
  auto* p = static_cast<PropValue*>(arena_.alloc(sizeof(PropValue) * std::max<size_t>(n, 1), alignof(PropValue)));
  for (size_t k = 0; k < n; ++k) new (p + k) PropValue();
  return p;
}

PropEntry* MultiDigraph::alloc_entries(size_t n) {
  auto* p = static_cast<PropEntry*>(arena_.alloc(sizeof(PropEntry) * std::max<size_t>(n, 1), alignof(PropEntry)));
  for (size_t k = 0; k < n; ++k) new (p + k) PropEntry{0, PropValue()};
  return p;
}

PropValue MultiDigraph::from_json(const ojson& j) {
  PropValue v;
  switch (j.type()) {
    // Null, discarded and binary JSON values all become a Null PropValue.
    case ojson::value_t::null:
    case ojson::value_t::discarded:
      break;
    case ojson::value_t::boolean:
      v.kind = PropKind::Bool;
      v.b = j.get<bool>();
      break;
    case ojson::value_t::number_integer:
      v.kind = PropKind::Int;
      v.i = j.get<int64_t>();
      break;
    case ojson::value_t::number_unsigned:
      v.kind = PropKind::UInt;
      v.u = j.get<uint64_t>();
      break;
    case ojson::value_t::number_float:
      v.kind = PropKind::Double;
      v.d = j.get<double>();
      break;
    case ojson::value_t::string:
      v = make_string(j.get_ref<const std::string&>());
      break;
    case ojson::value_t::binary:
      break;
    case ojson::value_t::array: {
      PropValue* items = alloc_values(j.size());
      size_t k = 0;
      for (const auto& e : j) items[k++] = from_json(e);
      v.kind = PropKind::Array;
      v.size = static_cast<uint32_t>(j.size());
      v.arr = items;
      break;
    }
    case ojson::value_t::object: {
      PropEntry* entries = alloc_entries(j.size());
      size_t k = 0;
      for (auto it = j.begin(); it != j.end(); ++it) {
        // Object keys are interned into the graph's key table, and entries keep the JSON object's
        // order.
        entries[k].key = intern_key(it.key());
        entries[k].value = from_json(it.value());
        ++k;
      }
      v.kind = PropKind::Object;
      v.size = static_cast<uint32_t>(j.size());
      v.obj = entries;
      break;
    }
  }
  return v;
}

ojson MultiDigraph::to_json(const PropValue& v) const {
  switch (v.kind) {
    case PropKind::Null:
      return nullptr;
    case PropKind::Bool:
      return v.b;
    case PropKind::Int:
      return v.i;
    case PropKind::UInt:
      return v.u;
    case PropKind::Double:
      return v.d;
    case PropKind::String:
      return std::string(v.s, v.size);
    case PropKind::Array: {
      ojson a = ojson::array();
      for (uint32_t k = 0; k < v.size; ++k) a.push_back(to_json(v.arr[k]));
      return a;
    }
    case PropKind::Object: {
      ojson o = ojson::object();
      // Filling the underlying object storage directly skips per-key lookups; keys come from a
      // stored object and are taken as unique.
      auto& entries = o.get_ref<ojson::object_t&>();
      entries.reserve(v.size);
      for (uint32_t k = 0; k < v.size; ++k)
        entries.emplace_back(std::string(key_name(v.obj[k].key)), to_json(v.obj[k].value));
      return o;
    }
  }
  return nullptr;
}

// skip leaves one key out, and extra reserves room for entries the caller adds afterwards.
ojson MultiDigraph::attrs_to_json(const AttrMap& attrs, std::optional<KeyId> skip, size_t extra) const {
  ojson o = ojson::object();
  // Keys of an attribute map are unique, so entries go straight in.
  auto& entries = o.get_ref<ojson::object_t&>();
  entries.reserve(attrs.size + extra);
  for (const PropEntry& e : attrs) {
    if (skip && e.key == *skip) continue;
    entries.emplace_back(std::string(key_name(e.key)), to_json(e.value));
  }
  return o;
}

void MultiDigraph::own(AttrMap& attrs) {
  // A map whose cap is below its size does not own its entries. This copies them into fresh arena
  // space, with one spare slot, before set_attr or erase_attr change them.
  PropEntry* copy = alloc_entries(attrs.size + 1);
  std::memcpy(static_cast<void*>(copy), attrs.data, sizeof(PropEntry) * attrs.size);
  attrs.data = copy;
  attrs.cap = attrs.size + 1;
}

void MultiDigraph::set_attr(AttrMap& attrs, KeyId key, const PropValue& v) {
  if (attrs.cap < attrs.size) own(attrs);
  // A linear scan; replacing a value in place keeps the key's position.
  for (uint32_t k = 0; k < attrs.size; ++k) {
    if (attrs.data[k].key == key) {
      attrs.data[k].value = v;
      return;
    }
  }
  if (attrs.size == attrs.cap) {
    // Capacity starts at 4 and then doubles; the old entries stay in the arena unused.
    uint32_t cap = attrs.cap < 4 ? 4 : attrs.cap * 2;
    PropEntry* grown = alloc_entries(cap);
    if (attrs.size) std::memcpy(static_cast<void*>(grown), attrs.data, sizeof(PropEntry) * attrs.size);
    attrs.data = grown;
    attrs.cap = cap;
  }
  attrs.data[attrs.size++] = PropEntry{key, v};
}

void MultiDigraph::erase_attr(AttrMap& attrs, KeyId key) {
  if (attrs.cap < attrs.size) own(attrs);
  for (uint32_t k = 0; k < attrs.size; ++k) {
    if (attrs.data[k].key == key) {
      // Shifting the tail down keeps the remaining keys in their order.
      std::memmove(static_cast<void*>(attrs.data + k), attrs.data + k + 1, sizeof(PropEntry) * (attrs.size - k - 1));
      --attrs.size;
      return;
    }
  }
}

// Decimal ids without leading zeros live in a vector by value: the common case
// of files the store writes, and much cheaper than hashing.
uint32_t* MultiDigraph::numeric_slot(std::string_view id, bool grow) {
  // Up to 9 digits always fits in uint32_t (999,999,999 is below 2^32); leading zeros are rejected
  // so that "07" and "7" never share a slot.
  if (id.empty() || id.size() > 9 || (id.size() > 1 && id[0] == '0')) return nullptr;
  uint32_t v = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return nullptr;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v >= numeric_ids_.size()) {
    // Growth is limited to four times the node count plus 1 Mi. E.g. with 1,000 nodes, id
    // 2,000,000 exceeds 1,052,576 and goes to the hash map.
    if (!grow || v > 4 * nodes_.size() + (1u << 20)) return nullptr;
    // The vector grows at least by half again, so ascending ids trigger few resizes.
    numeric_ids_.resize(std::max<size_t>(v + 1, numeric_ids_.size() * 3 / 2), NO_INDEX);
  }
  return &numeric_ids_[v];
}

NodeIndex MultiDigraph::add_node(std::string_view id) {
  // Idempotent: an existing id returns its index, and its attributes are left untouched.
  if (auto found = find_node(id)) return *found;
  Node node;
  node.id = arena_.copy_string(id);
  node.id_len = static_cast<uint32_t>(id.size());
  NodeIndex n = static_cast<NodeIndex>(nodes_.size());
  nodes_.push_back(std::move(node));
  // The id is kept in one index only, the vector or the hash map, and find_node and remove_node
  // check both.
  if (uint32_t* slot = numeric_slot(id, true))
    *slot = n;
  else
    node_ids_.emplace(std::string_view(nodes_[n].id, id.size()), n);
  ++live_nodes_;
  return n;
}

std::optional<NodeIndex> MultiDigraph::find_node(std::string_view id) const {
  // A numeric id with no vector entry still falls through to the hash map, which holds numeric ids
  // that were out of the vector's range when added.
  if (uint32_t* slot = const_cast<MultiDigraph*>(this)->numeric_slot(id, false); slot && *slot != NO_INDEX)
    return *slot;
  if (node_ids_.empty()) return std::nullopt;
  auto it = node_ids_.find(id);
  if (it == node_ids_.end()) return std::nullopt;
  return it->second;
}

void MultiDigraph::update_node(NodeIndex n, const ojson& attrs) {
  if (!attrs.is_object()) return;
  for (auto it = attrs.begin(); it != attrs.end(); ++it)
    set_attr(nodes_[n].attrs, intern_key(it.key()), from_json(it.value()));
}

bool MultiDigraph::has_label(NodeIndex n, std::string_view label) const {
  // Labels must be an Array attribute; non-string entries never match.
  const PropValue* labels = nodes_[n].attrs.find(KEY_LABELS);
  if (!labels || labels->kind != PropKind::Array) return false;
  for (uint32_t k = 0; k < labels->size; ++k)
    if (labels->arr[k].str() == label && labels->arr[k].is_string()) return true;
  return false;
}

uint32_t MultiDigraph::type_tag_of(const AttrMap& attrs) {
  const PropValue* t = attrs.find(KEY_TYPE);
  // Tag 0 stands for no type, an empty type or a non-string type; real tags start at 1.
  if (!t || !t->is_string() || t->size == 0) return 0;
  std::string_view text = t->str();
  for (uint32_t k = 1; k < type_texts_.size(); ++k)
    if (type_texts_[k].data() == text.data() || type_texts_[k] == text) return k;
  type_texts_.emplace_back(arena_.copy_string(text), text.size());
  return static_cast<uint32_t>(type_texts_.size() - 1);
}

// A pair is looked up from whichever side has the shorter list: a team has
// thousands of matches as targets, but each match has only a few sources.
MultiDigraph::OutPair* MultiDigraph::find_pair(NodeIndex u, NodeIndex v) {
  Node& src = nodes_[u];
  const Node& dst = nodes_[v];
  if (src.out.size() <= dst.in.size()) {
    for (OutPair& p : src.out)
      if (p.target == v) return &p;
    return nullptr;
  }
  for (const InRef& r : dst.in)
    if (r.source == u) return &src.out[r.pos];
  return nullptr;
}

EdgeIndex MultiDigraph::append_edge(NodeIndex u, OutPair& pair, AttrMap attrs) {
  EdgeIndex e = static_cast<EdgeIndex>(edges_.size());
  // Keys of a pair are never removed one by one, so the next key is the count.
  edges_.push_back(Edge{u, pair.target, pair.count, NO_INDEX, type_tag_of(attrs), attrs});
  if (pair.tail == NO_INDEX)
    pair.head = e;
  else
    edges_[pair.tail].next = e;
  pair.tail = e;
  ++pair.count;
  ++live_edges_;
  return e;
}

EdgeIndex MultiDigraph::add_edge(NodeIndex u, NodeIndex v, AttrMap attrs) {
  // find_pair may search dst.in, so deferred in-lists must be rebuilt before any lookup.
  ensure_in_lists();
  load_src_ = NO_INDEX;  // a load's run of this source no longer knows all its pairs
  Node& src = nodes_[u];
  // Consecutive relations of one pair are the common case when loading.
  OutPair* pair = !src.out.empty() && src.out.back().target == v ? &src.out.back() : find_pair(u, v);
  if (pair == nullptr) {
    src.out.push_back(arena_, OutPair{v, NO_INDEX, NO_INDEX, 0});
    pair = &src.out.back();
    // The in-ref records the new pair's position in the source's out list.
    nodes_[v].in.push_back(InRef{u, src.out.size() - 1});
  }
  return append_edge(u, *pair, attrs);
}

void MultiDigraph::start_load_run(NodeIndex u) {
  // Repeated calls for the same source keep the current run. load_fresh_ is set only if the source
  // had no pairs when its run began.
  if (u == load_src_) return;
  load_src_ = u;
  load_fresh_ = nodes_[u].out.empty();
  // A new run number makes every position of the last run stale.
  if (++load_run_ == 0) {
    std::fill(load_pos_.begin(), load_pos_.end(), 0);
    load_run_ = 1;
  }
}

EdgeIndex MultiDigraph::load_edge(NodeIndex u, NodeIndex v, AttrMap attrs) {
  start_load_run(u);
  // A source that already had relations (a file not grouped by source) takes the general way.
  if (!load_fresh_) return add_edge(u, v, attrs);
  PairList& out = nodes_[u].out;
  if (!out.empty() && out.back().target == v) return append_edge(u, out.back(), attrs);
  // Widens load_pos_ to cover v.
  if (v >= load_pos_.size()) load_pos_.resize(std::max<size_t>(nodes_.size(), v + 1), 0);
  const uint64_t seen = load_pos_[v];
  // The same run number means this source already has a pair to v, at the stored position.
  if (seen >> 32 == load_run_) return append_edge(u, out[static_cast<uint32_t>(seen)], attrs);
  const uint32_t pos = out.size();
  load_pos_[v] = uint64_t(load_run_) << 32 | pos;
  out.push_back(arena_, OutPair{v, NO_INDEX, NO_INDEX, 0});
  // With in-refs deferred, only a flag is set, and ensure_in_lists later rebuilds every in-list at
  // once.
  if (defer_in_)
    in_missing_ = true;
  else
    nodes_[v].in.push_back(InRef{u, pos});
  return append_edge(u, out.back(), attrs);
}

void MultiDigraph::load_edges(NodeIndex u, const LoadedEdge* edges, size_t n) {
  start_load_run(u);
  if (!load_fresh_) {
    for (size_t k = 0; k < n; ++k) add_edge(u, edges[k].dst, edges[k].attrs);
    return;
  }
  // Positions of the new pairs first, so the out list grows once.
  PairList& out = nodes_[u].out;
  // Two passes. The first gives each target, in order of first appearance, the next position after
  // the current pairs; the second creates a pair exactly when pos equals out.size(). E.g. targets
  // 7, 9, 7 get positions 0 and 1, and the third edge joins pair 0.
  uint32_t pairs = out.size();
  for (size_t k = 0; k < n; ++k) {
    const NodeIndex v = edges[k].dst;
    if (v >= load_pos_.size()) load_pos_.resize(std::max<size_t>(nodes_.size(), v + 1), 0);
    if (load_pos_[v] >> 32 != load_run_) load_pos_[v] = uint64_t(load_run_) << 32 | pairs++;
  }
  out.reserve(arena_, pairs);
  for (size_t k = 0; k < n; ++k) {
    const NodeIndex v = edges[k].dst;
    const uint32_t pos = static_cast<uint32_t>(load_pos_[v]);
    if (pos == out.size()) {
      out.push_back(arena_, OutPair{v, NO_INDEX, NO_INDEX, 0});
      if (defer_in_)
        in_missing_ = true;
      else
        nodes_[v].in.push_back(InRef{u, pos});
    }
    append_edge(u, out[pos], edges[k].attrs);
  }
}

void MultiDigraph::end_load() {
  load_src_ = NO_INDEX;
  load_fresh_ = false;
  // Assigning an empty vector releases load_pos_'s memory; in-lists are not rebuilt here.
  load_pos_ = std::vector<uint64_t>();
}

void MultiDigraph::ensure_in_lists() {
  // After the first call, in-refs are no longer deferred, so later loads push them directly.
  defer_in_ = false;
  if (!in_missing_) return;
  in_missing_ = false;
  for (Node& n : nodes_) n.in.clear();
  for (NodeIndex u = 0; u < nodes_.size(); ++u) {
    const PairList& out = nodes_[u].out;
    for (uint32_t k = 0; k < out.size(); ++k)
      if (out[k].target != NO_INDEX) nodes_[out[k].target].in.push_back(InRef{u, k});
  }
}

std::optional<EdgeIndex> MultiDigraph::find_edge(NodeIndex u, NodeIndex v, uint32_t key) const {
  // A removed source has no edges; every out-pair with target v is searched, then its chain is
  // walked for the key.
  if (!alive(u)) return std::nullopt;
  for (const OutPair& p : nodes_[u].out) {
    if (p.target != v) continue;
    for (EdgeIndex e = p.head; e != NO_INDEX; e = edges_[e].next)
      if (edges_[e].key == key) return e;
  }
  return std::nullopt;
}

void MultiDigraph::remove_node(NodeIndex n) {
  if (!alive(n)) return;
  ensure_in_lists();
  load_src_ = NO_INDEX;
  Node& node = nodes_[n];
  // Relations into n: each source's pair becomes a hole (positions stay valid).
  for (const InRef& r : node.in) {
    // A self-loop is skipped here and counted once in the out loop below.
    if (r.source == n) continue;
    OutPair& p = nodes_[r.source].out[r.pos];
    live_edges_ -= p.count;
    // The pair becomes a hole instead of being erased, so the in-ref positions of the source's
    // other pairs stay valid.
    p = OutPair{NO_INDEX, NO_INDEX, NO_INDEX, 0};
  }
  // Relations out of n: forget n as a source at each target.
  for (const OutPair& p : node.out) {
    if (p.target == NO_INDEX) continue;
    live_edges_ -= p.count;
    if (p.target == n) continue;
    auto& in = nodes_[p.target].in;
    // Drops every in-ref from n at this target, whatever pair position it records.
    in.erase(std::remove_if(in.begin(), in.end(), [n](const InRef& r) { return r.source == n; }), in.end());
  }
  // The id is removed from whichever index holds it.
  if (uint32_t* slot = numeric_slot(std::string_view(node.id, node.id_len), false); slot && *slot == n)
    *slot = NO_INDEX;
  else
    node_ids_.erase(std::string_view(node.id, node.id_len));
  node.out.clear();
  node.in.clear();
  node.in.shrink_to_fit();
  // Attributes and lists are dropped, but their memory stays in the arena until clear().
  node.attrs = AttrMap{};
  // The slot stays in nodes_, so other NodeIndex values remain stable, and add_node never reuses
  // it.
  node.alive = false;
  --live_nodes_;
}

void MultiDigraph::clear() {
  nodes_.clear();
  node_ids_.clear();
  numeric_ids_.clear();
  // Slot 0 is reserved so type tags start at 1, and interned keys are kept.
  type_texts_.assign(1, std::string_view());
  edges_.clear();
  shared_strings_.clear();
  arena_.clear();
  live_nodes_ = 0;
  live_edges_ = 0;
  // A cleared graph defers in-lists again for the next load.
  defer_in_ = true;
  in_missing_ = false;
  end_load();
}

}  // namespace corvane
