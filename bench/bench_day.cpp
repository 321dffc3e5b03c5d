// The whole day end to end: the real `corvane --cli` against the fake lottery
// server on loopback, with a generated history graph in a temporary ROOT.
// Wall time counts from spawn to exit, so the graph load is included; the
// generation of the graph and of the day's answer is not.
//
//   bench_day [--matches N] [--day-matches M] [--keep]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <simdjson.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "graph/sample_graph.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"

using namespace corvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The best wall time of the runs is compared against this limit in the final "met" / "not met"
// line.
constexpr double GOAL_MS = 2000;
// Number of timed runs. Only the first starts with the graph and program evicted from the page
// cache, and the fastest run is the one reported.
constexpr int RUNS = 3;

// Elapsed milliseconds on the steady clock, as a fraction, so it is unaffected by wall-clock
// changes.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// ---- the day's fixtures, taken from the graph ------------------------------

struct Pairing {
  std::string league, home, away;  // Chinese names as the graph stores them
};

// One Match node as read from the file. The uids are turned into Chinese names only after every
// Team node has been seen.
struct GraphMatch {
  std::string league, home_uid, away_uid;
};

// When get_string reports an error, for example because the value is not a string, an empty view
// is returned. A mistyped field therefore reads as empty instead of throwing.
std::string_view text_field(simdjson::ondemand::value v) {
  std::string_view s;
  return v.get_string().get(s) ? std::string_view() : s;
}

// The most recent fixtures of each league (one club once in the whole day),
// taken one league at a time so the day mixes the well-known and the minor leagues.
std::vector<Pairing> pick_pairings(const std::string& graph_text, size_t wanted) {
  // simdjson needs padding after the input, so the text is copied into a padded buffer before
  // parsing.
  simdjson::padded_string padded(graph_text);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc = parser.iterate(padded);

  // club_of maps a short-name node to the main node before it, so both uids stand for one club.
  // With that mapping, the one-club-per-day rule catches either spelling.
  std::unordered_map<std::string, std::string> name_of, club_of;  // uid -> name_zh, uid -> club's main uid
  // Relies on file order. A short-name node is attached to whichever main Team node came last.
  std::string last_main_uid;
  std::vector<GraphMatch> matches;
  std::vector<std::string> league_order;
  for (auto node : doc["nodes"].get_array()) {
    simdjson::ondemand::object obj = node.get_object();
    std::string label;
    // Only the first label of a node decides its kind.
    for (auto l : obj["labels"].get_array())
      if (label.empty()) label = std::string(text_field(l.value()));
    simdjson::ondemand::object props = obj["props"].get_object();
    // Leagues are visited in the order they appear in the file. That order drives the rotation
    // below.
    if (label == "League") {
      league_order.emplace_back(text_field(props["name"].value()));
    } else if (label == "Team") {
      std::string uid, name, zh;
      for (auto f : props) {
        std::string_view key = f.unescaped_key();
        if (key == "uid")
          uid = text_field(f.value());
        else if (key == "name")
          name = text_field(f.value());
        else if (key == "name_zh")
          zh = text_field(f.value());
      }
      // A club's lottery short name is stored as a second node right after it, named alike in both languages.
      bool second_node = name == zh && !last_main_uid.empty();
      if (!second_node) last_main_uid = uid;
      club_of[uid] = last_main_uid;
      name_of[uid] = zh;
    } else if (label == "Match") {
      GraphMatch m;
      std::string id;
      for (auto f : props) {
        std::string_view key = f.unescaped_key();
        if (key == "match_id")
          id = text_field(f.value());
        else if (key == "league_name")
          m.league = text_field(f.value());
        else if (key == "home_uid")
          m.home_uid = text_field(f.value());
        else if (key == "away_uid")
          m.away_uid = text_field(f.value());
      }
      // Matches with an empty match_id are dropped as well.
      if (!id.empty() && id.back() != 'b') matches.push_back(std::move(m));  // "…b": a saved-again copy
    }
  }

  // uid pairs per league, newest first
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> per_league;
  // Walking backwards puts later file entries first. A match is kept only when both of its uids
  // belong to known Team nodes.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it)
    if (name_of.count(it->home_uid) && name_of.count(it->away_uid))
      per_league[it->league].emplace_back(it->home_uid, it->away_uid);
  std::vector<Pairing> day;
  std::unordered_set<std::string> clubs;
  std::map<std::string, size_t> next;
  // Round robin over the leagues. Each pass takes at most one pairing per league, and the loop
  // stops once a full pass adds nothing or enough pairings exist. Example: leagues A and B with
  // wanted = 3 give A1, B1, A2.
  for (bool progress = true; progress && day.size() < wanted;) {
    progress = false;
    for (const auto& league : league_order) {
      // operator[] creates an empty list for a league that has no usable matches. Such a league
      // simply contributes nothing.
      const auto& list = per_league[league];
      // k is a reference into next[league], so skipped pairings stay skipped across passes. The
      // break skips ++k, which leaves the taken pairing at the cursor. On the next pass its clubs
      // are already used, so it is passed over.
      for (size_t& k = next[league]; k < list.size() && day.size() < wanted; ++k) {
        const auto& [home, away] = list[k];
        if (clubs.count(club_of[home]) || clubs.count(club_of[away])) continue;
        clubs.insert(club_of[home]);
        clubs.insert(club_of[away]);
        day.push_back({league, name_of[home], name_of[away]});
        progress = true;
        break;
      }
    }
  }
  // This can hold fewer than wanted pairings. main checks the size and stops.
  return day;
}

// ---- plausible odds from a Poisson score model -----------------------------

constexpr int MAXG = 10;

// The Poisson probability is computed in log space through lgamma, so large k cannot overflow a
// factorial. lambda must be positive for the log. Example: k = 0 gives exp(-lambda).
double poisson(int k, double lambda) { return std::exp(-lambda + k * std::log(lambda) - std::lgamma(k + 1.0)); }

// Example: p = 0.5 with a margin of 0.12 gives 1/0.56 = 1.7857, printed as "1.79". p = 0.005 with
// 0.30 gives 153.8 and one decimal. p = 0 gives infinity, which is clamped to "999.0".
std::string odds_text(double p, double margin) {
  double odds = std::clamp(1.0 / (p * (1 + margin)), 1.01, 999.0);
  return odds < 100 ? fmt::format("{:.2f}", odds) : fmt::format("{:.1f}", odds);
}

// Every pool starts with an empty goal line and the same update stamp. Only HHAD fills in the goal
// line afterwards.
ojson pool_record(const std::string& date, const std::string& time) {
  return ojson{{"goalLine", ""}, {"goalLineValue", ""}, {"updateDate", date}, {"updateTime", time}};
}

// The result is read from the home side: 'h' home win, 'd' draw, 'a' away win.
char result_of(int h, int a) { return h > a ? 'h' : h == a ? 'd' : 'a'; }

ojson pool_list_entry(const char* code, long long id, bool single) {
  return ojson{{"allUp", 1},   {"bettingAllup", 1},   {"bettingSingle", single ? 1 : 0}, {"poolCode", code},
               {"poolId", id}, {"poolOddsType", "F"}, {"poolStatus", "Selling"},         {"single", single ? 1 : 0}};
}

// k makes this match's team, match and pool ids distinct. Because rng is shared and advanced in
// call order, the same day list always gets the same odds.
ojson day_match(const Pairing& p, int k, std::mt19937_64& rng, const std::string& business_date,
                const std::string& weekday, std::time_t kickoff, const std::string& stamp_date) {
  std::uniform_real_distribution<double> home_l(0.8, 2.3), away_l(0.5, 1.8);
  const double lh = home_l(rng), la = away_l(rng);
  // Each side is cut off at MAXG goals. The probability beyond that is dropped, so the grid sums
  // to slightly less than 1.
  double score[MAXG + 1][MAXG + 1];
  for (int h = 0; h <= MAXG; ++h)
    for (int a = 0; a <= MAXG; ++a) score[h][a] = poisson(h, lh) * poisson(a, la);
  const std::string stamp_time = "20:00:00";

  ojson m = ojson::object();
  m["awayRank"] = fmt::format("[{}{}]", p.league, 1 + k % 16);
  m["awayTeamAbbName"] = p.away;
  m["awayTeamAllName"] = p.away;
  // Home is 5000 + 2k and away is 5000 + 2k + 1, so no two matches share a team id.
  m["awayTeamId"] = 5000 + 2 * k + 1;
  m["businessDate"] = business_date;

  // Correct score: the 28 listed scores and three "other" outcomes.
  ojson crs = pool_record(stamp_date, stamp_time);
  double other[3] = {0, 0, 0};
  for (int h = 0; h <= MAXG; ++h)
    for (int a = 0; a <= MAXG; ++a) {
      // The listed scores are 0-0 to 3-3 (4 scores), home wins up to 5-2 (12 scores) and the
      // mirrored away wins (12 scores), which makes 28. Everything else is added to the home, draw
      // or away "other" bucket.
      bool listed = h == a ? h <= 3 : (h > a ? h <= 5 && a <= 2 : a <= 5 && h <= 2);
      if (listed)
        crs[fmt::format("s{:02}s{:02}", h, a)] = odds_text(score[h][a], 0.30);
      else
        other[h > a ? 0 : h == a ? 1 : 2] += score[h][a];
    }
  crs["s1sh"] = odds_text(other[0], 0.30);
  crs["s1sd"] = odds_text(other[1], 0.30);
  crs["s1sa"] = odds_text(other[2], 0.30);
  m["crs"] = crs;

  double had[3] = {0, 0, 0};
  // The handicap leans against the stronger side and is never level.
  int line = std::clamp(static_cast<int>(std::lround(la - lh)), -2, 2);
  if (line == 0) line = lh >= la ? -1 : 1;
  double hhad[3] = {0, 0, 0};
  double goals[8] = {0};
  for (int h = 0; h <= MAXG; ++h)
    for (int a = 0; a <= MAXG; ++a) {
      had[h > a ? 0 : h == a ? 1 : 2] += score[h][a];
      // The handicap is added to the home goals before the result is judged.
      hhad[h + line > a ? 0 : h + line == a ? 1 : 2] += score[h][a];
      // Bucket 7 collects every total of seven goals or more.
      goals[std::min(h + a, 7)] += score[h][a];
    }
  ojson had_pool = pool_record(stamp_date, stamp_time);
  // The margins differ by pool: 12% for HAD and HHAD, 30% for correct score, 25% for half/full
  // time and 20% for total goals.
  had_pool["h"] = odds_text(had[0], 0.12);
  had_pool["d"] = odds_text(had[1], 0.12);
  had_pool["a"] = odds_text(had[2], 0.12);
  m["had"] = had_pool;

  // Half time / full time: first half a Poisson of 45% of each side's rate.
  std::map<std::string, double> hafu;
  // Each half is cut off at 6 goals per side. The second half uses the remaining 55% of the rate,
  // so both halves add up to the full-match rate.
  for (int h1 = 0; h1 <= 6; ++h1)
    for (int a1 = 0; a1 <= 6; ++a1) {
      double p1 = poisson(h1, 0.45 * lh) * poisson(a1, 0.45 * la);
      for (int h2 = 0; h2 <= 6; ++h2)
        for (int a2 = 0; a2 <= 6; ++a2) {
          double p2 = poisson(h2, 0.55 * lh) * poisson(a2, 0.55 * la);
          // The key is the half-time result followed by the full-time result. Example: "hd" means
          // home led at half time and the match ended level.
          hafu[std::string{result_of(h1, a1), result_of(h1 + h2, a1 + a2)}] += p1 * p2;
        }
    }
  ojson hafu_pool = pool_record(stamp_date, stamp_time);
  for (const char* key : {"aa", "ad", "ah", "da", "dd", "dh", "ha", "hd", "hh"})
    hafu_pool[key] = odds_text(hafu[key], 0.25);
  m["hafu"] = hafu_pool;

  ojson hhad_pool = pool_record(stamp_date, stamp_time);
  // "{:+d}" always shows the sign, giving "-1" or "+1". The value field becomes "-1.00".
  hhad_pool["goalLine"] = fmt::format("{:+d}", line);
  hhad_pool["goalLineValue"] = fmt::format("{:+d}.00", line);
  hhad_pool["h"] = odds_text(hhad[0], 0.12);
  hhad_pool["d"] = odds_text(hhad[1], 0.12);
  hhad_pool["a"] = odds_text(hhad[2], 0.12);
  m["hhad"] = hhad_pool;

  m["homeRank"] = fmt::format("[{}{}]", p.league, 1 + (k * 7) % 16);
  m["homeTeamAbbName"] = p.home;
  m["homeTeamAllName"] = p.home;
  m["homeTeamId"] = 5000 + 2 * k;
  m["isHide"] = 0;
  m["leagueAbbName"] = p.league;
  m["leagueAllName"] = p.league;
  m["lineNum"] = "";
  // Date and time come from the local kickoff. A late kickoff past midnight therefore gets the
  // next day's matchDate while businessDate stays today.
  m["matchDate"] = format_local(kickoff, "%Y-%m-%d");
  m["matchId"] = 2100000 + k;
  m["matchNum"] = 1001 + k;
  // Example: k = 0 gives the weekday name followed by "001".
  m["matchNumStr"] = fmt::format("{}{:03d}", weekday, k + 1);
  m["matchStatus"] = "Selling";
  m["matchTime"] = format_local(kickoff, "%H:%M:00");
  m["matchWeek"] = weekday;
  // Each match gets five consecutive pool ids from 3000000 + 5k, so ids never overlap between
  // matches. HAD is sold as a single only on every fourth match.
  m["poolList"] =
      ojson::array({pool_list_entry("HHAD", 3000000 + 5 * k, false), pool_list_entry("HAFU", 3000001 + 5 * k, true),
                    pool_list_entry("CRS", 3000002 + 5 * k, true), pool_list_entry("TTG", 3000003 + 5 * k, true),
                    pool_list_entry("HAD", 3000004 + 5 * k, k % 4 == 0)});
  m["sellStatus"] = 1;
  ojson ttg = pool_record(stamp_date, stamp_time);
  for (int g = 0; g <= 7; ++g) ttg["s" + std::to_string(g)] = odds_text(goals[g], 0.20);
  m["ttg"] = ttg;
  return m;
}

// The mixed-pool answer for today: every pool present on every match.
ojson day_answer(const std::vector<Pairing>& day) {
  // Indexed by tm_wday, where 0 is Sunday.
  static const char* WEEKDAYS[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string today = today_iso();
  const std::string weekday = WEEKDAYS[local.tm_wday];
  // Sets the first kickoff to 15:00 today, local time. mktime converts the edited fields back to a
  // time_t.
  local.tm_hour = 15;
  local.tm_min = local.tm_sec = 0;
  const std::time_t first_kickoff = std::mktime(&local);

  // A fixed seed makes the odds repeat from one bench run to the next for the same fixtures.
  std::mt19937_64 rng(20261216);
  ojson subs = ojson::array();
  ojson leagues = ojson::array();
  std::unordered_set<std::string> seen;
  for (size_t k = 0; k < day.size(); ++k) {
    // Twelve minutes apart from 15:00, the late ones after midnight, as on a busy Saturday.
    std::time_t kickoff = first_kickoff + static_cast<std::time_t>(k) * 12 * 60;
    subs.push_back(day_match(day[k], static_cast<int>(k), rng, today, weekday, kickoff, today));
    // Each league is listed once, in the order it first appears among the day's matches.
    if (seen.insert(day[k].league).second)
      leagues.push_back({{"leagueAbbName", day[k].league}, {"leagueAllName", day[k].league}});
  }
  ojson group = {
      {"businessDate", today}, {"weekday", weekday}, {"matchCount", day.size()}, {"subMatchList", std::move(subs)}};
  ojson value = {{"matchInfoList", ojson::array({std::move(group)})},
                 {"leagueList", std::move(leagues)},
                 {"totalCount", day.size()},
                 {"lastUpdateTime", today + " 20:00:00"}};
  return {{"dataFrom", ""},  {"emptyFlag", false},       {"errorCode", "0"}, {"errorMessage", "处理成功"},
          {"success", true}, {"value", std::move(value)}};
}

// ---- one timed run of the program ------------------------------------------

// Asks the kernel to forget the file's cached pages, so the next read comes from disk.
void drop_page_cache(const fs::path& file) {
  // A file that cannot be opened is skipped silently. fdatasync comes first because dirty pages
  // cannot be dropped, and the graph was only just written.
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// A status of -1 means fork failed and nothing ran.
struct Run {
  int status = -1;
  double wall_ms = 0;
  double peak_rss_mb = 0;
};

// The child gets exactly the given environment and the argument list "exe --cli". stdin is
// /dev/null, and stdout and stderr go to the given files.
Run run_program(const std::string& exe, const std::vector<std::string>& env, const fs::path& out, const fs::path& err) {
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--cli"), nullptr};

  Run run;
  // The clock starts before fork, so process creation counts toward wall time.
  auto t0 = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 means a redirection file could not be opened. 127 after execve means the program could
    // not be started.
    if (in < 0 || o < 0 || e < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  int st = 0;
  rusage ru{};
  ::wait4(pid, &st, 0, &ru);
  run.wall_ms = ms_since(t0);
  // Death by a signal is reported as 128 plus the signal number, as shells do.
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // On Linux ru_maxrss is in kilobytes.
  run.peak_rss_mb = ru.ru_maxrss / 1024.0;
  return run;
}

std::string tail(const std::string& text, size_t n) { return text.size() <= n ? text : text.substr(text.size() - n); }

struct Archive {
  size_t rows = 0;
  size_t with_lambda = 0;  // rows the analysis gave a summary
};

// The archive the run names on its last line.
Archive saved_archive(const fs::path& out) {
  // Everything after the last marker in the output is taken as the archive path. The marker must
  // therefore be on the output's final line.
  const std::string marker = "已保存存档 ";
  std::string text = read_text_file(out).value_or("");
  size_t at = text.rfind(marker);
  // An empty Archive reports 0 rows. main treats that as a failed run, since the row count must
  // equal the day's match count.
  if (at == std::string::npos) return {};
  std::string path = text.substr(at + marker.size());
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  auto archive = read_json_file(path);
  if (!archive || !archive->contains("rows") || !(*archive)["rows"].is_array()) return {};
  Archive a;
  for (const auto& row : (*archive)["rows"]) {
    ++a.rows;
    if (row.contains("summary") && row["summary"].is_object()) ++a.with_lambda;
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  int matches = 200000;
  int day_matches = 60;
  bool keep = false;
  // An unknown flag, or a flag missing its value, prints the usage and exits with 2. A non-numeric
  // count reads as 0 through atoi and is rejected just below.
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--matches") && k + 1 < argc) {
      matches = std::atoi(argv[++k]);
    } else if (!std::strcmp(argv[k], "--day-matches") && k + 1 < argc) {
      day_matches = std::atoi(argv[++k]);
    } else if (!std::strcmp(argv[k], "--keep")) {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench_day [--matches N] [--day-matches M] [--keep]\n");
      return 2;
    }
  }
  if (matches <= 0 || day_matches <= 0) {
    std::fprintf(stderr, "--matches and --day-matches must be positive\n");
    return 2;
  }

  const std::string exe = bin_path("corvane");
  if (::access(exe.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "program not found: %s\n", exe.c_str());
    return 1;
  }
  // The directory name includes the pid, so concurrent benchmarks do not share a ROOT.
  const fs::path root = fs::temp_directory_path() / fmt::format("bench_day_{}", ::getpid());
  fs::create_directories(root / "resources");
  const fs::path graph = root / "graph_db_data.json";

  std::vector<Pairing> day;
  {
    auto t0 = Clock::now();
    // The same seed as the other benchmarks. The graph text lives only inside this block and is
    // freed once the pairings are picked.
    std::string text = generate_sample_graph({matches, 20261216});
    write_text_atomic(graph, text);
    std::printf("generated %d matches in %.0f ms\n", matches, ms_since(t0));
    day = pick_pairings(text, static_cast<size_t>(day_matches));
  }
  if (day.size() < static_cast<size_t>(day_matches)) {
    std::fprintf(stderr, "the graph has clubs for only %zu distinct fixtures, %d wanted\n", day.size(), day_matches);
    if (!keep) fs::remove_all(root);
    return 1;
  }
  const double graph_mb = static_cast<double>(fs::file_size(graph)) / 1e6;

  // The fake server answers the mixed-pool on-sale request with the generated day.
  FakeLotteryServer server(false);
  server.set_onsale(FakeLotteryServer::MIX_POOLS, day_answer(day));
  std::printf("day: %zu matches, first %s vs %s, last %s vs %s; server %s\n", day.size(), day.front().home.c_str(),
              day.front().away.c_str(), day.back().home.c_str(), day.back().away.c_str(), server.base_url().c_str());

  std::vector<std::string> env;
  // The inherited environment is copied minus every CORVANE_ variable. The host's own settings
  // therefore cannot redirect the program, and the ones set below are the only ones it sees.
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    if (!kv.starts_with("CORVANE_")) env.emplace_back(kv);
  }
  env.push_back("CORVANE_ROOT=" + root.string());
  env.push_back("CORVANE_RESOURCES=" + (root / "resources").string());
  env.push_back("CORVANE_API_HOST=" + server.base_url());
  env.push_back("CORVANE_SITE_HOST=" + server.base_url());
  // Keeps loopback requests to the fake server from being sent through a proxy.
  env.push_back("NO_PROXY=127.0.0.1");
  env.push_back("no_proxy=127.0.0.1");

  bool ok = true;
  double best = 0, best_rss = 0;
  for (int r = 1; r <= RUNS && ok; ++r) {
    if (r == 1) {
      drop_page_cache(graph);
      drop_page_cache(exe);
    }
    // Removes earlier archives so saved_archive reads the one this run wrote.
    fs::remove_all(root / "exports");  // each run writes the day's archive afresh
    // Clears the request log so each run's on-sale count is its own.
    server.clear_requests();
    const fs::path out = root / fmt::format("run{}.out", r), err = root / fmt::format("run{}.err", r);
    Run run = run_program(exe, env, out, err);
    Archive archive = saved_archive(out);
    size_t onsale_requests = server.request_count(FakeLotteryServer::ONSALE_PATH);
    std::printf(
        "run %d%s: wall %.0f ms, peak RSS %.0f MB, exit %d, archive rows %zu (%zu with λ), on-sale requests %zu\n", r,
        r == 1 ? " (page cache dropped)" : "", run.wall_ms, run.peak_rss_mb, run.status, archive.rows,
        archive.with_lambda, onsale_requests);
    // A run fails on a non-zero exit or on an archive whose row count differs from the day's match
    // count. The loop stops at the first failure.
    if (run.status != 0 || archive.rows != day.size()) {
      std::fprintf(stderr, "run %d failed (exit %d, %zu of %zu rows); stderr ends:\n%s\n", r, run.status, archive.rows,
                   day.size(), tail(read_text_file(err).value_or(""), 2000).c_str());
      ok = false;
      break;
    }
    if (onsale_requests != 1)
      std::printf("  note: %zu on-sale requests, the run filled single pools\n", onsale_requests);
    // The best wall time is the minimum over the runs, while the RSS reported is the maximum over
    // the runs.
    if (r == 1 || run.wall_ms < best) best = run.wall_ms;
    best_rss = std::max(best_rss, run.peak_rss_mb);
  }
  std::fflush(stdout);

  if (ok)
    std::printf(
        "whole day: %zu matches, graph %.1f MB, wall %.0f ms (best of %d), peak RSS %.0f MB, goal < %.0f ms: %s\n",
        day.size(), graph_mb, best, RUNS, best_rss, GOAL_MS, best < GOAL_MS ? "met" : "not met");
  // With --keep the whole ROOT stays on disk, including the graph, run outputs and archive.
  if (keep)
    std::printf("kept %s\n", root.c_str());
  else
    fs::remove_all(root);
  return ok ? 0 : 1;
}
