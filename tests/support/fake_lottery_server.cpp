#include "support/fake_lottery_server.h"

#include <httplib.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "base/local_time.h"

namespace corvane {

namespace {

// `CORVANE_FIXTURES_DIR` is a build-time macro holding the fixtures folder.
std::string fixtures_dir() { return CORVANE_FIXTURES_DIR; }

// Wraps a payload in the success envelope that every on-sale and results answer uses.
ojson envelope(ojson value) {
  ojson out = ojson::object();
  out["dataFrom"] = "";
  out["emptyFlag"] = false;
  out["errorCode"] = "0";
  out["errorMessage"] = "处理成功";
  out["success"] = true;
  out["value"] = std::move(value);
  return out;
}

// Served for any pool code that has no answer set. It has empty lists, `totalCount` 0 and
// `emptyFlag` true.
ojson empty_onsale_answer() {
  ojson value = ojson::object();
  value["matchInfoList"] = ojson::array();
  value["matchDateList"] = ojson::array();
  value["allUpList"] = ojson::object();
  value["leagueList"] = ojson::array();
  value["totalCount"] = 0;
  value["lastUpdateTime"] = "";
  ojson out = envelope(std::move(value));
  out["emptyFlag"] = true;
  return out;
}

const char* SITE_PAGE = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>竞彩足球计算器</title></head>
<body>
<div class="match-container"><table><tr><td>周五001</td><td>在售比赛</td></tr></table></div>
</body></html>
)";

// An HTML error page sent with status 200, for code that must notice the body is not JSON.
const char* NOT_JSON_PAGE = "<html><head><title>502 Bad Gateway</title></head><body>系统繁忙</body></html>";

// The connection that carries a request, found among the process's sockets by its two ports.
// cpp-httplib gives handlers no socket; shutting this one down drops the answer.
void shutdown_connection(int local_port, int remote_port) {
  // Each descriptor of this process is checked until one is an IPv4 socket with the matching local
  // and peer ports.
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    // Entries such as `.` and `..` parse to 0 and are skipped along with the standard streams.
    int fd = std::atoi(entry->d_name);
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t llen = sizeof local, plen = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
    auto* l = reinterpret_cast<sockaddr_in*>(&local);
    auto* p = reinterpret_cast<sockaddr_in*>(&peer);
    // Ports are compared in host byte order, after `ntohs`.
    if (ntohs(l->sin_port) == local_port && ntohs(p->sin_port) == remote_port) {
      ::shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  ::closedir(dir);
}

}  // namespace

// The factories below fill only the fields their kind uses and leave the rest at their defaults.
FakeFault FakeFault::http_status(int status) {
  FakeFault f;
  f.kind = Kind::status;
  f.status = status;
  return f;
}
FakeFault FakeFault::slow(std::chrono::milliseconds d) {
  FakeFault f;
  f.kind = Kind::slow;
  f.delay = d;
  return f;
}
FakeFault FakeFault::not_json() {
  FakeFault f;
  f.kind = Kind::not_json;
  return f;
}
FakeFault FakeFault::closed() {
  FakeFault f;
  f.kind = Kind::closed;
  return f;
}
// The JSON is dumped here, so later changes to `body` do not affect the fault.
FakeFault FakeFault::answer(const ojson& body, int status) {
  FakeFault f;
  f.kind = Kind::body;
  f.status = status;
  f.body = body.dump();
  return f;
}

// Sends `body` exactly as given, for answers that are not valid JSON.
FakeFault FakeFault::raw(std::string body, int status) {
  FakeFault f;
  f.kind = Kind::body;
  f.status = status;
  f.body = std::move(body);
  return f;
}
// The target URL is stored in `body` and sent as the `Location` header.
FakeFault FakeFault::redirect(std::string location, int status) {
  FakeFault f;
  f.kind = Kind::redirect;
  f.status = status;
  f.body = std::move(location);
  return f;
}
// Sends `body` one byte at a time, waiting `every` between bytes.
FakeFault FakeFault::drip(std::string body, std::chrono::milliseconds every) {
  FakeFault f;
  f.kind = Kind::drip;
  f.body = std::move(body);
  f.delay = every;
  return f;
}
// Sends `bytes` spaces in 64 KiB chunks.
FakeFault FakeFault::stream(size_t bytes) {
  FakeFault f;
  f.kind = Kind::stream;
  f.bytes = bytes;
  return f;
}

FakeLotteryServer::FakeLotteryServer(bool default_fixtures) : server_(std::make_unique<httplib::Server>()) {
  // The server library writes with plain send(): a write to a connection that a
  // "closed" fault shut down must not end the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Loads all five on-sale fixtures and the results rows. A missing fixture throws, so a test
  // never runs against an empty default.
  if (default_fixtures) {
    const std::pair<const char*, const char*> files[] = {{MIX_POOLS, "mix.json"},
                                                         {"had,hhad", "had.json"},
                                                         {"crs", "crs.json"},
                                                         {"ttg", "ttg.json"},
                                                         {"hafu", "hafu.json"}};
    for (const auto& [pool, file] : files) onsale_[pool] = onsale_fixture(file);
    auto rows = read_json_file(fixtures_dir() + "/results_api/rows.json");
    if (!rows || !rows->is_array()) throw std::runtime_error("fixture results_api/rows.json missing");
    for (const auto& row : *rows) results_.push_back(row);
  }
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_->Get(R"(/.*)", handler);
  // With this setting each connection carries a single request.
  server_->set_keep_alive_max_count(1);
  // Binding to any free port lets tests run side by side; a port of 0 or less means binding
  // failed.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake lottery server: no free port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits up to about one second for the listener to start. The constructor goes on even if it has
  // not started.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// `stopping_` is set and waiters are woken before `stop()`. Handlers stuck in a slow or drip wait
// then return at once, so `join` is not held up by their delays.
FakeLotteryServer::~FakeLotteryServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeLotteryServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeLotteryServer::set_onsale(const std::string& pool_code, const ojson& answer) {
  std::lock_guard lock(mutex_);
  onsale_[pool_code] = answer;
}

void FakeLotteryServer::clear_onsale() {
  std::lock_guard lock(mutex_);
  onsale_.clear();
}

// Reads one file from `fixtures/onsale`; if it is missing or not JSON, this throws.
ojson FakeLotteryServer::onsale_fixture(const std::string& file_name) {
  auto answer = read_json_file(fixtures_dir() + "/onsale/" + file_name);
  if (!answer) throw std::runtime_error("fixture onsale/" + file_name + " missing or not JSON");
  return *answer;
}

void FakeLotteryServer::set_results(std::vector<ojson> rows) {
  std::lock_guard lock(mutex_);
  results_ = std::move(rows);
}

void FakeLotteryServer::add_result(const ojson& row) {
  std::lock_guard lock(mutex_);
  results_.push_back(row);
}

// Builds one row shaped like the results API, with fixed odds and a paid-out status. `score` goes
// into `sectionsNo999` and `half` into `sectionsNo1`.
ojson FakeLotteryServer::result_row(long long match_id, const std::string& date, const std::string& num,
                                    const std::string& league, const std::string& home, const std::string& away,
                                    const std::string& score, const std::string& half, const std::string& goal_line) {
  ojson row = ojson::object();
  row["matchId"] = match_id;
  row["matchNumStr"] = num;
  row["matchDate"] = date;
  row["leagueId"] = 0;
  row["leagueNameAbbr"] = league;
  row["leagueName"] = league;
  row["allHomeTeam"] = home;
  row["allAwayTeam"] = away;
  row["homeTeam"] = home;
  row["awayTeam"] = away;
  row["goalLine"] = goal_line;
  row["h"] = "2.10";
  row["d"] = "3.20";
  row["a"] = "3.05";
  row["matchResultStatus"] = "2";
  row["poolStatus"] = "Payout";
  row["sectionsNo1"] = half;
  row["sectionsNo999"] = score;
  std::string flag;
  // `winFlag` comes from the ASCII colon only. "2:1" gives H, "1:1" gives D and "0:2" gives A. A
  // score without ':' leaves the flag empty, and digits `atoi` cannot read count as 0.
  auto colon = score.find(':');
  if (colon != std::string::npos) {
    int hh = std::atoi(score.substr(0, colon).c_str()), aa = std::atoi(score.substr(colon + 1).c_str());
    flag = hh > aa ? "H" : hh == aa ? "D" : "A";
  }
  row["winFlag"] = flag;
  return row;
}

// Builds `count` finished matches spread over the `days` days before today. The leagues are taken
// in turn, so the same inputs give the same rows on every call.
std::vector<ojson> FakeLotteryServer::year_of_results(int count, int days) {
  struct League {
    const char* name;
    std::array<const char*, 12> clubs;
  };
  static const League leagues[] = {
      {"英超",
       {"阿森纳", "切尔西", "利物浦", "曼城", "曼联", "热刺", "纽卡斯尔", "阿斯顿维拉", "布莱顿", "西汉姆联", "富勒姆",
        "布伦特福德"}},
      {"西甲",
       {"皇家马德里", "巴塞罗那", "马德里竞技", "塞维利亚", "皇家社会", "比利亚雷亚尔", "贝蒂斯", "毕尔巴鄂",
        "瓦伦西亚", "赫塔费", "奥萨苏纳", "塞尔塔"}},
      {"意甲",
       {"国际米兰", "AC米兰", "尤文图斯", "那不勒斯", "罗马", "拉齐奥", "亚特兰大", "佛罗伦萨", "博洛尼亚", "都灵",
        "乌迪内斯", "热那亚"}},
      {"德甲",
       {"拜仁慕尼黑", "多特蒙德", "勒沃库森", "莱比锡红牛", "斯图加特", "法兰克福", "沃尔夫斯堡", "门兴", "弗赖堡",
        "霍芬海姆", "美因茨", "云达不莱梅"}},
      {"日职",
       {"川崎前锋", "横滨水手", "鹿岛鹿角", "浦和红钻", "名古屋鲸", "大阪钢巴", "广岛三箭", "神户胜利船", "柏太阳神",
        "FC东京", "札幌冈萨多", "湘南海洋"}},
      {"韩职",
       {"蔚山现代", "全北现代", "浦项制铁", "首尔FC", "水原三星", "大邱FC", "仁川联", "江原FC", "济州联", "光州FC",
        "金泉尚武", "水原FC"}},
      {"巴甲",
       {"弗拉门戈", "帕尔梅拉斯", "科林蒂安", "圣保罗", "巴西国际", "格雷米奥", "弗鲁米嫩塞", "博塔弗戈", "米内罗竞技",
        "克鲁塞罗", "瓦斯科达伽马", "巴伊亚"}},
      {"美职",
       {"洛杉矶银河", "洛杉矶FC", "迈阿密国际", "西雅图海湾人", "纽约红牛", "亚特兰大联", "波特兰伐木工", "哥伦布机员",
        "辛辛那提", "奥兰多城", "纳什维尔", "费城联合"}},
  };
  static const char* weekdays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  const std::string today = today_iso();
  // A fixed seed for a linear congruential generator. `next(n)` takes the high bits modulo `n`, so
  // the sequence repeats exactly from call to call.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state](int n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  std::vector<ojson> rows;
  rows.reserve(static_cast<size_t>(count));
  std::string last_day;
  int num = 0;
  for (int i = 0; i < count; ++i) {
    // `i * days / count` stays below `days`, so `back` runs from `days` down to at least 1 and
    // today is never used. For example, with count 4 and days 8, `back` is 8, 6, 4, 2.
    const int back = days - static_cast<int>(static_cast<long long>(i) * days / count);
    const std::string day = *add_days(today, -back);
    // Match numbers restart at 001 on each new day and count up within a day.
    num = day == last_day ? num + 1 : 1;
    last_day = day;
    const League& league = leagues[i % 8];
    const int h = next(12);
    // The away index is the home index plus 1 to 11, taken modulo 12, so it never equals the home
    // index. For example, home 5 plus 11 gives 16 % 12 = 4.
    const int a = (h + 1 + next(11)) % 12;
    // Home goals are 0–3 and away goals 0–2. Each half-time score is drawn no larger than the
    // full-time one.
    const int hh = next(4), aa = next(3), hh1 = next(hh + 1), aa1 = next(aa + 1);
    static const char* lines[] = {"-1", "+1", "-2", ""};
    std::tm tm{};
    tm.tm_isdst = -1;
    // `mktime` normalises the parsed date and fills in `tm_wday`, which picks the weekday prefix
    // of the match number.
    std::istringstream(day) >> std::get_time(&tm, "%Y-%m-%d");
    std::mktime(&tm);
    char number[16];
    // Numbers are taken modulo 1000 so they always print as three digits.
    std::snprintf(number, sizeof number, "%03d", num % 1000);
    rows.push_back(result_row(3000000 + i, day, std::string(weekdays[tm.tm_wday]) + number, league.name,
                              league.clubs[static_cast<size_t>(h)], league.clubs[static_cast<size_t>(a)],
                              std::to_string(hh) + ":" + std::to_string(aa),
                              std::to_string(hh1) + ":" + std::to_string(aa1), lines[next(4)]));
  }
  return rows;
}

// Queues `times` copies of the fault. An empty `path` matches any request.
void FakeLotteryServer::push_fault(const FakeFault& fault, const std::string& path, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) faults_.emplace_back(path, fault);
}

void FakeLotteryServer::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::vector<FakeLotteryServer::LoggedRequest> FakeLotteryServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

size_t FakeLotteryServer::request_count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // An empty path counts every logged request.
  if (path.empty()) return log_.size();
  size_t n = 0;
  for (const auto& r : log_) n += r.path == path;
  return n;
}

void FakeLotteryServer::clear_requests() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// Returns true once the full delay has passed. It returns false as soon as the server is stopping,
// and the caller then gives up on the answer.
bool FakeLotteryServer::wait_or_stop(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

// The request is logged before any fault is applied, so dropped or failed requests are still
// counted.
void FakeLotteryServer::handle(const httplib::Request& req, httplib::Response& res) {
  std::optional<FakeFault> fault;
  {
    std::lock_guard lock(mutex_);
    LoggedRequest entry;
    entry.path = req.path;
    entry.target = req.target;
    for (const auto& [k, v] : req.params) entry.params[k] = v;
    for (const auto& [k, v] : req.headers) entry.headers[k] = v;
    log_.push_back(std::move(entry));
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      // Faults are used first-in, first-out. Only the first queued fault that matches is removed,
      // so each queued copy affects exactly one request.
      if (it->first.empty() || it->first == req.path) {
        fault = it->second;
        faults_.erase(it);
        break;
      }
    }
  }
  // This CORS header is sent on every answer, faulted or not.
  res.set_header("Access-Control-Allow-Origin", "*");
  if (fault) {
    switch (fault->kind) {
      case FakeFault::Kind::status:
        res.status = fault->status;
        res.set_content("", "text/plain");
        return;
      case FakeFault::Kind::slow:
        // After the delay, a slow fault falls through to the normal answer. If the server stops
        // first, nothing is served.
        if (!wait_or_stop(fault->delay)) return;
        break;
      case FakeFault::Kind::not_json:
        res.status = 200;
        res.set_content(NOT_JSON_PAGE, "text/html; charset=utf-8");
        return;
      case FakeFault::Kind::closed:
        // `port_` and the client's port pick out the socket of this request, so only this
        // connection is dropped.
        shutdown_connection(port_, req.remote_port);
        return;
      case FakeFault::Kind::body:
        res.status = fault->status;
        res.set_content(fault->body, "application/json;charset=UTF-8");
        return;
      case FakeFault::Kind::redirect:
        res.status = fault->status;
        res.set_header("Location", fault->body);
        res.set_content("", "text/plain");
        return;
      case FakeFault::Kind::drip: {
        // The body is shared with the provider, so it stays alive after `handle` returns.
        auto body = std::make_shared<std::string>(fault->body);
        auto every = fault->delay;
        res.set_chunked_content_provider("application/json;charset=UTF-8",
                                         [this, body, every](size_t offset, httplib::DataSink& sink) {
                                           if (offset >= body->size()) {
                                             sink.done();
                                             return true;
                                           }
                                           // There is no wait before the first byte. Between later
                                           // bytes the provider waits, and it ends the stream if
                                           // the server is stopping.
                                           if (offset > 0 && !wait_or_stop(every)) return false;
                                           return sink.write(body->data() + offset, 1);
                                         });
        return;
      }
      case FakeFault::Kind::stream: {
        size_t total = fault->bytes;
        res.set_chunked_content_provider("application/json;charset=UTF-8",
                                         [this, total](size_t offset, httplib::DataSink& sink) {
                                           // The same static buffer of spaces is reused for every
                                           // chunk. The last chunk is cut to the bytes still owed.
                                           static const std::string chunk(64 * 1024, ' ');
                                           if (offset >= total) {
                                             sink.done();
                                             return true;
                                           }
                                           size_t n = std::min(chunk.size(), total - offset);
                                           if (!sink.write(chunk.data(), n)) return false;
                                           // The running total of bytes sent, so tests can see how
                                           // far the client read before it stopped.
                                           streamed_ += n;
                                           return true;
                                         });
        return;
      }
    }
  }
  // Both on-sale paths give the same answers.
  if (req.path == ONSALE_PATH || req.path == ONSALE_FALLBACK_PATH) {
    serve_onsale(req, res);
  } else if (req.path == RESULTS_PATH) {
    serve_results(req, res);
  } else if (req.path == SITE_PAGE_PATH || req.path == "/") {
    res.set_content(SITE_PAGE, "text/html; charset=utf-8");
  } else {
    res.status = 404;
    res.set_content("not found", "text/plain");
  }
}

void FakeLotteryServer::serve_onsale(const httplib::Request& req, httplib::Response& res) {
  std::string pool = req.get_param_value("poolCode");
  ojson answer;
  {
    std::lock_guard lock(mutex_);
    auto it = onsale_.find(pool);
    // The answer is copied under the lock and dumped after the lock is released.
    answer = it != onsale_.end() ? it->second : empty_onsale_answer();
  }
  res.set_content(answer.dump(), "application/json;charset=UTF-8");
}

void FakeLotteryServer::serve_results(const httplib::Request& req, httplib::Response& res) {
  std::string begin = req.get_param_value("matchBeginDate");
  std::string end = req.get_param_value("matchEndDate");
  // A page size or page number that is missing, zero or not a number becomes 1.
  int size = std::max(1, std::atoi(req.get_param_value("pageSize").c_str()));
  int page = std::max(1, std::atoi(req.get_param_value("pageNo").c_str()));
  std::vector<ojson> hits;
  {
    std::lock_guard lock(mutex_);
    for (const auto& row : results_) {
      // Dates are compared as `YYYY-MM-DD` text, which sorts in date order. An empty bound leaves
      // that side open.
      std::string date = json_str(row, "matchDate").substr(0, 10);
      if ((begin.empty() || date >= begin) && (end.empty() || date <= end)) hits.push_back(row);
    }
  }
  ojson rows = ojson::array();
  // Page `page` holds hits from `(page-1)*size` up to but not including `page*size`. For example,
  // 25 hits with size 10 make page 3 hold hits 20–24.
  for (size_t i = static_cast<size_t>(page - 1) * size; i < hits.size() && i < static_cast<size_t>(page) * size; ++i)
    rows.push_back(hits[i]);
  ojson value = ojson::object();
  value["matchResult"] = std::move(rows);
  value["pageNo"] = page;
  value["pageSize"] = size;
  // `pages` is rounded up: 25 hits with size 10 give 3 pages, and no hits give 0.
  value["pages"] = static_cast<int>((hits.size() + size - 1) / size);
  value["resultCount"] = static_cast<int>(hits.size());
  res.set_content(envelope(std::move(value)).dump(), "application/json;charset=UTF-8");
}

}  // namespace corvane
