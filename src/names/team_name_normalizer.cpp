/*
 * Maps team names, in many spellings and languages, to one canonical Chinese name, and derives
 * team uids and uid merge plans from it. The constructor adds the built-in aliases, then the
 * English-to-Chinese name files and the short-name mapping, then the football-data names, and only
 * then builds the derived lookups. add_alias and add_en keep the first entry for a key, so load
 * order settles conflicts. normalize tries an exact alias or lowercased English key, then the
 * shortest alias extending the name, then the longest alias contained in it, then a retry with
 * club affixes cut. compute_uid_merge_map groups stored teams by normalized name and drops groups
 * that DIFFERENT_TEAMS_PAIRS keeps apart.
 */
#include "names/team_name_normalizer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "base/json_file.h"
#include "base/damaged_file.h"
#include "base/logging.h"
#include "base/paths.h"
#include "base/text.h"

namespace corvane {

// The built-in aliases are added before any file, so they win over a file entry with the same
// alias. Entries whose alias equals their canonical still matter: they make the canonical itself
// an alias, reachable by the prefix and substring matching in normalize.
const std::array<AliasEntry, 214> CHINESE_NAME_ALIASES = {{
    {"伍尔弗", "狼队"},
    {"伍尔弗汉姆", "狼队"},
    {"伍尔弗汉普顿", "狼队"},
    {"西汉姆", "西汉姆联"},
    {"西汉姆联", "西汉姆联"},
    {"安德莱", "安德莱赫特"},
    {"安德莱赫", "安德莱赫特"},
    {"皇家安德莱赫特", "安德莱赫特"},
    {"RSC安德莱赫特", "安德莱赫特"},
    {"RSC Anderlecht", "安德莱赫特"},
    {"Anderlecht", "安德莱赫特"},
    {"哈茨", "哈茨"},
    {"哈茨FC", "哈茨"},
    {"Heart of Midlothian", "哈茨"},
    {"Hearts", "哈茨"},
    {"HMFC", "哈茨"},
    {"格风暴", "格拉茨风暴"},
    {"格拉茨", "格拉茨风暴"},
    {"Sturm Graz", "格拉茨风暴"},
    {"SK Sturm", "格拉茨风暴"},
    {"萨茨堡", "萨尔茨堡"},
    {"萨尔茨", "萨尔茨堡"},
    {"萨尔茨堡红牛", "萨尔茨堡"},
    {"Red Bull Salzburg", "萨尔茨堡"},
    {"FC Salzburg", "萨尔茨堡"},
    {"RB Salzburg", "萨尔茨堡"},
    {"塞萨洛", "塞萨洛尼基"},
    {"PAOK", "塞萨洛尼基"},
    {"PAOK Salonika", "塞萨洛尼基"},
    {"PAOK Thessaloniki", "塞萨洛尼基"},
    {"雅典AEK", "雅典AEK"},
    {"AEK Athens", "雅典AEK"},
    {"AEK雅典", "雅典AEK"},
    {"帕福斯", "帕福斯"},
    {"Pafos", "帕福斯"},
    {"Paphos", "帕福斯"},
    {"Pafos FC", "帕福斯"},
    {"库奥皮", "库奥皮奥"},
    {"库奥皮奥", "库奥皮奥"},
    {"KuPS", "库奥皮奥"},
    {"Kuopio", "库奥皮奥"},
    {"Kuopion PS", "库奥皮奥"},
    {"克大学", "克拉约瓦大学"},
    {"克拉约瓦", "克拉约瓦大学"},
    {"CSU Craiova", "克拉约瓦大学"},
    {"Universitatea Craiova", "克拉约瓦大学"},
    {"本菲卡", "本菲卡"},
    {"Benfica", "本菲卡"},
    {"SL Benfica", "本菲卡"},
    {"SLB", "本菲卡"},
    {"哈马比", "哈马比"},
    {"Hammarby", "哈马比"},
    {"Hammarby IF", "哈马比"},
    {"赫根", "赫根"},
    {"Hacken", "赫根"},
    {"BK Hacken", "赫根"},
    {"马尔默", "马尔默"},
    {"Malmo", "马尔默"},
    {"Malmo FF", "马尔默"},
    {"Malmö FF", "马尔默"},
    {"MFF", "马尔默"},
    {"AIK索尔纳", "AIK索尔纳"},
    {"索尔纳", "AIK索尔纳"},
    {"AIK", "AIK索尔纳"},
    {"AIK Stockholm", "AIK索尔纳"},
    {"AIK Fotboll", "AIK索尔纳"},
    {"卡尔马", "卡尔马"},
    {"Kalmar", "卡尔马"},
    {"Kalmar FF", "卡尔马"},
    {"佐加顿斯", "佐加顿斯"},
    {"尤尔加登", "佐加顿斯"},
    {"Djurgarden", "佐加顿斯"},
    {"Djurgardens IF", "佐加顿斯"},
    {"Djurgårdens IF", "佐加顿斯"},
    {"莫尔德", "莫尔德"},
    {"Molde", "莫尔德"},
    {"Molde FK", "莫尔德"},
    {"KFUM奥斯陆", "KFUM奥斯陆"},
    {"奥斯KFUM", "KFUM奥斯陆"},
    {"奥斯陆KFUM", "KFUM奥斯陆"},
    {"KFUM Oslo", "KFUM奥斯陆"},
    {"KFUM-Oslo", "KFUM奥斯陆"},
    {"赫塔费", "赫塔费"},
    {"赫塔菲", "赫塔费"},
    {"Getafe", "赫塔费"},
    {"Getafe CF", "赫塔费"},
    {"Getafe FC", "赫塔费"},
    {"塞尔塔维戈", "塞尔塔维戈"},
    {"塞尔塔", "塞尔塔维戈"},
    {"维戈塞尔塔", "塞尔塔维戈"},
    {"塞尔塔（维戈）", "塞尔塔维戈"},
    {"塞尔塔(维戈)", "塞尔塔维戈"},
    {"Celta", "塞尔塔维戈"},
    {"Celta Vigo", "塞尔塔维戈"},
    {"RC Celta de Vigo", "塞尔塔维戈"},
    {"Os Celestes", "塞尔塔维戈"},
    {"前进之鹰", "前进之鹰"},
    {"Go Ahead Eagles", "前进之鹰"},
    {"GA Eagles", "前进之鹰"},
    {"米内罗竞技", "米内罗竞技"},
    {"Atletico Mineiro", "米内罗竞技"},
    {"Atlético Mineiro", "米内罗竞技"},
    {"格雷米奥", "格雷米奥"},
    {"Gremio", "格雷米奥"},
    {"Grêmio", "格雷米奥"},
    {"拉普拉塔大学生", "拉普拉塔大学生"},
    {"Estudiantes de La Plata", "拉普拉塔大学生"},
    {"Estudiantes", "拉普拉塔大学生"},
    {"国际", "国际"},
    {"Internacional", "国际"},
    {"SC Internacional", "国际"},
    {"民族", "民族"},
    {"Nacional", "民族"},
    {"Club Nacional", "民族"},
    {"佩纳罗尔", "佩纳罗尔"},
    {"Penarol", "佩纳罗尔"},
    {"Peñarol", "佩纳罗尔"},
    {"CA Peñarol", "佩纳罗尔"},
    {"奥林匹克亚", "奥林匹亚"},
    {"Olimpia", "奥林匹亚"},
    {"Club Olimpia", "奥林匹亚"},
    {"塞罗波特诺", "塞罗波特诺"},
    {"Cerro Porteno", "塞罗波特诺"},
    {"Cerro Porteño", "塞罗波特诺"},
    {"基多大学", "基多大学"},
    {"LDU Quito", "基多大学"},
    {"Liga de Quito", "基多大学"},
    {"埃梅莱克", "埃梅莱克"},
    {"Emelec", "埃梅莱克"},
    {"卡利体育", "卡利体育"},
    {"Deportivo Cali", "卡利体育"},
    {"百万富翁", "百万富翁"},
    {"Millonarios", "百万富翁"},
    {"青年", "青年"},
    {"Junior", "青年"},
    {"Junior FC", "青年"},
    {"天主教大学", "天主教大学"},
    {"Universidad Catolica", "天主教大学"},
    {"Universidad Católica", "天主教大学"},
    {"智利大学", "智利大学"},
    {"Universidad de Chile", "智利大学"},
    {"科洛科洛", "科洛科洛"},
    {"Colo-Colo", "科洛科洛"},
    {"CD Colo-Colo", "科洛科洛"},
    {"玻利瓦尔", "玻利瓦尔"},
    {"Bolivar", "玻利瓦尔"},
    {"Club Bolivar", "玻利瓦尔"},
    {"最强者", "最强者"},
    {"The Strongest", "最强者"},
    {"布拉干蒂诺RB", "布拉干蒂诺RB"},
    {"RB Bragantino", "布拉干蒂诺RB"},
    {"Red Bull Bragantino", "布拉干蒂诺RB"},
    {"福塔雷萨", "福塔雷萨"},
    {"Fortaleza", "福塔雷萨"},
    {"Fortaleza EC", "福塔雷萨"},
    {"弗鲁米嫩", "弗鲁米嫩塞"},
    {"Fluminense", "弗鲁米嫩塞"},
    {"弗鲁米嫩塞", "弗鲁米嫩塞"},
    {"科隆", "科隆"},
    {"Colon", "科隆"},
    {"CA Colon", "科隆"},
    {"竞技俱乐部", "竞技俱乐部"},
    {"Racing Club", "竞技俱乐部"},
    {"贝红星", "贝尔格莱德红星"},
    {"贝尔格莱红星", "贝尔格莱德红星"},
    {"红星贝尔格莱德", "贝尔格莱德红星"},
    {"Crvena Zvezda", "贝尔格莱德红星"},
    {"Red Star Belgrade", "贝尔格莱德红星"},
    {"FK Crvena zvezda", "贝尔格莱德红星"},
    {"比尔森", "比尔森"},
    {"比尔森胜利", "比尔森"},
    {"Viktoria Plzen", "比尔森"},
    {"Viktoria Plzeň", "比尔森"},
    {"FC Viktoria Plzen", "比尔森"},
    {"赛哈海湾", "赛哈特海湾"},
    {"胡拜尔海湾", "赛哈特海湾"},
    {"Al Khaleej", "赛哈特海湾"},
    {"Al-Khaleej", "赛哈特海湾"},
    {"迈季宽广", "迈季迈阿宽广"},
    {"Al Majd", "迈季迈阿宽广"},
    {"胡巴卡德", "胡巴尔卡德西亚"},
    {"卡迪西亚", "胡巴尔卡德西亚"},
    {"Al Qadsiah", "胡巴尔卡德西亚"},
    {"新未来SC", "新未来SC"},
    {"新未来", "新未来SC"},
    {"NEOM", "新未来SC"},
    {"NEOM SC", "新未来SC"},
    {"利雅得新月", "利雅得新月"},
    {"利雅新月", "利雅得新月"},
    {"Al Hilal", "利雅得新月"},
    {"Al-Hilal", "利雅得新月"},
    {"埃斯托里尔", "埃斯托里尔"},
    {"埃斯托里", "埃斯托里尔"},
    {"Estoril", "埃斯托里尔"},
    {"Estoril Praia", "埃斯托里尔"},
    {"GD Estoril Praia", "埃斯托里尔"},
    {"阿罗卡", "阿罗卡"},
    {"Arouca", "阿罗卡"},
    {"莱切", "莱切"},
    {"Lecce", "莱切"},
    {"US Lecce", "莱切"},
    {"莱切斯特", "莱斯特城"},
    {"莱切斯特城", "莱斯特城"},
    {"卡利亚里", "卡利亚里"},
    {"Cagliari", "卡利亚里"},
    {"乌迪内斯", "乌迪内斯"},
    {"Udinese", "乌迪内斯"},
    {"拉齐奥", "拉齐奥"},
    {"Lazio", "拉齐奥"},
    {"维多利亚", "维多利亚"},
    {"EC维多利亚", "维多利亚"},
    {"维多利亚EC", "维多利亚"},
    {"EC Vitoria", "维多利亚"},
    {"Vitoria BA", "维多利亚"},
}};

// Only the first suffix in list order that ends the name is cut. 队 comes last, so the longer
// suffixes ending in it are tried before it.
const std::array<std::string_view, 17> CLUB_SUFFIXES = {"FC",   "FK",   "IF",     "SK",     "SC",   "CF",
                                                        "AC",   "AS",   "AFC",    "红牛",   "竞技", "竞技队",
                                                        "联队", "体育", "体育会", "俱乐部", "队"};
// At most one prefix is cut, and only after the suffix step.
const std::array<std::string_view, 5> CLUB_PREFIXES = {"皇家", "RSC", "Real", "FC", "AC"};

// Name pairs that must never share a merge group. compute_uid_merge_map normalizes both sides of
// each pair and forbids both orders.
const std::array<std::pair<std::string_view, std::string_view>, 6> DIFFERENT_TEAMS_PAIRS = {{
    {"奥斯", "KFUM奥斯陆"},
    {"皇马", "马竞"},
    {"皇马", "马德里竞技"},
    {"皇家马德里", "马德里竞技队"},
    {"皇家马德里", "马竞"},
    {"皇家马德里", "马德里竞技"},
}};

// compute_uid_merge_map only logs a warning when two clubs of one stem normalize to the same name.
// This table does not block merges by itself.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> SHARED_STEM_TEAMS = {
    {"马德里", {"皇家马德里", "马德里竞技"}},
    {"奥斯", {"奥斯", "KFUM奥斯陆"}},
};

// Loaded in this order; the first file that gives an English key keeps it.
const std::array<std::string_view, 6> TEAM_NAME_FILES = {"team_names_zh.json",
                                                         "team_names_new_leagues_zh.json",
                                                         "team_names_28leagues_zh.json",
                                                         "team_names_other_leagues.json",
                                                         "team_names_remaining_leagues_zh.json",
                                                         "team_names_supplement.json"};

namespace {

std::shared_ptr<spdlog::logger> logger() { return get_logger("TeamNameNormalizer"); }

// Byte offsets of the code point boundaries of `s` (same decoding rule as base/text:
// an invalid byte is one code point), with s.size() at the end.
std::vector<size_t> codepoint_offsets(std::string_view s) {
  std::vector<size_t> out;
  out.reserve(s.size() + 1);
  size_t i = 0;
  while (i < s.size()) {
    out.push_back(i);
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is
    // 4. A stray continuation byte or bad lead gives 0. Any bad, truncated or malformed sequence
    // advances one byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) ok = false;
    i += ok ? len : 1;
  }
  // The trailing s.size() lets offsets[b + len] end a substring at the last code point, and makes
  // size() - 1 the code point count.
  out.push_back(s.size());
  return out;
}

bool is_blank(std::string_view s) {
  for (char32_t c : utf8_to_u32(s))
    if (!is_unicode_space(c)) return false;
  return true;
}

// Text of a JSON value where a name must be text.
const std::string& need_text(const ojson& v, const std::string& where) {
  if (!v.is_string()) throw std::runtime_error(fmt::format("{} 不是文本: {}", where, v.dump()));
  return v.get_ref<const std::string&>();
}

// A missing file and a damaged file both throw, with different messages. Every caller catches,
// logs a warning and goes on.
ojson parse_object_file(const std::filesystem::path& path) {
  SmallJsonFile file = read_small_json_object(path);
  if (file.state == SmallJsonFile::State::missing) throw std::runtime_error("无法读取文件 " + path.string());
  if (!file.ok()) throw std::runtime_error("文件 " + path.string() + " 已损坏（" + file.problem + "）");
  return std::move(file.value);
}

std::string quoted_set(const std::vector<std::string>& names) {
  std::string out = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "}";
}

}  // namespace

// Counts code points after trimming, so an empty or all-space name is short as well.
bool is_short_team_name(std::string_view name) { return codepoint_count(strip_unicode(name)) < 2; }

// The first 6 bytes of the MD5 of the exact bytes given, as 12 lowercase hex digits. Nothing is
// normalized here, which is why make_uid passes a normalized name.
std::string team_uid_of(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < 6 && i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

// Delegates to the path constructor with the default resource directory.
TeamNameNormalizer::TeamNameNormalizer() : TeamNameNormalizer(resource_dir()) {}

TeamNameNormalizer::TeamNameNormalizer(const std::filesystem::path& resource_root) {
  for (const auto& e : CHINESE_NAME_ALIASES) add_alias(std::string(e.alias), std::string(e.canonical));
  load_en_mappings(resource_root);
  const std::vector<std::string> shipped = load_football_data_names(resource_root);
  build_lookups();
  // A shipped Chinese name that holds a shorter club's alias ("国际米兰" holds
  // "国际") would be read as that club: such a name becomes its own alias.
  // Only those: every alias widens what partial spellings reach.
  bool added = false;
  for (const std::string& zh : shipped)
    if (!alias_index_.count(zh) && normalize(zh) != zh) added = add_alias(zh, zh) || added;
  // The rebuild is needed because aliases_by_text_, max_alias_length_ and the per-canonical lists
  // are all derived from zh_aliases_ and must cover the new entries.
  if (added) build_lookups();
}

std::vector<std::string> TeamNameNormalizer::load_football_data_names(const std::filesystem::path& root) {
  std::vector<std::string> canonical;
  const std::filesystem::path path = root / FOOTBALL_DATA_NAMES_FILE;
  std::error_code ec;
  // With no file, nothing is loaded and an empty list is returned without a log line.
  if (!std::filesystem::exists(path, ec)) return canonical;
  size_t added = 0;
  try {
    ojson data = parse_object_file(path);
    const ojson none = ojson::object();
    // contains() comes before operator[] because operator[] on the non-const data would insert a
    // null member. A missing key falls back to an empty object, which has no items.
    const ojson& divisions = data.contains("divisions") ? data["divisions"] : none;
    for (auto& [div, teams] : divisions.items()) {
      (void)div;
      if (!teams.is_object()) continue;
      for (auto& [en, zh_value] : teams.items()) {
        std::string zh = strip_unicode(need_text(zh_value, "「" + en + "」的中文名"));
        std::string key = to_lower_unicode(strip_unicode(en));
        if (zh.empty() || key.empty() || !add_en(key, zh)) continue;  // the name files' answer stands
        ++added;
        // A name joins the returned list only the first time canonical_set_ sees it. Names already
        // given by the earlier team files are therefore never returned, and never get the
        // constructor's self-alias.
        if (canonical_set_.insert(zh).second) canonical.push_back(zh);
      }
    }
    const ojson& aliases = data.contains("aliases") ? data["aliases"] : none;
    for (auto& [alias, zh_value] : aliases.items()) {
      std::string zh = strip_unicode(need_text(zh_value, "「" + alias + "」的中文名"));
      if (zh.empty() || strip_unicode(alias).empty()) continue;
      // An alias counts toward `added` only when it is new, but its Chinese name joins
      // canonical_set_ either way.
      if (add_alias(strip_unicode(alias), zh)) ++added;
      if (canonical_set_.insert(zh).second) canonical.push_back(zh);
    }
  } catch (const std::exception& e) {
    logger()->warn("加载 {} 失败: {}", path.filename().string(), e.what());
  }
  if (added > 0) logger()->info("加载 football-data 球队中文名: {} 条 ({})", added, path.filename().string());
  return canonical;
}

bool TeamNameNormalizer::add_alias(const std::string& alias, const std::string& canonical) {
  // The first alias wins; a repeat is ignored and reported as false. The stored index is the
  // entry's position, which the matchers also use as table order on ties. Length is kept in code
  // points.
  if (alias_index_.count(alias)) return false;
  alias_index_.emplace(alias, zh_aliases_.size());
  zh_aliases_.push_back({alias, canonical, codepoint_count(alias)});
  return true;
}

bool TeamNameNormalizer::add_en(const std::string& key, const std::string& zh) {
  // Same first-wins rule for English keys, which callers pass trimmed and lowercased.
  if (en_index_.count(key)) return false;
  en_index_.emplace(key, en_to_zh_.size());
  en_to_zh_.emplace_back(key, zh);
  return true;
}

void TeamNameNormalizer::load_en_mappings(const std::filesystem::path& root) {
  auto log = logger();
  size_t total = 0;
  for (std::string_view fname : TEAM_NAME_FILES) {
    std::filesystem::path path = root / fname;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    size_t file_count = 0;
    try {
      ojson data = parse_object_file(path);
      // Each top-level member is a league object mapping English name to Chinese name; members
      // that are not objects are skipped.
      for (auto& [league, teams] : data.items()) {
        (void)league;
        if (!teams.is_object()) continue;
        for (auto& [en, zh_value] : teams.items()) {
          // The key is trimmed and lowercased. The raw English spelling, untrimmed and in its own
          // case, also goes in as an alias unless it equals the Chinese name.
          std::string key = to_lower_unicode(strip_unicode(en));
          std::string zh = strip_unicode(need_text(zh_value, "「" + en + "」的中文名"));
          // file_count counts only English keys new to the table. The Chinese name joins
          // canonical_set_ even when the key was already taken.
          if (add_en(key, zh)) ++file_count;
          canonical_set_.insert(zh);
          if (en != zh) add_alias(en, zh);
        }
      }
    } catch (const std::exception& e) {
      log->warn("加载 {} 失败: {}", fname, e.what());
      // The continue skips this file's count in total, but entries added before the throw stay in
      // the tables.
      continue;
    }
    if (file_count > 0) log->info("加载 EN→ZH 映射: {} 条新增 (来自 {})", file_count, fname);
    total += file_count;
  }

  std::filesystem::path mapping = root / "data" / "team_name_mapping.json";
  std::error_code ec;
  if (std::filesystem::exists(mapping, ec)) {
    size_t added = 0;
    try {
      ojson data = parse_object_file(mapping);
      for (auto& [league, teams] : data.items()) {
        (void)league;
        if (!teams.is_object()) continue;
        for (auto& [short_name, en_value] : teams.items()) {
          // Keys that are empty or start with '_' are skipped.
          if (short_name.empty() || short_name[0] == '_') continue;
          // Values are taken as text; null counts as empty.
          std::string en = en_value.is_string() ? en_value.get<std::string>()
                           : en_value.is_null() ? ""
                                                : en_value.dump();
          en = strip_unicode(en);
          if (en.empty()) continue;
          std::string en_key = to_lower_unicode(en);
          // A new English name maps to the short name itself, which becomes a canonical name. A
          // known one keeps its Chinese name, and the short name becomes an alias of it. Either
          // way the key now exists, so the at() below finds it.
          if (add_en(en_key, short_name)) canonical_set_.insert(short_name);
          std::string zh = en_to_zh_[en_index_.at(en_key)].second;
          if (add_alias(short_name, zh)) ++added;
          // The English spelling, trimmed but in its own case, is also an alias of the same
          // Chinese name.
          add_alias(en, zh);
        }
      }
    } catch (const std::exception& e) {
      log->warn("加载 team_name_mapping.json 失败: {}", e.what());
    }
    if (added > 0) log->info("加载竞彩简称映射: {} 条 (team_name_mapping.json)", added);
  }

  // loaded_ is set only when the team name files gave new keys; the mapping file alone never sets
  // it.
  if (total > 0) {
    loaded_ = true;
    log->info("EN→ZH 映射总计: {} 条", en_to_zh_.size());
  } else {
    log->info("team_names 文件未找到，仅使用手动映射");
  }
}

// Everything here is derived from zh_aliases_ and en_to_zh_. It must be run again after any batch
// of add_alias or add_en, before lookups. aliases_by_text_ holds alias indexes sorted by byte
// order of the key, for the prefix search.
void TeamNameNormalizer::build_lookups() {
  aliases_of_canonical_.clear();
  en_of_canonical_.clear();
  max_alias_length_ = 0;
  aliases_by_text_.resize(zh_aliases_.size());
  for (size_t i = 0; i < zh_aliases_.size(); ++i) {
    aliases_by_text_[i] = i;
    max_alias_length_ = std::max(max_alias_length_, zh_aliases_[i].length);
    aliases_of_canonical_[zh_aliases_[i].canonical].push_back(i);
  }
  std::sort(aliases_by_text_.begin(), aliases_by_text_.end(),
            [&](size_t a, size_t b) { return zh_aliases_[a].key < zh_aliases_[b].key; });
  for (size_t i = 0; i < en_to_zh_.size(); ++i) en_of_canonical_[en_to_zh_[i].second].push_back(i);
}

std::string TeamNameNormalizer::normalize(std::string_view raw) const { return normalize_noting_partial(raw, nullptr); }

// The exact alias lookup is case-sensitive and comes first, then the lowercased English key. Empty
// or blank input gives nullopt.
std::optional<std::string> TeamNameNormalizer::exact_canonical(std::string_view raw) const {
  if (raw.empty() || is_blank(raw)) return std::nullopt;
  const std::string name = strip_unicode(raw);
  if (auto it = alias_index_.find(name); it != alias_index_.end()) return zh_aliases_[it->second].canonical;
  if (auto it = en_index_.find(to_lower_unicode(name)); it != en_index_.end()) return en_to_zh_[it->second].second;
  return std::nullopt;
}

NameMatch TeamNameNormalizer::match_query(std::string_view raw) const {
  NameMatch m;
  // Names under two code points get only the exact lookup, never a partial match. An unknown short
  // name comes back trimmed, and a blank one unchanged.
  if (is_short_team_name(raw)) {
    m.short_name = true;
    auto exact = exact_canonical(raw);
    m.canonical = exact ? *exact : (is_blank(raw) ? std::string(raw) : strip_unicode(raw));
    return m;
  }
  m.canonical = normalize_noting_partial(raw, &m.partial);
  return m;
}

std::string TeamNameNormalizer::normalize_noting_partial(std::string_view raw, bool* partial) const {
  // Empty or blank input is returned exactly as given.
  if (raw.empty() || is_blank(raw)) return std::string(raw);
  std::string name = strip_unicode(raw);

  if (auto exact = exact_canonical(name)) return *exact;
  // Every try from here on reads a part of the name.
  if (partial) *partial = true;

  const std::vector<size_t> offsets = codepoint_offsets(name);
  const size_t name_len = offsets.size() - 1;

  // Prefix completion: a byte prefix of valid UTF-8 is a code point prefix, so the
  // aliases that extend the name form one range of the byte-sorted list.
  {
    // A binary search finds the first alias not below the name. The loop walks while aliases start
    // with the name, and picks the shortest one strictly longer than it, lowest table index on
    // ties. For example, a name 伍尔 would reach 伍尔弗 (3 code points) before 伍尔弗汉姆 (5).
    auto first = std::lower_bound(aliases_by_text_.begin(), aliases_by_text_.end(), name,
                                  [&](size_t i, const std::string& n) { return zh_aliases_[i].key < n; });
    const Alias* best = nullptr;
    size_t best_index = 0;
    for (auto it = first; it != aliases_by_text_.end() && starts_with(zh_aliases_[*it].key, name); ++it) {
      const Alias& a = zh_aliases_[*it];
      if (a.length <= name_len) continue;
      if (!best || a.length < best->length || (a.length == best->length && *it < best_index)) {
        best = &a;
        best_index = *it;
      }
    }
    if (best) return best->canonical;
  }

  // Contained alias: look every substring of 2+ code points (other than the whole
  // name) up in the alias table; the longest wins, then table order.
  {
    size_t best_index = zh_aliases_.size();
    size_t best_len = 0;
    for (size_t b = 0; b < name_len; ++b) {
      // b is the starting code point and len the length in code points. Substrings longer than the
      // longest alias are never built. len equals name_len only when b is 0, which is the whole
      // name, already tried exactly.
      for (size_t len = 2; b + len <= name_len && len <= max_alias_length_; ++len) {
        if (len == name_len) continue;
        std::string_view sub(name.data() + offsets[b], offsets[b + len] - offsets[b]);
        auto it = alias_index_.find(std::string(sub));
        if (it == alias_index_.end()) continue;
        size_t idx = it->second;
        if (zh_aliases_[idx].length != len) continue;
        // The longer alias beats the shorter. In a name holding both 安德莱 and 安德莱赫, the
        // 4-code-point 安德莱赫 wins; at equal length the earlier table entry does.
        if (len > best_len || (len == best_len && idx < best_index)) {
          best_len = len;
          best_index = idx;
        }
      }
    }
    if (best_index < zh_aliases_.size()) {
      const Alias& a = zh_aliases_[best_index];
      // If alias_swallows_other_club vetoes the winner, no other contained alias is tried, and the
      // search moves on to affix cutting.
      if (!alias_swallows_other_club(name, a.key)) return a.canonical;
    }
  }

  // The cut name is retried only when it is itself an alias, an English key or a canonical name.
  // The recursion ends because each cut makes the name strictly shorter.
  std::string cleaned = strip_club_affixes(name);
  if (!cleaned.empty() && cleaned != name &&
      (alias_index_.count(cleaned) || en_index_.count(to_lower_unicode(cleaned)) || canonical_set_.count(cleaned))) {
    std::string out = normalize_noting_partial(cleaned, partial);
    if (partial) *partial = true;  // the affix was cut whatever the rest matched
    return out;
  }
  // Nothing matched, so the trimmed name is returned and the partial flag is cleared.
  if (partial) *partial = false;
  return name;
}

// The uid of the normalized name, so spellings that normalize alike share a uid.
std::string TeamNameNormalizer::make_uid(std::string_view name) const { return team_uid_of(normalize(name)); }

// The canonical comes first, then its aliases in table order, then its English keys in lowercase,
// each only once. The result is only as current as the last build_lookups.
std::vector<std::string> TeamNameNormalizer::get_all_variants(std::string_view canonical_name) const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& s) {
    if (seen.insert(s).second) out.push_back(s);
  };
  const std::string canon(canonical_name);
  add(canon);
  if (auto it = aliases_of_canonical_.find(canon); it != aliases_of_canonical_.end())
    for (size_t i : it->second) add(zh_aliases_[i].key);
  if (auto it = en_of_canonical_.find(canon); it != en_of_canonical_.end())
    for (size_t i : it->second) add(en_to_zh_[i].first);
  return out;
}

// One uid per distinct variant, so a team stored under any alias or English spelling of the same
// canonical can be found.
std::vector<std::string> TeamNameNormalizer::get_all_uids(std::string_view name) const {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& v : get_all_variants(normalize(name))) {
    std::string uid = team_uid_of(v);
    if (seen.insert(uid).second) out.push_back(uid);
  }
  return out;
}

bool TeamNameNormalizer::is_known_team(std::string_view name) const {
  // A name is known when normalize changes it or when it is itself a canonical name. Trimming
  // surrounding spaces alone already counts as a change.
  return normalize(name) != name || canonical_set_.count(std::string(name)) > 0;
}

std::string TeamNameNormalizer::strip_club_affixes(std::string_view name) const {
  std::string s(name);
  // A suffix is cut only if at least two code points would remain, and the rest is then trimmed.
  // For example, "Getafe CF" loses "CF" and the space, giving "Getafe". The match is on bytes at
  // the end, with no word boundary required.
  for (std::string_view suffix : CLUB_SUFFIXES) {
    if (ends_with(s, suffix) && codepoint_count(s) > codepoint_count(suffix) + 1) {
      s = strip_unicode(std::string_view(s).substr(0, s.size() - suffix.size()));
      break;
    }
  }
  for (std::string_view prefix : CLUB_PREFIXES) {
    if (starts_with(s, prefix) && codepoint_count(s) > codepoint_count(prefix) + 1) {
      s = strip_unicode(std::string_view(s).substr(prefix.size()));
      break;
    }
  }
  return s;
}

// Vetoes a contained alias when the name shows it belongs to another club. Spaces and hyphens are
// dropped and letters upper-cased before the checks, though the 莱切 and 利雅得 rules also search the
// raw name. Aliases without a rule here are never vetoed.
bool TeamNameNormalizer::alias_swallows_other_club(std::string_view name, std::string_view alias) {
  std::string compact;
  for (char c : name)
    if (c != ' ' && c != '-') compact += c;
  compact = to_upper_unicode(compact);
  auto has = [](std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; };
  if (alias == "奥斯" || alias == "OSS" || alias == "Oss") return has(compact, "KFUM");
  if (alias == "莱切") return has(name, "斯特") || has(compact, "LEICESTER");
  if (alias == "利雅得") return has(name, "新月") || has(name, "胜利") || has(name, "青年") || has(name, "体育");
  return false;
}

UidMergeMap TeamNameNormalizer::compute_uid_merge_map(const std::vector<ojson>& teams) const {
  struct Group {
    std::string canonical;
    std::vector<std::pair<std::string, std::string>> members;  // (uid, name)
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> group_of;
  for (const ojson& t : teams) {
    std::string name = json_str(t, "name");
    // Teams take name, else name_zh. A team with neither falls under the group of the empty name.
    if (name.empty()) name = json_str(t, "name_zh");
    std::string uid = json_str(t, "uid");
    std::string canon = normalize(name);
    // Groups are kept in first-seen order, and each member keeps its uid and raw name.
    auto [it, fresh] = group_of.emplace(canon, groups.size());
    if (fresh) groups.push_back({canon, {}});
    groups[it->second].members.emplace_back(uid, name);
  }

  std::vector<std::pair<std::string, std::string>> forbidden;
  for (const auto& [a, b] : DIFFERENT_TEAMS_PAIRS) {
    std::string na = normalize(a), nb = normalize(b);
    // Both orders are stored, so the group check below need not care which side of a pair comes
    // first.
    for (const auto& p : {std::make_pair(na, nb), std::make_pair(nb, na)})
      if (std::find(forbidden.begin(), forbidden.end(), p) == forbidden.end()) forbidden.push_back(p);
  }

  auto log = logger();
  // Diagnostic only: nothing in this loop changes the result.
  for (const auto& [stem, clubs_view] : SHARED_STEM_TEAMS) {
    (void)stem;
    std::vector<std::string> clubs(clubs_view.begin(), clubs_view.end());
    std::sort(clubs.begin(), clubs.end());
    for (size_t i = 0; i < clubs.size(); ++i)
      for (size_t j = i + 1; j < clubs.size(); ++j) {
        std::string ci = normalize(clubs[i]);
        if (ci == normalize(clubs[j]))
          log->warn("  黑名单拦截: {} 和 {} 归一化到同一名称「{}」，拒绝合并", clubs[i], clubs[j], ci);
      }
  }

  UidMergeMap result;
  for (const Group& g : groups) {
    std::vector<std::string> uids;
    for (const auto& [uid, name] : g.members) {
      (void)name;
      if (std::find(uids.begin(), uids.end(), uid) == uids.end()) uids.push_back(uid);
    }
    // Only groups with two or more distinct uids are merge candidates; repeats of one uid are
    // collapsed first.
    if (uids.size() <= 1) continue;
    bool blocked = false;
    // Every member normalized to the group's name. So a pair blocks a group only when both of its
    // names normalize to that same name, and the whole group is then left out.
    for (const auto& [a, b] : forbidden) {
      std::vector<std::string> names_a, names_b;
      for (const auto& [uid, name] : g.members) {
        (void)uid;
        std::string canon = normalize(name);
        if (canon == a && std::find(names_a.begin(), names_a.end(), name) == names_a.end()) names_a.push_back(name);
        if (canon == b && std::find(names_b.begin(), names_b.end(), name) == names_b.end()) names_b.push_back(name);
      }
      if (!names_a.empty() && !names_b.empty()) {
        log->warn("  ⛔ 拒绝合并: {} 与 {} 被黑名单隔开（组名={}）", quoted_set(names_a), quoted_set(names_b),
                  g.canonical);
        blocked = true;
        break;
      }
    }
    // The result lists groups in first-seen order, each with its uids in first-seen order.
    if (!blocked) result.emplace_back(g.canonical, std::move(uids));
  }
  return result;
}

ojson TeamNameNormalizer::get_stats() const {
  std::unordered_set<std::string> canon_values;
  for (const Alias& a : zh_aliases_) canon_values.insert(a.canonical);
  ojson out = ojson::object();
  out["manual_aliases"] = zh_aliases_.size();
  out["en_to_zh_mappings"] = en_to_zh_.size();
  // The sum of canonical_set_'s size and the number of distinct alias targets; a name in both sets
  // is counted in each.
  out["canonical_names"] = canonical_set_.size() + canon_values.size();
  return out;
}

// Adds the merge plan: the number of groups, the total count of uids across merged groups, and
// each group's uid list under its canonical name.
ojson TeamNameNormalizer::get_stats(const std::vector<ojson>& teams) const {
  ojson out = get_stats();
  UidMergeMap merge = compute_uid_merge_map(teams);
  size_t dup = 0;
  ojson details = ojson::object();
  for (const auto& [canon, uids] : merge) {
    dup += uids.size();
    details[canon] = uids;
  }
  out["teams_to_merge"] = merge.size();
  out["total_duplicate_uids"] = dup;
  out["merge_details"] = details;
  return out;
}

// One process-wide normalizer, built from resource_dir() on first use. Function-local static
// initialisation runs once even under concurrent first calls.
const TeamNameNormalizer& get_normalizer() {
  static const TeamNameNormalizer instance;
  return instance;
}

// Both free functions go through the shared normalizer, so they load the resource files on their
// first call.
std::string normalize_team_name(std::string_view name) { return get_normalizer().normalize(name); }

std::string make_team_uid(std::string_view name) { return get_normalizer().make_uid(name); }

}  // namespace corvane
