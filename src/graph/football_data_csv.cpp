#include "graph/football_data_csv.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "base/local_time.h"

namespace corvane {

namespace {

// One CSV line split at commas; a quoted field may hold commas and doubled quotes.
std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> out;
  std::string field;
  bool quoted = false;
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
  out.push_back(std::move(field));
  return out;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

std::optional<int> whole(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<double> price(std::string_view s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty() || !std::isfinite(v) || v <= 1.0) return std::nullopt;
  return v;
}

// Column sets of win/draw/loss prices, in the order they are preferred.
constexpr const char* ODDS_SETS[][3] = {{"PSCH", "PSCD", "PSCA"}, {"AvgCH", "AvgCD", "AvgCA"},
                                         {"B365CH", "B365CD", "B365CA"}, {"PSH", "PSD", "PSA"},
                                         {"AvgH", "AvgD", "AvgA"},       {"B365H", "B365D", "B365A"}};

}  // namespace

std::optional<std::string> csv_date(std::string_view text) {
  std::string t = trim(text);
  size_t s1 = t.find('/');
  size_t s2 = s1 == std::string::npos ? s1 : t.find('/', s1 + 1);
  if (s2 == std::string::npos) return std::nullopt;
  auto d = whole(std::string_view(t).substr(0, s1));
  auto m = whole(std::string_view(t).substr(s1 + 1, s2 - s1 - 1));
  std::string_view ys = std::string_view(t).substr(s2 + 1);
  auto y = whole(ys);
  if (!d || !m || !y || (ys.size() != 2 && ys.size() != 4)) return std::nullopt;
  int year = ys.size() == 2 ? 2000 + *y : *y;
  std::string day = fmt::format("{:04d}-{:02d}-{:02d}", year, *m, *d);
  if (!is_valid_day(day)) return std::nullopt;
  return day;
}

std::vector<CsvMatch> parse_football_data_csv(std::string_view text, const std::string& source) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  auto fail = [&](int line, const std::string& why) {
    return std::runtime_error(fmt::format("{} 第 {} 行：{}", source, line, why));
  };
  std::vector<CsvMatch> out;
  std::unordered_map<std::string, size_t> col;
  int line_no = 0;
  size_t pos = 0;
  bool header = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> f = split_csv_line(line);
    bool blank = true;
    for (const auto& v : f)
      if (!trim(v).empty()) blank = false;
    if (blank) continue;
    if (header) {
      for (size_t k = 0; k < f.size(); ++k) col.emplace(trim(f[k]), k);
      for (const char* need : {"Div", "Date", "HomeTeam", "AwayTeam", "FTHG", "FTAG"})
        if (!col.count(need)) throw fail(line_no, fmt::format("缺少列 {}", need));
      header = false;
      continue;
    }
    auto cell = [&](const char* name) -> std::string {
      auto it = col.find(name);
      if (it == col.end() || it->second >= f.size()) return "";
      return trim(f[it->second]);
    };
    CsvMatch m;
    m.line = line_no;
    m.div = cell("Div");
    m.home = cell("HomeTeam");
    m.away = cell("AwayTeam");
    if (m.div.empty() || m.home.empty() || m.away.empty()) throw fail(line_no, "缺少联赛或球队名");
    std::string date_text = cell("Date");
    auto date = csv_date(date_text);
    if (!date) throw fail(line_no, fmt::format("日期无法读取：{}", date_text));
    m.date = *date;
    auto hg = whole(cell("FTHG"));
    auto ag = whole(cell("FTAG"));
    if (!hg || !ag || *hg < 0 || *ag < 0)
      throw fail(line_no, fmt::format("比分无法读取：{}-{}", cell("FTHG"), cell("FTAG")));
    m.home_goals = *hg;
    m.away_goals = *ag;
    for (const auto& set : ODDS_SETS) {
      auto h = price(cell(set[0])), d = price(cell(set[1])), a = price(cell(set[2]));
      if (h && d && a) {
        m.odds = std::array<double, 3>{*h, *d, *a};
        break;
      }
    }
    out.push_back(std::move(m));
  }
  if (header) throw fail(line_no == 0 ? 1 : line_no, "没有表头");
  return out;
}

std::vector<CsvMatch> read_football_data_csv(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("无法读取文件：" + file.string());
  std::ostringstream buf;
  buf << in.rdbuf();
  return parse_football_data_csv(buf.str(), file.filename().string());
}

}  // namespace corvane
