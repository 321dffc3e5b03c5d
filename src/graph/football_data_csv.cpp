/*
 * Turns match files in the football-data CSV layout into CsvMatch records. Text is cut into lines
 * in one of two ways: parse_football_data_csv splits a string in memory, and
 * read_football_data_csv reads a file in blocks and joins a line that crosses a block edge. Both
 * feed the same CsvLines. Its first non-blank line is the header, which maps column names to
 * positions; each later line becomes one match, and the first bad line throws an error naming the
 * source and line number. After the last line, finish() must be called, since it is what refuses a
 * text with no header. read_football_data_files expands folders and passes each file whatever room
 * is left under CSV_MAX_MATCHES.
 */
#include "graph/football_data_csv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "base/local_time.h"
#include "base/plain_files.h"
#include "base/text.h"
#include "base/utf8.h"

namespace corvane {

namespace {

// One CSV line split at commas; a quoted field may hold commas and doubled quotes.
std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> out;
  std::string field;
  bool quoted = false;
  // A quote starts quoting even in the middle of a field, so a"b,c"d gives the single field ab,cd.
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field is always pushed, so "a," gives two fields and an empty line gives one empty
  // field.
  out.push_back(std::move(field));
  return out;
}

// Only spaces and tabs are trimmed; other whitespace stays in the value.
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::optional<int> whole(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "3.0" and " 3" fail; a leading '-' is accepted, which is
  // why callers check for negative goals themselves.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<double> price(std::string_view s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "inf" and "nan" parse, so the isfinite check is what rejects them; a price of exactly 1.0 or
  // less is also refused.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty() || !std::isfinite(v) || v <= 1.0) return std::nullopt;
  return v;
}

// Column sets of win/draw/loss prices, in the order they are preferred.
constexpr const char* ODDS_SETS[][3] = {{"PSCH", "PSCD", "PSCA"},       {"AvgCH", "AvgCD", "AvgCA"},
                                        {"B365CH", "B365CD", "B365CA"}, {"PSH", "PSD", "PSA"},
                                        {"AvgH", "AvgD", "AvgA"},       {"B365H", "B365D", "B365A"}};

}  // namespace

std::optional<std::string> csv_date(std::string_view text) {
  std::string t = trim(text);
  size_t s1 = t.find('/');
  // s2 is npos when there is no first slash or no second one; an extra slash leaves "3/24" in the
  // year, and whole rejects that.
  size_t s2 = s1 == std::string::npos ? s1 : t.find('/', s1 + 1);
  if (s2 == std::string::npos) return std::nullopt;
  auto d = whole(std::string_view(t).substr(0, s1));
  auto m = whole(std::string_view(t).substr(s1 + 1, s2 - s1 - 1));
  std::string_view ys = std::string_view(t).substr(s2 + 1);
  auto y = whole(ys);
  if (!d || !m || !y || (ys.size() != 2 && ys.size() != 4)) return std::nullopt;
  // Example: "5/3/24" gives d=5, m=3, y=24, so the year is 2024 and the result is "2024-03-05"; a
  // three-digit year is refused just above.
  int year = ys.size() == 2 ? 2000 + *y : *y;
  if (year < CSV_FIRST_YEAR || year > CSV_LAST_YEAR) return std::nullopt;
  std::string day = fmt::format("{:04d}-{:02d}-{:02d}", year, *m, *d);
  if (!is_valid_day(day)) return std::nullopt;
  return day;
}

namespace {

// Lines in, matches out: the same rules for a text in memory and a file read in blocks.
class CsvLines {
 public:
  CsvLines(std::string source, size_t max_matches) : source_(std::move(source)), max_matches_(max_matches) {}

  void line(std::string_view line) {
    ++line_no_;
    // The byte-order mark can only be on the first line, even when that line was joined across
    // blocks.
    if (line_no_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Names are stored as they are read: a text in another encoding would become
    // replacement characters, and two different clubs one.
    if (!is_valid_utf8(line)) throw fail("不是 UTF-8 文本（可能是 GBK 或 Latin-1 编码），请先把文件转成 UTF-8");
    std::vector<std::string> f = split_csv_line(line);
    bool blank = true;
    for (const auto& v : f)
      if (!trim(v).empty()) blank = false;
    // Lines of only commas and blanks are skipped but still counted, so later line numbers match
    // the file.
    if (blank) return;
    if (header_) {
      // emplace keeps the first position of a repeated column name.
      for (size_t k = 0; k < f.size(); ++k) col_.emplace(trim(f[k]), k);
      for (const char* need : {"Div", "Date", "HomeTeam", "AwayTeam", "FTHG", "FTAG"})
        if (!col_.count(need)) throw fail(fmt::format("缺少列 {}", need));
      header_ = false;
      return;
    }
    auto cell = [&](const char* name) -> std::string {
      auto it = col_.find(name);
      // A row shorter than the header gives "" for its missing cells, which then fails the
      // required checks or leaves odds empty.
      if (it == col_.end() || it->second >= f.size()) return "";
      return trim(f[it->second]);
    };
    CsvMatch m;
    m.line = line_no_;
    m.div = cell("Div");
    m.home = cell("HomeTeam");
    m.away = cell("AwayTeam");
    if (m.div.empty() || m.home.empty() || m.away.empty()) throw fail("缺少联赛或球队名");
    if (to_lower_unicode(m.home) == to_lower_unicode(m.away)) throw fail(fmt::format("主队与客队相同：{}", m.home));
    std::string date_text = cell("Date");
    auto date = csv_date(date_text);
    if (!date) throw fail(fmt::format("日期无法读取：{}", date_text));
    m.date = *date;
    auto hg = whole(cell("FTHG"));
    auto ag = whole(cell("FTAG"));
    if (!hg || !ag || *hg < 0 || *ag < 0) throw fail(fmt::format("比分无法读取：{}-{}", cell("FTHG"), cell("FTAG")));
    if (*hg > CSV_MAX_GOALS || *ag > CSV_MAX_GOALS)
      throw fail(fmt::format("比分超出 0–{}：{}-{}", CSV_MAX_GOALS, *hg, *ag));
    m.home_goals = *hg;
    m.away_goals = *ag;
    // A set with even one missing or invalid price is passed over whole; prices from different
    // sets are never mixed.
    for (const auto& set : ODDS_SETS) {
      auto h = price(cell(set[0])), d = price(cell(set[1])), a = price(cell(set[2]));
      if (h && d && a) {
        m.odds = std::array<double, 3>{*h, *d, *a};
        break;
      }
    }
    // The limit is checked before the push, so exactly max_matches matches fit, and 0 refuses the
    // first match.
    if (out_.size() >= max_matches_) throw fail(fmt::format("场次超过上限 {}，不予导入", max_matches_));
    out_.push_back(std::move(m));
  }

  std::vector<CsvMatch> finish() {
    if (header_) {
      line_no_ = std::max(line_no_, 1);
      throw fail("没有表头");
    }
    return std::move(out_);
  }

  std::runtime_error fail(const std::string& why) const {
    return std::runtime_error(fmt::format("{} 第 {} 行：{}", source_, line_no_, why));
  }

 private:
  std::string source_;
  size_t max_matches_;
  std::vector<CsvMatch> out_;
  std::unordered_map<std::string, size_t> col_;
  int line_no_ = 0;
  bool header_ = true;
};

}  // namespace

std::vector<CsvMatch> parse_football_data_csv(std::string_view text, const std::string& source) {
  CsvLines lines(source, CSV_MAX_MATCHES);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    lines.line(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    // A last line with no newline is still read; a final '\n' adds no empty line.
    pos = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines.finish();
}

std::vector<CsvMatch> read_football_data_csv(const std::filesystem::path& file, size_t max_matches,
                                             size_t block_bytes) {
  // Line faults name only the file name; open and read faults below name the full path.
  const std::string name = file.filename().string();
  InputFile in = open_input_file(file);
  if (!in.ok()) throw std::runtime_error(fmt::format("无法读取 {}：{}", file.string(), in.problem()));
  auto too_large = [&](std::uintmax_t size) {
    return std::runtime_error(
        fmt::format("{} 大小 {} 字节，超过上限 {} MiB，不予读取", file.string(), size, CSV_MAX_FILE_BYTES >> 20));
  };
  if (in.size() > CSV_MAX_FILE_BYTES) throw too_large(in.size());
  CsvLines lines(name, max_matches);
  std::string pending;  // the line not yet ended
  // At least one byte, so a block_bytes of 0 still makes progress.
  std::vector<char> block(std::max<size_t>(block_bytes, 1));
  std::uintmax_t total = 0;
  for (;;) {
    long n = in.read(block.data(), block.size());
    if (n < 0) throw std::runtime_error(fmt::format("无法读取 {}：{}", file.string(), io_error_text(errno)));
    if (n == 0) break;
    total += static_cast<std::uintmax_t>(n);
    // The size is checked again while reading, in case the file grew after the first check.
    if (total > CSV_MAX_FILE_BYTES) throw too_large(total);  // grew while read
    std::string_view chunk(block.data(), static_cast<size_t>(n));
    for (size_t nl; (nl = chunk.find('\n')) != std::string_view::npos; chunk.remove_prefix(nl + 1)) {
      // A line wholly inside one block goes straight to CsvLines without a copy.
      if (pending.empty()) {
        lines.line(chunk.substr(0, nl));
      } else {
        pending.append(chunk.substr(0, nl));
        lines.line(pending);
        pending.clear();
      }
    }
    // Text after the last newline waits in pending for the next block.
    pending.append(chunk);
  }
  if (!pending.empty()) lines.line(pending);
  return lines.finish();
}

std::vector<std::filesystem::path> csv_input_files(const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  std::vector<fs::path> paths;
  for (const auto& name : names) {
    std::error_code ec;
    // With an error code, a missing path reads as not a folder and is taken as a file, so it fails
    // later when opened.
    if (!fs::is_directory(name, ec)) {
      paths.emplace_back(name);
      continue;
    }
    std::vector<fs::path> found;
    for (fs::directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".csv") found.push_back(it->path());
    if (ec) throw std::runtime_error(fmt::format("无法读取文件夹 {}：{}", name, ec.message()));
    if (found.empty()) throw std::runtime_error(fmt::format("文件夹 {} 中没有 .csv 文件", name));
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
  }
  return paths;
}

std::vector<CsvMatch> read_football_data_files(const std::vector<std::string>& names) {
  std::vector<CsvMatch> matches;
  for (const auto& path : csv_input_files(names)) {
    // Example: once earlier files hold 1,000,000 matches, the next file gets a limit of 0, and its
    // first match throws.
    auto part = read_football_data_csv(path, CSV_MAX_MATCHES - matches.size());
    matches.insert(matches.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return matches;
}

}  // namespace corvane
