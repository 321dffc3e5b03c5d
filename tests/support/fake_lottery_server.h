#pragma once
// A stand-in for the official lottery web API and site on 127.0.0.1, for tests
// and manual runs. Serves the on-sale answers per poolCode, the results pages,
// the site's betting page, injects faults per request and logs every request.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_file.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace corvane {

// One injected fault; consumed by one request.
struct FakeFault {
  enum class Kind { status, slow, not_json, closed, body, redirect, drip, stream };
  Kind kind = Kind::status;
  int status = 200;
  std::chrono::milliseconds delay{0};
  std::string body;
  size_t bytes = 0;

  static FakeFault http_status(int status);                      // empty-bodied 429, 500, ...
  static FakeFault slow(std::chrono::milliseconds d);            // waits d, then answers normally
  static FakeFault not_json();                                   // 200 with an HTML page
  static FakeFault closed();                                     // closes the connection without an answer
  static FakeFault answer(const ojson& body, int status = 200);  // this JSON instead of the normal answer
  static FakeFault raw(std::string body, int status = 200);      // these bytes as a JSON answer
  static FakeFault redirect(std::string location, int status = 302);
  // `body` one byte at a time, `every` apart (chunked, no length).
  static FakeFault drip(std::string body, std::chrono::milliseconds every);
  // `bytes` of filler in 64 KiB chunks without a length, while the client reads on.
  static FakeFault stream(size_t bytes);
};

class FakeLotteryServer {
 public:
  static constexpr const char* ONSALE_PATH = "/gateway/jc/football/getMatchCalculatorV1.qry";
  static constexpr const char* ONSALE_FALLBACK_PATH = "/gateway/uniform/football/getMatchCalculatorV1.qry";
  static constexpr const char* RESULTS_PATH = "/gateway/uniform/football/getUniformMatchResultV1.qry";
  static constexpr const char* SITE_PAGE_PATH = "/jc/jsq/zqhhgg/";
  static constexpr const char* MIX_POOLS = "had,hhad,crs,ttg,hafu";

  struct LoggedRequest {
    std::string path;
    std::string target;  // path with the raw query, as sent
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> headers;
  };

  // Starts on a free port of 127.0.0.1. With default fixtures the on-sale answers
  // come from fixtures/onsale/{mix,had,crs,ttg,hafu}.json and the results rows
  // from fixtures/results_api/rows.json.
  explicit FakeLotteryServer(bool default_fixtures = true);
  ~FakeLotteryServer();
  FakeLotteryServer(const FakeLotteryServer&) = delete;
  FakeLotteryServer& operator=(const FakeLotteryServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // http://127.0.0.1:PORT (a value for CORVANE_API_HOST / CORVANE_SITE_HOST)

  // On-sale answer for one poolCode value exactly as the client sends it ("had,hhad").
  // A poolCode without an answer gets a success answer with no matches.
  void set_onsale(const std::string& pool_code, const ojson& answer);
  void clear_onsale();
  // A fixture answer from fixtures/onsale/<file_name>; throws when missing.
  static ojson onsale_fixture(const std::string& file_name);

  // Results rows (match objects of the results answer). Requests get the rows whose
  // matchDate lies in [matchBeginDate, matchEndDate], in stored order, paged by pageSize/pageNo.
  void set_results(std::vector<ojson> rows);
  void add_result(const ojson& row);
  // A finished match in the shape of the results answer; half "" leaves the half-time score out,
  // goal_line "" leaves the handicap out.
  static ojson result_row(long long match_id, const std::string& date, const std::string& num,
                          const std::string& league, const std::string& home, const std::string& away,
                          const std::string& score, const std::string& half = "", const std::string& goal_line = "");

  // A deterministic year of finished matches in the shape of the results answer:
  // `count` matches spread evenly over the `days` days before today (today
  // itself left out), eight leagues of twelve clubs under the Chinese names the
  // feed uses, ids from 3,000,000 on. The stand-in for a real backfill.
  static std::vector<ojson> year_of_results(int count = 5000, int days = 365);

  // Faults for the next requests to `path` ("" = any path), taken in the order pushed.
  void push_fault(const FakeFault& fault, const std::string& path = "", int times = 1);
  void clear_faults();

  // Bytes that stream faults have handed to the connection so far.
  size_t streamed_bytes() const { return streamed_.load(); }

  std::vector<LoggedRequest> requests() const;
  size_t request_count(const std::string& path = "") const;
  void clear_requests();

 private:
  void handle(const httplib::Request& req, httplib::Response& res);
  void serve_onsale(const httplib::Request& req, httplib::Response& res);
  void serve_results(const httplib::Request& req, httplib::Response& res);
  bool wait_or_stop(std::chrono::milliseconds delay);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::map<std::string, ojson> onsale_;
  std::vector<ojson> results_;
  std::deque<std::pair<std::string, FakeFault>> faults_;
  std::vector<LoggedRequest> log_;
  std::atomic<size_t> streamed_{0};
};

}  // namespace corvane
