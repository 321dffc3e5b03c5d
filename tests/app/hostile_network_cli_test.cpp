// The real corvane executable against a server that answers with hostile
// bodies: a clear failure or a clean run, never a crash or a swollen archive.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/self_signed_https_server.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// Fixture folder holding one day's on-sale answer for each pool plus a graph file, shared by every
// test below.
const fs::path DAY_DIR = fs::path(CORVANE_FIXTURES_DIR) / "day";
// The message with its generic cause, expected when the answers parse but yield no usable match;
// the deep-answer case expects the same opening words followed by a more specific cause.
const std::string NO_MATCHES = "没有拉到在售场次（可能已停售或网络失败）";

// A success envelope whose match list opens 100,000 arrays and then closes them all, so the
// brackets balance and only the depth, far past the 256-level limit the program reports, makes it
// unusable.
std::string deep_answer() {
  return R"({"errorCode":"0","success":true,"value":{"matchInfoList":)" + std::string(100000, '[') +
         std::string(100000, ']') + "}}";
}

// A private root folder and fake server per test, primed so that an undisturbed --cli run would
// find the day's matches.
struct World {
  TempDir root;
  FakeLotteryServer server{false};

  World() {
    // Each pool key the program asks for is paired with the fixture file served for it.
    const std::pair<const char*, const char*> pools[] = {{FakeLotteryServer::MIX_POOLS, "mix.json"},
                                                         {"had,hhad", "had.json"},
                                                         {"crs", "crs.json"},
                                                         {"ttg", "ttg.json"},
                                                         {"hafu", "hafu.json"}};
    for (const auto& [pool, file] : pools) server.set_onsale(pool, must_read_json(DAY_DIR / file));
    // The graph is copied into the root so the run has team data and only the network answer
    // decides the outcome.
    fs::copy_file(DAY_DIR / "graph_db_data.json", root.path() / "graph_db_data.json");
  }
  // Both the API host and the site host point at the fake server, so every request the program
  // makes reaches it.
  ProcessResult run(const std::vector<std::string>& args) const {
    return run_process(bin_path("corvane"), args,
                       {{"CORVANE_ROOT", root.path().string()},
                        {"CORVANE_RESOURCES", (root.path() / "resources").string()},
                        {"CORVANE_API_HOST", server.base_url()},
                        {"CORVANE_SITE_HOST", server.base_url()}});
  }
  // Today's archive, named by the compact form of today's date; a failed run must leave it absent.
  fs::path archive() const {
    return root.path() / "exports" / "lambda_reports" / ("lambda_" + *day_compact(today_iso()) + ".json");
  }
  // The mixed-pool answer with every match changed by `edit`.
  template <typename Edit>
  void edit_mix(Edit edit) {
    // The fixture is read afresh on each call, so edits from an earlier call never pile up.
    ojson answer = must_read_json(DAY_DIR / "mix.json");
    for (auto& group : answer["value"]["matchInfoList"])
      for (auto& m : group["subMatchList"]) edit(m);
    server.set_onsale(FakeLotteryServer::MIX_POOLS, answer);
    // The same edited answer is served for the had,hhad pool as well, so a fallback fetch from
    // that pool sees the same edited matches and cannot supply untouched ones.
    server.set_onsale("had,hhad", answer);
  }
};

// Wraps the string "1.50" in `depth` one-element arrays, e.g. depth 2 gives [["1.50"]]; at 240 the
// whole answer still parses, since the test using it expects status 0.
ojson nested(size_t depth) {
  ojson v = "1.50";
  for (size_t i = 0; i < depth; ++i) v = ojson::array({std::move(v)});
  return v;
}

}  // namespace

TEST(HostileNetworkCli, UnusableOnsaleAnswersFailWithTheNoMatchesMessageAndItsCause) {
  {
    World w;
    // The fault is repeated so that retries keep getting the deep answer too.
    w.server.push_fault(FakeFault::raw(deep_answer()), "", 40);
    ProcessResult r = w.run({"--cli"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("没有拉到在售场次（返回的 JSON 嵌套超过 256 层，不予采用）"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(w.archive()));
  }
  {
    // Objects and lists where the team names belong: no match is usable.
    World w;
    // Each name keeps its old value, only wrapped in an object or a list, so a usable match would
    // need a string name.
    w.edit_mix([](ojson& m) {
      m["homeTeamAbbName"] = ojson::object({{"name", m["homeTeamAbbName"]}});
      m["awayTeamAbbName"] = ojson::array({m["awayTeamAbbName"]});
    });
    ProcessResult r = w.run({"--cli"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(NO_MATCHES), std::string::npos) << r.err;
  }
}

TEST(HostileNetworkCli, NestingAndLongNamesDoNotReachTheArchive) {
  World w;
  const std::string long_name(100000, 'N');
  bool first = true;
  w.edit_mix([&](ojson& m) {
    // Only the first match is edited; the others stay valid so the run still succeeds and writes
    // an archive.
    if (!first) return;
    first = false;
    m["homeTeamAbbName"] = long_name;
    m["had"]["h"] = nested(240);
    m["crs"]["s01s00"] = nested(240);
  });
  ProcessResult r = w.run({"--cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = must_read_text(w.archive());
  ASSERT_TRUE(parse_json_text(text));
  // The 100,000-character name must come out cut to exactly 200 characters: 200 N's are present,
  // 201 are not.
  EXPECT_EQ(text.find(std::string(201, 'N')), std::string::npos);
  EXPECT_NE(text.find(std::string(200, 'N')), std::string::npos);
  // Spaces and newlines are dropped so that pretty-printed nesting would still show up as "[[[".
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\n') compact += c;
  EXPECT_EQ(compact.find("[[["), std::string::npos);
}

TEST(HostileNetworkCli, AFailedResultsAnswerIsAFailure) {
  struct Case {
    const char* what;
    FakeFault fault;
    std::string message;
  };
  const Case cases[] = {
      {"HTTP 500 with an error body",
       FakeFault::answer({{"errorCode", "E500"}, {"errorMessage", "系统繁忙"}, {"success", false}}, 500),
       "更新赛果失败：官网返回 HTTP 500（服务器内部错误）：E500 系统繁忙"},
      {"HTTP 503 without a body", FakeFault::http_status(503),
       "更新赛果失败：返回内容不是 JSON (HTTP 503（服务暂不可用）)"},
      {"a 100,000-deep answer", FakeFault::raw(deep_answer()), "更新赛果失败：返回的 JSON 嵌套超过 256 层"},
      {"a reset connection", FakeFault::closed(), "更新赛果失败：网络连接失败: "},
  };
  for (const Case& c : cases) {
    World w;
    // Only the results path fails; the fault is aimed at the update and nothing else.
    w.server.push_fault(c.fault, FakeLotteryServer::RESULTS_PATH);
    ProcessResult r = w.run({"--update-results"});
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    // No success line may be printed, and no database file may be created by a failed update.
    EXPECT_EQ(r.out.find("赛果已更新"), std::string::npos) << c.what;
    EXPECT_FALSE(fs::exists(w.root.path() / "data" / "jcw_history.db")) << c.what;
  }
}

TEST(HostileNetworkCli, TheDaySaysWhyNothingWasFetched) {
  World w;
  // Every try of the mixed pool and of its fallback gets 17 MiB.
  w.server.push_fault(FakeFault::stream((17u << 20)), "", 6);
  ProcessResult r = w.run({"--cli"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("没有拉到在售场次（返回内容超过 16 MiB 上限，已拒收）"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(w.archive()));
}

TEST(HostileNetworkCli, AHostWithASelfSignedCertificateIsNamedAsTheCause) {
  World w;
  // The real day's answer behind a certificate nobody vouches for: only the check stands in the way.
  SelfSignedHttpsServer tls(read_text_file(DAY_DIR / "mix.json").value_or(""));
  // The server's content is usable when the certificate is ignored, so the run can fail only on
  // the certificate check.
  ASSERT_NE(tls.get_unverified(FakeLotteryServer::ONSALE_PATH).find("matchInfoList"), std::string::npos);
  const size_t served = tls.requests();
  ProcessResult r = run_process(bin_path("corvane"), {"--cli"},
                                {{"CORVANE_ROOT", w.root.path().string()},
                                 {"CORVANE_RESOURCES", (w.root.path() / "resources").string()},
                                 {"CORVANE_API_HOST", tls.base_url()},
                                 {"CORVANE_SITE_HOST", tls.base_url()}});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("没有拉到在售场次（网络连接失败: 服务器证书校验失败（证书不受信任或与主机名不符）"),
            std::string::npos)
      << r.err;
  // The request count stays where it was, so the program stopped at the handshake and sent no
  // request.
  EXPECT_EQ(tls.requests(), served);
  EXPECT_FALSE(fs::exists(w.archive()));
}
