#include "graph/graph_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <simdjson.h>
#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define CORVANE_HAVE_MIMALLOC_H 1
#endif

#include "graph/graph_file_builder.h"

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

// Reads up to `want` bytes, fewer only at the end of the file or on an error.
struct ReadOut {
  size_t n = 0;
  bool eof = false;
  bool error = false;
};
ReadOut read_up_to(int fd, char* dst, size_t want) {
  ReadOut r;
  while (r.n < want) {
    ssize_t got = ::read(fd, dst + r.n, want - r.n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      r.error = true;
      break;
    }
    if (got == 0) {
      r.eof = true;
      break;
    }
    r.n += static_cast<size_t>(got);
  }
  return r;
}

// The file text with the zeroed padding simdjson reads past the end. Large
// buffers ask for transparent huge pages: a 200 MB file otherwise costs some
// 50,000 page faults before the first byte is parsed.
class PaddedText {
 public:
  PaddedText() = default;
  PaddedText(const PaddedText&) = delete;
  PaddedText& operator=(const PaddedText&) = delete;
  ~PaddedText() {
    if (data_) std::free(data_);
  }

  bool load(const fs::path& path) {
    // O_NONBLOCK: a FIFO in the file's place is refused below, not waited on
    // (a regular file reads the same with it).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = read_all(fd);
    ::close(fd);
    return ok;
  }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }

 private:
  bool read_all(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size_t want = static_cast<size_t>(st.st_size);
    // Huge pages pay only for a big file; a small one gets just what it needs
    // (a 2 MB block per load of a tiny file is most of its cost).
    capacity_ = want + simdjson::SIMDJSON_PADDING;
    data_ = capacity_ >= (size_t(8) << 20) ? alloc_huge_pages(capacity_) : static_cast<char*>(std::malloc(capacity_));
    if (!data_) return false;
    const ReadOut r = read_up_to(fd, data_, want);  // ends early if the file shrank while we read it
    if (r.error) return false;
    size_ = r.n;
    std::memset(data_ + size_, 0, std::min(capacity_ - size_, size_t(simdjson::SIMDJSON_PADDING)));
    return true;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace

// --- the fast reader's graph side

struct GraphFileBuilder::Scratch {
  KeyCache keys;
  Converter conv;
  std::vector<PropEntry> props;
  std::vector<PropValue> labels;
  bool labels_present = false;
  PropValue last_labels;  // shared by the following nodes with the same labels
  bool have_last_labels = false;
  PropValue unknown;
  std::string last_from;
  NodeIndex last_src = NO_INDEX;
  // Relations with no props of their own share one map per type.
  std::vector<std::pair<PropValue, PropEntry*>> bare;
  std::vector<MultiDigraph::LoadedEdge> pending;  // relations of last_src not yet in the graph
  std::vector<PropValue> last_text_at;            // the last text at each props position
  dom::parser nested;
  explicit Scratch(MultiDigraph& g) : keys(g), conv{g} {}
};

GraphFileBuilder::GraphFileBuilder(MultiDigraph& g) : g_(g), s_(new Scratch(g)) {
  s_->unknown = g.make_shared_string("UNKNOWN");
}
GraphFileBuilder::~GraphFileBuilder() {
  g_.end_load();
  delete s_;
}

PropValue GraphFileBuilder::string_value(std::string_view s) { return g_.make_string(s); }
PropValue GraphFileBuilder::shared_string_value(std::string_view s) { return g_.make_shared_string(s); }

PropValue GraphFileBuilder::prop_string_value(size_t pos, std::string_view s) {
  std::vector<PropValue>& last = s_->last_text_at;
  if (pos >= last.size()) {
    if (pos >= 64) return g_.make_string(s);
    last.resize(pos + 1);
  }
  // Values are never changed in place, so one copy can serve every record.
  if (last[pos].is_string() && last[pos].str() == s) return last[pos];
  return last[pos] = g_.make_string(s);
}

bool GraphFileBuilder::nested_value(std::string_view json, bool shared_strings, PropValue& out) {
  dom::element el;
  if (s_->nested.parse(json.data(), json.size(), true).get(el)) return false;
  out = s_->conv.value(el, shared_strings);
  return true;
}

void GraphFileBuilder::prop(size_t pos, std::string_view key, const PropValue& v) {
  s_->props.push_back(PropEntry{s_->keys.get(pos, key), v});
}

void GraphFileBuilder::label(const PropValue& v) { s_->labels.push_back(v); }
void GraphFileBuilder::labels_present() { s_->labels_present = true; }
void GraphFileBuilder::set_next_id(int64_t v) { next_id_ = v; }

namespace {
bool same_value(const PropValue& a, const PropValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PropKind::Null:
      return true;
    case PropKind::Bool:
      return a.b == b.b;
    case PropKind::Int:
      return a.i == b.i;
    case PropKind::UInt:
      return a.u == b.u;
    case PropKind::Double:
      return std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
    case PropKind::String:
      return (a.s == b.s && a.size == b.size) || a.str() == b.str();
    default:
      return false;
  }
}
}  // namespace

bool GraphFileBuilder::end_node(std::string_view id) {
  Scratch& s = *s_;
  NodeIndex node = g_.add_node(id);
  AttrMap& attrs = g_.node_attrs(node);
  if (attrs.cap == 0) {
    attrs = MultiDigraph::adopt(g_.alloc_entries(s.props.size() + 1), 0);
    attrs.cap = static_cast<uint32_t>(s.props.size() + 1);
  }
  for (const PropEntry& e : s.props) g_.set_attr(attrs, e.key, e.value);
  PropValue labels;
  labels.kind = PropKind::Array;
  labels.arr = nullptr;
  labels.size = 0;
  if (s.labels_present && !s.labels.empty()) {
    // Arrays are never changed in place, so one copy serves every node that
    // carries the same labels.
    bool same = s.have_last_labels && s.last_labels.size == s.labels.size();
    for (size_t k = 0; same && k < s.labels.size(); ++k) same = same_value(s.last_labels.arr[k], s.labels[k]);
    if (!same) {
      PropValue* items = g_.alloc_values(s.labels.size());
      std::copy(s.labels.begin(), s.labels.end(), items);
      s.last_labels.kind = PropKind::Array;
      s.last_labels.size = static_cast<uint32_t>(s.labels.size());
      s.last_labels.arr = items;
      s.have_last_labels = true;
    }
    labels = s.last_labels;
  }
  g_.set_attr(attrs, MultiDigraph::KEY_LABELS, labels);
  s.props.clear();
  s.labels.clear();
  s.labels_present = false;
  ++nodes_;
  return true;
}

bool GraphFileBuilder::end_edge(std::string_view from, std::string_view to, const PropValue* type) {
  Scratch& s = *s_;
  const PropValue& type_value = type ? *type : s.unknown;
  AttrMap attrs;
  if (s.props.empty()) {
    auto it =
        std::find_if(s.bare.begin(), s.bare.end(), [&](const auto& b) { return same_value(b.first, type_value); });
    if (it == s.bare.end() && s.bare.size() < 16) {
      PropEntry* entry = g_.alloc_entries(1);
      *entry = PropEntry{MultiDigraph::KEY_TYPE, type_value};
      it = s.bare.emplace(s.bare.end(), type_value, entry);
    }
    if (it != s.bare.end()) attrs = MultiDigraph::share(it->second, 1);
  }
  if (attrs.size == 0) {
    attrs = MultiDigraph::adopt(g_.alloc_entries(s.props.size() + 1), 0);
    attrs.cap = static_cast<uint32_t>(s.props.size() + 1);
    g_.set_attr(attrs, MultiDigraph::KEY_TYPE, type_value);
    for (const PropEntry& e : s.props) g_.set_attr(attrs, e.key, e.value);
    s.props.clear();
  }
  if (s.last_src == NO_INDEX || from != s.last_from || !g_.alive(s.last_src)) {
    flush_edges();
    s.last_src = g_.add_node(from);
    s.last_from.assign(from);
  }
  s.pending.push_back(MultiDigraph::LoadedEdge{g_.add_node(to), attrs});
  ++edges_;
  return true;
}

void GraphFileBuilder::flush_edges() {
  Scratch& s = *s_;
  if (!s.pending.empty()) g_.load_edges(s.last_src, s.pending.data(), s.pending.size());
  s.pending.clear();
}

// --- the writer's layout

std::optional<RecordLayout> writer_layout(const char* text, size_t len) {
  static constexpr std::string_view head = "{\n  \"nodes\": [\n    {";
  static constexpr std::string_view middle = "\n  ],\n  \"edges\": [\n    {";
  static constexpr std::string_view end = "\n  ],\n  \"next_id\": ";
  if (len < head.size() || std::memcmp(text, head.data(), head.size()) != 0) return std::nullopt;
  RecordLayout l;
  l.nodes_open = head.find('[');
  const void* m = ::memmem(text + l.nodes_open, len - l.nodes_open, middle.data(), middle.size());
  if (!m) return std::nullopt;
  const size_t at = static_cast<size_t>(static_cast<const char*>(m) - text);
  l.nodes_close = at + middle.find(']');
  l.edges_open = at + middle.find('[');
  // What follows the relations is short: its last start within a few KB of the end.
  size_t from = std::max(l.edges_open, len > 4096 ? len - 4096 : size_t(0));
  size_t last = std::string_view::npos;
  while (const void* e = ::memmem(text + from, len - from, end.data(), end.size())) {
    last = static_cast<size_t>(static_cast<const char*>(e) - text);
    from = last + 1;
  }
  if (last == std::string_view::npos) return std::nullopt;
  l.edges_close = last + end.find(']');
  l.tail = last + end.find('"');
  return l;
}

std::vector<std::pair<size_t, size_t>> record_runs(const char* text, size_t open, size_t close, size_t target) {
  static constexpr std::string_view cut = ",\n    {";
  std::vector<std::pair<size_t, size_t>> runs;
  size_t pos = open;
  while (close - pos > target) {
    const char* from = text + pos + target;
    const void* hit = ::memmem(from, static_cast<size_t>(text + close - from), cut.data(), cut.size());
    if (!hit) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text);
    runs.emplace_back(pos, at);
    pos = at;
  }
  runs.emplace_back(pos, close);
  return runs;
}

// --- reading a file in the writer's layout as a stream

namespace {

enum class Streamed { done, not_layout, failed };

// The read buffers: a large one in huge pages.
char* alloc_buffer(size_t bytes) {
  return bytes >= (size_t(2) << 20) ? alloc_huge_pages(bytes) : static_cast<char*>(std::malloc(bytes));
}

// Reads a file block by block on a second thread, into two blocks taken in
// turn, so the copy out of the page cache runs beside the parsing. A block
// keeps HEAD bytes free in front of its data, where the reader puts the
// unread end of the block before it, so text stays in one piece.
class BlockFeeder {
 public:
  // A block with its padding ends inside its third 2 MB page.
  static constexpr size_t BLOCK = (size_t(4) << 20) - 4096;
  static constexpr size_t HEAD = size_t(2) << 20;
  static constexpr size_t SIZE = HEAD + BLOCK + simdjson::SIMDJSON_PADDING;

  explicit BlockFeeder(int fd) : fd_(fd) {
    for (auto& b : blocks_) b.reset(alloc_buffer(SIZE));
  }
  ~BlockFeeder() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
      }
      cv_.notify_all();
      thread_.join();
    }
  }
  bool ok() const { return blocks_[0] && blocks_[1]; }
  char* block(int k) const { return blocks_[k].get(); }

  using Filled = ReadOut;
  // Fills block k at once, on this thread.
  Filled fill_now(int k) { return fill(blocks_[k].get() + HEAD); }
  // Block k is filled on the feeding thread; take() waits for it.
  void post(int k) {
    posted_ = true;
    if (!thread_.joinable() && !no_thread_) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        no_thread_ = true;  // no thread to be had: read here instead
      }
    }
    if (no_thread_) {
      result_ = fill(blocks_[k].get() + HEAD);
      done_ = true;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = blocks_[k].get();
      done_ = false;
    }
    cv_.notify_all();
  }
  bool posted() const { return posted_; }
  Filled take() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return done_; });
    posted_ = false;
    return result_;
  }

 private:
  Filled fill(char* dst) {
    const Filled f = read_up_to(fd_, dst, BLOCK);
    std::memset(dst + f.n, 0, simdjson::SIMDJSON_PADDING);
    return f;
  }
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return quit_ || job_ != nullptr; });
      if (quit_) return;
      char* dst = job_ + HEAD;
      lock.unlock();
      Filled f = fill(dst);
      lock.lock();
      job_ = nullptr;
      result_ = f;
      done_ = true;
      cv_.notify_all();
    }
  }

  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  int fd_;
  std::unique_ptr<char, Free> blocks_[2];
  std::mutex m_;
  std::condition_variable cv_;
  char* job_ = nullptr;
  bool done_ = false;
  bool quit_ = false;
  bool posted_ = false;
  bool no_thread_ = false;
  Filled result_;
  std::thread thread_;
};

// The file read in blocks, each run of whole records parsed as soon as it is
// in: neither the file text nor the parser's buffers are ever the size of the
// file, and both stay hot in the cache. A file larger than one block is read
// ahead on a second thread (BlockFeeder). Anything unexpected is `failed` (the
// caller reads the file again the careful way); a file that does not start as
// the writer writes it is `not_layout`.
class StreamedReader {
 public:
  ~StreamedReader() {
    feeder_.reset();  // its thread reads from fd_
    if (fd_ >= 0) ::close(fd_);
    std::free(own_);
  }

  Streamed read(const fs::path& path, MultiDigraph& g, GraphFileLoad& result) {
    static constexpr std::string_view head = "{\n  \"nodes\": [\n    {";
    static constexpr std::string_view nodes_end = "\n  ],\n  \"edges\": [\n    {";
    static constexpr std::string_view edges_end = "\n  ],\n  \"next_id\": ";
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return Streamed::not_layout;
    if (!start(static_cast<size_t>(st.st_size))) return Streamed::not_layout;
    const size_t bom = len_ >= 3 && std::memcmp(buf_, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    if (len_ < bom + head.size() || std::memcmp(buf_ + bom, head.data(), head.size()) != 0) return Streamed::not_layout;

    g.clear();
    // Upper bounds from the file size: a node takes over 100 bytes of the
    // file, a relation over 60, and values take about half the file. Unused
    // room is never touched.
    g.reserve(static_cast<size_t>(st.st_size) / 100, static_cast<size_t>(st.st_size) / 60,
              static_cast<size_t>(st.st_size) / 2);
    GraphFileBuilder b(g);
    OndemandRuns runs;
    size_t pos = bom + head.find('[');
    if (!array(pos, nodes_end, [&](size_t open, size_t close) {
          return runs.nodes(buf_, open, close, cap_ + simdjson::SIMDJSON_PADDING, b);
        }))
      return Streamed::failed;
    pos += nodes_end.find('[') - nodes_end.find(']');
    if (!array(pos, edges_end, [&](size_t open, size_t close) {
          return runs.edges(buf_, open, close, cap_ + simdjson::SIMDJSON_PADDING, b);
        }))
      return Streamed::failed;
    pos += edges_end.find('"') - edges_end.find(']');
    if (feeder_ && !to_one_buffer(pos)) return Streamed::failed;  // the tail is read whole
    while (!eof_) {
      if (len_ == cap_ && !grow(2 * cap_)) return Streamed::failed;
      if (!fill()) return Streamed::failed;
    }
    if (!runs.tail(std::string_view(buf_ + pos, len_ - pos), b)) return Streamed::failed;
    result.parsed = true;
    result.fast = true;
    result.next_id = b.next_id();
    result.node_entries = b.nodes();
    result.edge_entries = b.edges();
    return Streamed::done;
  }

 private:
  static constexpr size_t RUN = size_t(1) << 20;

  // The first block. A small file gets a buffer of its own size (fuzzing loads
  // tiny files millions of times); one larger than a block is fed ahead.
  bool start(size_t file_size) {
    if (file_size <= BlockFeeder::BLOCK) return grow(std::min(4 * RUN, file_size + 1)) && fill();
    feeder_ = std::make_unique<BlockFeeder>(fd_);
    if (!feeder_->ok()) return false;
    if (!use_block(feeder_->fill_now(0), 0, 0)) return false;
    if (!eof_) feeder_->post(1);
    return true;
  }

  // Block k, just filled with `f`, becomes the text, after the `keep` bytes
  // the reader put in front of its data.
  bool use_block(const BlockFeeder::Filled& f, int k, size_t keep) {
    if (f.error) return false;
    current_ = k;
    buf_ = feeder_->block(k) + BlockFeeder::HEAD - keep;
    len_ = keep + f.n;
    cap_ = keep + BlockFeeder::BLOCK;
    eof_ = f.eof;
    return true;
  }

  // Keeps the unread text [pos, len_), reads on; pos becomes 0. A record
  // bigger than what is kept in front of a block moves the reading to one
  // growing buffer.
  bool advance(size_t& pos) {
    const size_t keep = len_ - pos;
    if (feeder_ && keep <= BlockFeeder::HEAD && feeder_->posted()) {
      const int next = 1 - current_;
      const BlockFeeder::Filled f = feeder_->take();
      std::memcpy(feeder_->block(next) + BlockFeeder::HEAD - keep, buf_ + pos, keep);
      pos = 0;
      if (!use_block(f, next, keep)) return false;
      if (!eof_) feeder_->post(1 - next);
      return true;
    }
    if (feeder_ && !to_one_buffer(pos)) return false;
    std::memmove(buf_, buf_ + pos, len_ - pos);
    len_ -= pos;
    pos = 0;
    if (len_ == cap_ && !grow(2 * cap_)) return false;
    return fill();
  }

  // From the two fed blocks to one buffer read on this thread: the unread text
  // and whatever the feeding thread has read since.
  bool to_one_buffer(size_t& pos) {
    BlockFeeder::Filled f;
    const bool more = feeder_->posted();
    if (more) f = feeder_->take();
    if (f.error) return false;
    const size_t keep = len_ - pos;
    const size_t cap = std::max(4 * RUN, 2 * (keep + f.n));
    char* p = alloc_buffer(cap + simdjson::SIMDJSON_PADDING);
    if (!p) return false;
    std::memcpy(p, buf_ + pos, keep);
    if (more) std::memcpy(p + keep, feeder_->block(1 - current_) + BlockFeeder::HEAD, f.n);
    std::free(own_);
    own_ = p;
    buf_ = p;
    len_ = keep + f.n;
    cap_ = cap;
    if (more) eof_ = f.eof;
    std::memset(buf_ + len_, 0, simdjson::SIMDJSON_PADDING);
    pos = 0;
    feeder_.reset();
    return true;
  }

  // The records of one array, from its '[' at `pos` up to the first `end`
  // (which starts with the line of its ']'); `pos` ends on that ']'.
  template <class Read>
  bool array(size_t& pos, std::string_view end, Read&& read) {
    static constexpr std::string_view cut = ",\n    {";
    for (;;) {
      if (const char* e = find(pos, end)) {
        const size_t close = static_cast<size_t>(e - buf_) + end.find(']');
        for (auto [open, last] : record_runs(buf_, pos, close, RUN))
          if (!read(open, last)) return false;
        pos = close;
        return true;
      }
      if (eof_) return false;
      while (len_ - pos > RUN + cut.size()) {
        const void* hit = ::memmem(buf_ + pos + RUN, len_ - pos - RUN, cut.data(), cut.size());
        if (!hit) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - buf_);
        if (!read(pos, at)) return false;
        pos = at;
      }
      if (!advance(pos)) return false;
    }
  }

  // The first `marker` (which holds a ']') in the buffer from `from`. A search
  // for its ']' is much cheaper than a general substring search: relations have
  // no ']' at all, nodes one per record.
  const char* find(size_t from, std::string_view marker) const {
    const size_t back = marker.find(']');
    const char* stop = buf_ + len_;
    for (const char* p = buf_ + from + back; p < stop; ++p) {
      p = static_cast<const char*>(std::memchr(p, ']', static_cast<size_t>(stop - p)));
      if (!p) break;
      if (static_cast<size_t>(stop - (p - back)) >= marker.size() &&
          std::memcmp(p - back, marker.data(), marker.size()) == 0)
        return p - back;
    }
    return nullptr;
  }

  // One buffer of its own (never a fed block).
  bool grow(size_t cap) {
    char* p = alloc_buffer(cap + simdjson::SIMDJSON_PADDING);
    if (!p) return false;
    if (len_) std::memcpy(p, buf_, len_);
    std::free(own_);
    own_ = buf_ = p;
    cap_ = cap;
    return true;
  }

  // Reads until the buffer is full or the file ends.
  bool fill() {
    if (!eof_) {
      const ReadOut r = read_up_to(fd_, buf_ + len_, cap_ - len_);
      if (r.error) return false;
      len_ += r.n;
      eof_ = r.eof;
    }
    std::memset(buf_ + len_, 0, simdjson::SIMDJSON_PADDING);
    return true;
  }

  int fd_ = -1;
  std::unique_ptr<BlockFeeder> feeder_;
  int current_ = 0;  // the fed block the text is in
  char* own_ = nullptr;
  char* buf_ = nullptr;
  size_t cap_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
};

}  // namespace

// --- loading

#ifdef CORVANE_HAVE_MIMALLOC_H
// mimalloc takes over malloc in the executables (not in every test build), so
// it is asked for by a weak reference.
#pragma weak mi_option_enable
#endif

namespace {
// The node and relation arrays of a large graph are big allocations: with 2 MB
// pages (where the system grants them) their first touch costs a fraction of
// the page faults. mimalloc reads this option for its small-object pages only
// when the process starts, so those keep 4 KB pages.
void ask_for_large_pages(size_t file_size) {
#ifdef CORVANE_HAVE_MIMALLOC_H
  static bool asked = false;
  if (asked || file_size < (size_t(64) << 20) || !&mi_option_enable) return;
  asked = true;
  mi_option_enable(mi_option_large_os_pages);
#else
  (void)file_size;
#endif
}
}  // namespace

GraphFileLoad load_graph_file(const fs::path& path, MultiDigraph& g, GraphReader reader) {
  GraphFileLoad result;
  {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec) ask_for_large_pages(static_cast<size_t>(size));
  }
  bool fast = reader == GraphReader::automatic && ondemand_reader_usable();
  if (fast) {
    StreamedReader streamed;
    switch (streamed.read(path, g, result)) {
      case Streamed::done:
        return result;
      case Streamed::failed:  // the careful reader finds what and where
        result = GraphFileLoad();
        g.clear();
        fast = false;
        break;
      case Streamed::not_layout:
        break;
    }
  }
  PaddedText text;
  if (!text.load(path)) {
    result.error = std::string("无法读取文件: ") + simdjson::error_message(simdjson::IO_ERROR);
    return result;
  }
  // A file saved by a Windows editor starts with a UTF-8 byte-order mark; both readers skip it.
  const size_t bom = text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  const char* json = text.data() + bom;
  const size_t json_size = text.size() - bom;
  if (fast) {
    g.clear();
    // Upper bounds from the text size: a node takes over 100 bytes of the
    // file, a relation over 60. Unused room is never touched.
    g.reserve(text.size() / 100, text.size() / 60);
    GraphFileBuilder b(g);
    if (read_graph_text_ondemand(json, json_size, text.capacity() - bom, b)) {
      result.parsed = true;
      result.fast = true;
      result.next_id = b.next_id();
      result.node_entries = b.nodes();
      result.edge_entries = b.edges();
      return result;
    }
    // Something unusual: the careful reader finds what and where.
    g.clear();
  }
  dom::parser parser;
  dom::element root;
  if (auto err = parser.parse(json, json_size, false).get(root)) {
    g.clear();
    result.error = std::string("JSON 解析失败: ") + simdjson::error_message(err);
    return result;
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
        if (e.get(o) || o["from"].get(from_el) || o["to"].get(to_el) || !id_text(from_el, from) || !id_text(to_el, to))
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
        g.load_edge(last_src, dst, attrs);
        ++index;
      }
      g.end_load();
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
  // simdjson's check: the writer meets every string of a large graph.
  if (!simdjson::validate_utf8(s.data(), s.size())) {
    // Broken UTF-8 only comes from callers' records; let the JSON library mend it.
    out += dump_json(ojson(std::string(s)));
    return;
  }
  append_valid_json_string(out, s);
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
    case PropKind::Null:
      out += "null";
      break;
    case PropKind::Bool:
      out += v.b ? "true" : "false";
      break;
    case PropKind::Int:
      append_integer(out, v.i);
      break;
    case PropKind::UInt:
      append_integer(out, v.u);
      break;
    case PropKind::Double:
      out += json_double_text(v.d);
      break;
    case PropKind::String:
      append_string(out, v.str());
      break;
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
    case PropKind::Object:
      append_entries(out, g, v.obj, v.obj + v.size, depth);
      break;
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

extern const char ONDEMAND_KERNEL[];

const char* ondemand_kernel_name() { return ONDEMAND_KERNEL; }

bool ondemand_reader_usable() {
  static const bool usable = [] {
    std::string kernel = ONDEMAND_KERNEL;
    if (kernel == "fallback") return false;  // the DOM picks a faster kernel at run time
    const simdjson::implementation* impl = simdjson::get_available_implementations()[kernel];
    return impl != nullptr && impl->supported_by_runtime_system();
  }();
  return usable;
}

std::string graph_parser_kernel() {
  if (ondemand_reader_usable()) return std::string(ondemand_kernel_name()) + " (On-Demand)";
  return simdjson::get_active_implementation()->name();
}

}  // namespace corvane
