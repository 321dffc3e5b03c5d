/*
 * Checks TeamNameNormalizer against its built-in alias table and against name files placed in a
 * temporary resource folder. It covers normalisation, the guard that keeps short aliases from
 * swallowing other clubs, affix stripping, uids, query matching and merge maps. Most cases share
 * one normalizer that builtin() builds once, so they see only the built-in table. Tests that need
 * name files build their own normalizer over a fresh TempDir. LogCapture hooks an extra sink onto
 * the named logger while it lives, so tests can assert on load messages written as level|message.
 */
#include "names/team_name_normalizer.h"

#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "base/json_file.h"
#include "base/logging.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// Collects what one logger writes while it lives.
class LogCapture {
 public:
  // The sink is appended beside the logger's existing sinks, so normal output goes on. The %l|%v
  // pattern makes each captured line read level|message, which is the form the tests search for.
  explicit LogCapture(const std::string& name) : logger_(get_logger(name)) {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink_->set_pattern("%l|%v");
    logger_->sinks().push_back(sink_);
  }
  // Only this capture's sink is removed. The sink writes into out_, which dies with this object,
  // so a logger shared by later tests must not keep it.
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string text() const { return out_.str(); }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Built-in table only: an empty resource folder.
const TeamNameNormalizer& builtin() {
  // Both statics are made on the first call and shared by every later test that calls builtin().
  // Those tests therefore must not change the normalizer or depend on the order they run in.
  static TempDir dir;
  static TeamNameNormalizer n(dir.path());
  return n;
}

TEST(TeamNameNormalizer, BuiltInTableHas61CanonicalNamesInOrder) {
  // Collects the canonical names in first-seen order. The table must hold 61 distinct ones, with
  // fixed first, twenty-second and last entries.
  std::vector<std::string_view> canon;
  for (const auto& e : CHINESE_NAME_ALIASES)
    if (std::find(canon.begin(), canon.end(), e.canonical) == canon.end()) canon.push_back(e.canonical);
  ASSERT_EQ(canon.size(), 61u);
  EXPECT_EQ(canon.front(), "狼队");
  EXPECT_EQ(canon[21], "塞尔塔维戈");
  EXPECT_EQ(canon.back(), "维多利亚");
  // Groups stand together: a canonical name never reappears after another group started.
  std::string_view prev;
  std::vector<std::string_view> closed;
  for (const auto& e : CHINESE_NAME_ALIASES) {
    if (e.canonical != prev) {
      EXPECT_EQ(std::find(closed.begin(), closed.end(), e.canonical), closed.end()) << e.canonical;
      // The previous name is closed only when a new group starts, and the empty starting value is
      // never added. The check therefore compares each new name only against groups already
      // finished.
      if (!prev.empty()) closed.push_back(prev);
      prev = e.canonical;
    }
  }
  // With an empty folder the stats count 214 manual alias entries, 61 canonical names and no
  // English-to-Chinese entries.
  auto stats = builtin().get_stats();
  EXPECT_EQ(stats["manual_aliases"], 214);
  EXPECT_EQ(stats["en_to_zh_mappings"], 0);
  EXPECT_EQ(stats["canonical_names"], 61);
}

TEST(TeamNameNormalizer, NormalizeTries) {
  // Each case shows which step settles the answer. Exact aliases are tried after trimming, then
  // the longest alias contained in the name, then completion from a prefix. A name matching none
  // of these comes back as given, and blank input comes back unstripped.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"安德莱", "安德莱赫特"},           // exact alias
      {"  Anderlecht \t", "安德莱赫特"},  // stripped first
      {"安德莱赫特", "安德莱赫特"},       // longest contained alias 安德莱赫
      {"安德莱赫特FC", "安德莱赫特"},
      {"莱切斯", "莱斯特城"},  // two aliases extend it; the shorter decides
      {"国", "国际"},          // one-character prefix completion
      {"伍尔弗汉", "狼队"},
      {"MALMO FF", "MALMO FF"},  // alias keys are case-sensitive
      {"Real Unknownia", "Real Unknownia"},
      {"Real Lazio", "拉齐奥"},  // contained alias Lazio
      {"Getafe CF", "赫塔费"},
      {"", ""},
      {"   ", "   "},
      {"无名之队", "无名之队"},
  };
  // The input is printed in brackets so that blank and whitespace cases show up when a check
  // fails.
  for (const auto& c : cases) EXPECT_EQ(builtin().normalize(c.in), c.out) << "[" << c.in << "]";
}

TEST(TeamNameNormalizer, GuardStopsShortAliasSwallowingAnotherClub) {
  struct Case {
    const char* name;
    const char* alias;
    bool swallows;
  } cases[] = {
      {"KFUM-Oss", "Oss", true},      {"Oss kfum", "Oss", true},      {"Oss", "OSS", false},
      {"奥斯 K-F-U-M", "奥斯", true}, {"莱切斯特", "莱切", true},     {"莱切 Leicester", "莱切", true},
      {"莱切FC", "莱切", false},      {"利雅得胜利", "利雅得", true}, {"利雅得体育", "利雅得", true},
      {"利雅得", "利雅得", false},    {"Leicester", "Lecce", false},
  };
  // In these cases the guard is false when the alias is absent, covers the whole name ignoring
  // case, or is followed only by FC. It is true when other letters beside the alias could name a
  // different club.
  for (const auto& c : cases)
    EXPECT_EQ(TeamNameNormalizer::alias_swallows_other_club(c.name, c.alias), c.swallows) << c.name << " / " << c.alias;

  // The longest contained alias is guarded: no shorter alias is tried, the name stays.
  EXPECT_EQ(builtin().normalize("斯特莱切"), "斯特莱切");
  EXPECT_EQ(builtin().normalize("莱切 Leicester"), "莱切 Leicester");
  // Here the guard lets the contained alias through, so the name maps to that alias's canonical
  // name.
  EXPECT_EQ(builtin().normalize("莱切FC"), "莱切");
}

TEST(TeamNameNormalizer, StripClubAffixesCutsOneOfEachAndKeepsTwoCharacters) {
  // At most one leading and one trailing affix are removed, and a name is left whole when
  // stripping would leave fewer than two characters. So AFC and XFC stay as they are, FC FC Porto
  // loses only its first FC, and Hull AFC loses just the trailing FC.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Ab FC", "Ab"},
      {"AFC", "AFC"},
      {"XFC", "XFC"},
      {"Real Madrid CF", "Madrid"},
      {"皇家马德里", "马德里"},
      {"马德里竞技队", "马德里"},
      {"FC FC Porto", "FC Porto"},
      {"Hull AFC", "Hull A"},
  };
  for (const auto& c : cases) EXPECT_EQ(builtin().strip_club_affixes(c.in), c.out) << c.in;
}

TEST(TeamNameNormalizer, UidsHashTheCanonicalName) {
  const auto& n = builtin();
  // make_uid hashes the canonical name, so every spelling that normalises to the same club gets
  // the same 12-character uid.
  EXPECT_EQ(n.make_uid("安德莱"), "81aa457b2e07");  // MD5("安德莱赫特")[:12]
  EXPECT_EQ(n.make_uid("Anderlecht"), "81aa457b2e07");
  EXPECT_EQ(n.make_uid("莱切斯"), "cabccd122460");
  // get_all_uids also hashes each variant's own text. It therefore returns the uid that a raw
  // spelling would have had without normalisation, which is the value team_uid_of gives.
  auto uids = n.get_all_uids("安德莱");
  EXPECT_EQ(uids.size(), 7u);                                                  // canonical + 6 aliases
  EXPECT_NE(std::find(uids.begin(), uids.end(), "73a39d4be3d5"), uids.end());  // "RSC Anderlecht" unchanged
  EXPECT_NE(std::find(uids.begin(), uids.end(), team_uid_of("安德莱")), uids.end());

  EXPECT_EQ(n.get_all_variants("安德莱赫特"),
            (std::vector<std::string>{"安德莱赫特", "安德莱", "安德莱赫", "皇家安德莱赫特", "RSC安德莱赫特",
                                      "RSC Anderlecht", "Anderlecht"}));
  // A canonical name that is no alias key counts as unknown here, while a name that normalisation
  // changes counts as known.
  EXPECT_FALSE(n.is_known_team("安德莱赫特"));
  EXPECT_TRUE(n.is_known_team("安德莱"));
  EXPECT_TRUE(n.is_known_team(" 无名之队"));  // normalises to the stripped text
}

TEST(TeamNameNormalizer, NameFilesExtendTheTablesAndMalformedFilesAreSkipped) {
  TempDir dir;
  // The folder holds four files: a good league file with one non-object entry, a truncated file, a
  // file with a non-string value mid-object, and the short-name mapping under data/. In the
  // mapping, keys starting with an underscore and blank values are dropped, which leaves 2
  // entries.
  write_text_atomic(dir.path() / "team_names_zh.json", R"({
    "Allsvenskan": {"Malmo FF": "马尔默", "Elfsborg": "埃尔夫斯堡", "Oss": "奥斯"},
    "notes": "not a league object"
  })");
  write_text_atomic(dir.path() / "team_names_new_leagues_zh.json", R"({"Serie A": {"Inter": )");
  write_text_atomic(dir.path() / "team_names_28leagues_zh.json",
                    R"({"Liga": {"Sevilla": "塞维利亚", "Broken": 7, "Betis": "贝蒂斯"}})");
  write_text_atomic(dir.path() / "data" / "team_name_mapping.json", R"({
    "_comment": "short names of the lottery",
    "Allsvenskan": {"埃夫斯堡": " Elfsborg ", "赫艮": "Hacken Gothenburg", "_skip": "Skip", "空": "  "}
  })");

  LogCapture log("TeamNameNormalizer");
  TeamNameNormalizer n(dir.path());
  std::string text = log.text();
  // Each malformed file logs one warning naming it, and loading goes on with the remaining files.
  EXPECT_NE(text.find("warning|加载 team_names_new_leagues_zh.json 失败: "), std::string::npos) << text;
  EXPECT_NE(text.find("warning|加载 team_names_28leagues_zh.json 失败: "), std::string::npos) << text;
  EXPECT_NE(text.find("info|加载 EN→ZH 映射: 3 条新增 (来自 team_names_zh.json)"), std::string::npos) << text;
  EXPECT_NE(text.find("info|加载竞彩简称映射: 2 条 (team_name_mapping.json)"), std::string::npos) << text;
  // The total of 5 counts the three entries from the first file, Sevilla, and Hacken Gothenburg
  // taken from the short-name file. Elfsborg is not counted again because it was already there.
  EXPECT_NE(text.find("info|EN→ZH 映射总计: 5 条"), std::string::npos) << text;
  EXPECT_TRUE(n.loaded());

  EXPECT_EQ(n.normalize("MALMO FF"), "马尔默");         // English map is keyed in lower case
  EXPECT_EQ(n.normalize("Sevilla"), "塞维利亚");        // kept from the broken file before its fault
  EXPECT_EQ(n.normalize("Betis"), "Betis");             // after the fault: not read
  EXPECT_EQ(n.normalize("埃夫斯堡"), "埃尔夫斯堡");     // the English file wins over the short name
  EXPECT_EQ(n.normalize("Hacken Gothenburg"), "赫艮");  // a new English name maps to the short name
  EXPECT_EQ(n.normalize("_skip"), "_skip");
  EXPECT_TRUE(n.is_known_team("埃尔夫斯堡"));      // in the canonical set
  EXPECT_EQ(n.normalize("Oss Town"), "奥斯");      // contained alias from the file
  EXPECT_EQ(n.normalize("Oss KFUM"), "Oss KFUM");  // ... but guarded next to KFUM
  EXPECT_EQ(n.normalize("oss"), "奥斯");

  auto variants = n.get_all_variants("埃尔夫斯堡");
  // Variants of a club loaded from a file give the canonical name first, then the English name as
  // written, then the short name, then the lower-cased English key.
  EXPECT_EQ(variants, (std::vector<std::string>{"埃尔夫斯堡", "Elfsborg", "埃夫斯堡", "elfsborg"}));
}

TEST(TeamNameNormalizer, QueriesTellExactFromPartialAndShortNamesMatchOnlyExactly) {
  // partial is set when a contained alias or prefix completion decided the match. short_name is
  // set when the trimmed input is too short to complete, and then the trimmed input itself is
  // returned.
  struct Case {
    const char* in;
    const char* canonical;
    bool partial;
    bool short_name;
  } cases[] = {
      {"安德莱", "安德莱赫特", false, false},  // alias
      {"Anderlecht", "安德莱赫特", false, false},
      {"巴西国际", "国际", true, false},       // contained alias
      {"伍尔弗汉", "狼队", true, false},       // prefix completion
      {"Lazio FC", "拉齐奥", true, false},     // contained alias, tried before the affix
      {"无名之队", "无名之队", false, false},  // unknown: the name as given
      {"国", "国", false, true},               // would complete to 国际
      {" A ", "A", false, true},               // would complete to AIK索尔纳
      {"B", "B", false, true},
  };
  for (const auto& c : cases) {
    NameMatch m = builtin().match_query(c.in);
    EXPECT_EQ(m.canonical, c.canonical) << c.in;
    EXPECT_EQ(m.partial, c.partial) << c.in;
    EXPECT_EQ(m.short_name, c.short_name) << c.in;
  }
  EXPECT_EQ(builtin().normalize("国"), "国际");  // the normalizer itself still completes
  // The input is trimmed before it is judged, so a padded one-character name counts as short while
  // a two-character name does not.
  EXPECT_TRUE(is_short_team_name(" 国 "));
  EXPECT_FALSE(is_short_team_name("曼城"));
}

TEST(TeamNameNormalizer, ShippedFootballDataNamesComeAfterTheNameFiles) {
  // The shipped football-data names fill in only where the name files gave no answer, so Milan
  // keeps the name file's value. Inter, Roma and Man City plus the two aliases make the 5 logged
  // entries, and the underscore note is ignored.
  TempDir dir;
  write_text_atomic(dir.path() / "team_names_zh.json", R"({"Serie A": {"Milan": "米兰"}})");
  write_text_atomic(dir.path() / "data" / "football_data_team_names.json", R"({
    "_说明": "test",
    "divisions": {"I1": {"Inter": "国际米兰", "Milan": "AC米兰", "Roma": "罗马"}, "E0": {"Man City": "曼城"}},
    "aliases": {"曼彻斯特城": "曼城", "国米": "国际米兰"}
  })");
  LogCapture log("TeamNameNormalizer");
  TeamNameNormalizer n(dir.path());
  EXPECT_NE(log.text().find("info|加载 football-data 球队中文名: 5 条 (football_data_team_names.json)"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(n.normalize("Inter"), "国际米兰");
  EXPECT_EQ(n.normalize("MAN CITY"), "曼城");
  EXPECT_EQ(n.normalize("Milan"), "米兰");  // the name file's answer stands
  EXPECT_EQ(n.normalize("曼彻斯特城"), "曼城");
  // A shipped name that holds the built-in alias 国际 is its own alias, exactly;
  // one that holds none gets no alias (no wider reach for partial spellings).
  EXPECT_EQ(n.exact_canonical("国际米兰"), "国际米兰");
  EXPECT_EQ(n.match_query("巴西国际").canonical, "国际");
  EXPECT_FALSE(n.exact_canonical("罗马"));
  EXPECT_EQ(n.normalize("罗马尼亚"), "罗马尼亚");
  // Inter maps to the same canonical name as the alias 国米, so both hash alike.
  EXPECT_EQ(n.make_uid("Inter"), n.make_uid("国米"));
  auto variants = n.get_all_variants("曼城");
  // The list holds the canonical name, its alias and the lower-cased English key.
  EXPECT_EQ(variants, (std::vector<std::string>{"曼城", "曼彻斯特城", "man city"}));
}

TEST(TeamNameNormalizer, NoNameFilesLogsManualOnly) {
  // With no name file at all, only an info line is logged and loaded() stays false, although the
  // built-in table is still in use.
  TempDir dir;
  LogCapture log("TeamNameNormalizer");
  TeamNameNormalizer n(dir.path());
  EXPECT_NE(log.text().find("info|team_names 文件未找到，仅使用手动映射"), std::string::npos);
  EXPECT_EQ(log.text().find("warning"), std::string::npos);
  EXPECT_FALSE(n.loaded());
}

TEST(TeamNameNormalizer, MergeMapGroupsOneClubAndKeepsBlacklistedApart) {
  // The three Anderlecht spellings merge; the empty name falls back to name_zh. The two Madrid
  // clubs strip to the same text yet stay apart. Lazio appears twice under one uid, so there is
  // nothing to merge.
  std::vector<ojson> teams = {
      {{"uid", "a1"}, {"name", "Anderlecht"}},
      {{"uid", "b2"}, {"name", "RSC Anderlecht"}},
      {{"uid", "c3"}, {"name", ""}, {"name_zh", "安德莱"}},
      {{"uid", "d4"}, {"name", "皇家马德里"}},
      {{"uid", "e5"}, {"name", "马德里竞技"}},
      {{"uid", "f6"}, {"name", "Lazio"}},
      {{"uid", "f6"}, {"name", "拉齐奥"}},
  };
  const auto& n = builtin();
  UidMergeMap merge = n.compute_uid_merge_map(teams);
  ASSERT_EQ(merge.size(), 1u);
  EXPECT_EQ(merge[0].first, "安德莱赫特");
  auto uids = merge[0].second;
  std::sort(uids.begin(), uids.end());
  EXPECT_EQ(uids, (std::vector<std::string>{"a1", "b2", "c3"}));

  // With a team list, get_stats adds merge figures: one club to merge and three uids involved.
  auto stats = n.get_stats(teams);
  EXPECT_EQ(stats["teams_to_merge"], 1);
  EXPECT_EQ(stats["total_duplicate_uids"], 3);
  EXPECT_TRUE(stats["merge_details"].contains("安德莱赫特"));
}

TEST(TeamNameNormalizer, ProcessWideAccessors) {
  // get_normalizer hands out one process-wide instance. The free helpers normalise before hashing,
  // so the RSC Anderlecht spelling gets the canonical uid, not its raw one.
  EXPECT_EQ(&get_normalizer(), &get_normalizer());
  EXPECT_EQ(normalize_team_name("安德莱"), "安德莱赫特");
  EXPECT_EQ(make_team_uid("RSC Anderlecht"), "81aa457b2e07");
}

}  // namespace
}  // namespace corvane
