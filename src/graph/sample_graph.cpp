/*
 * Builds a reproducible sample match-history graph and returns it as graph file text. Real leagues
 * and clubs come from a fixed seed table; made-up leagues of 16 clubs are added when the requested
 * match count calls for more clubs than the table holds. Builder creates nodes with consecutive
 * decimal ids and links each match the way the store does. Every random choice comes from one
 * seeded Rng in a fixed call order, so the same options give the same text.
 */
#include "graph/sample_graph.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/local_time.h"
#include "graph/graph_file.h"
#include "graph/multigraph.h"

namespace corvane {

namespace {

// A club as the seed table gives it; `split` marks a club that also gets a second Team node under
// that name.
struct TeamSeed {
  const char* zh;
  const char* en;
  const char* split = nullptr;  // lottery short name stored as a second team node
};

struct LeagueSeed {
  const char* code;
  const char* name;
  const char* competition;
  std::vector<TeamSeed> teams;
};

// Real competitions; clubs partly taken from the normalizer's alias table.
const std::vector<LeagueSeed>& real_leagues() {
  // Built once on first call; the split-node loop below searches it again by Chinese name.
  static const std::vector<LeagueSeed> leagues = {
      {"E0",
       "英超",
       "英格兰超级联赛",
       {{"狼队", "Wolverhampton"},
        {"西汉姆联", "West Ham United"},
        {"莱斯特城", "Leicester City"},
        {"阿森纳", "Arsenal"},
        {"切尔西", "Chelsea"},
        {"利物浦", "Liverpool"},
        {"曼城", "Manchester City"},
        {"曼联", "Manchester United"},
        {"热刺", "Tottenham Hotspur"},
        {"纽卡斯尔", "Newcastle United"},
        {"埃弗顿", "Everton"},
        {"阿斯顿维拉", "Aston Villa"},
        {"布莱顿", "Brighton"},
        {"水晶宫", "Crystal Palace"},
        {"富勒姆", "Fulham"},
        {"布伦特福德", "Brentford"}}},
      {"SP1",
       "西甲",
       "西班牙甲级联赛",
       {{"赫塔费", "Getafe"},
        {"塞尔塔维戈", "Celta Vigo"},
        {"皇家马德里", "Real Madrid"},
        {"马德里竞技", "Atletico Madrid"},
        {"巴塞罗那", "Barcelona"},
        {"塞维利亚", "Sevilla"},
        {"皇家社会", "Real Sociedad"},
        {"比利亚雷亚尔", "Villarreal"},
        {"瓦伦西亚", "Valencia"},
        {"皇家贝蒂斯", "Real Betis"},
        {"毕尔巴鄂竞技", "Athletic Bilbao"},
        {"奥萨苏纳", "Osasuna"}}},
      {"I1",
       "意甲",
       "意大利甲级联赛",
       {{"莱切", "Lecce"},
        {"卡利亚里", "Cagliari"},
        {"乌迪内斯", "Udinese"},
        {"拉齐奥", "Lazio"},
        {"尤文图斯", "Juventus"},
        {"国际米兰", "Inter"},
        {"AC米兰", "AC Milan"},
        {"那不勒斯", "Napoli"},
        {"罗马", "Roma"},
        {"亚特兰大", "Atalanta"},
        {"佛罗伦萨", "Fiorentina"},
        {"博洛尼亚", "Bologna"}}},
      {"B1",
       "比甲",
       "比利时甲级联赛",
       {{"安德莱赫特", "Anderlecht", "安德莱"},
        {"布鲁日", "Club Brugge"},
        {"根特", "Gent"},
        {"标准列日", "Standard Liege"},
        {"亨克", "Genk"},
        {"安特卫普", "Antwerp"},
        {"圣吉罗斯", "Union SG"},
        {"沙勒罗瓦", "Charleroi"}}},
      {"SC0",
       "苏超",
       "苏格兰超级联赛",
       {{"哈茨", "Hearts", "哈茨FC"},
        {"凯尔特人", "Celtic"},
        {"流浪者", "Rangers"},
        {"阿伯丁", "Aberdeen"},
        {"希伯尼安", "Hibernian"},
        {"邓迪联", "Dundee United"},
        {"圣米伦", "St Mirren"},
        {"基尔马诺克", "Kilmarnock"}}},
      {"AT1",
       "奥超",
       "奥地利超级联赛",
       {{"格拉茨风暴", "Sturm Graz", "格风暴"},
        {"萨尔茨堡", "Red Bull Salzburg", "萨茨堡"},
        {"维也纳快速", "Rapid Wien"},
        {"奥地利维也纳", "Austria Wien"},
        {"林茨", "LASK"},
        {"沃尔夫斯贝格", "Wolfsberger AC"},
        {"哈特贝格", "Hartberg"},
        {"克拉根福", "Austria Klagenfurt"}}},
      {"GR1",
       "希腊超",
       "希腊超级联赛",
       {{"塞萨洛尼基", "PAOK", "塞萨洛"},
        {"雅典AEK", "AEK Athens"},
        {"奥林匹亚科斯", "Olympiacos"},
        {"帕纳辛奈科斯", "Panathinaikos"},
        {"阿里斯", "Aris"},
        {"沃洛斯", "Volos"},
        {"阿斯特拉斯", "Asteras Tripolis"},
        {"阿特罗米托斯", "Atromitos"}}},
      {"P1",
       "葡超",
       "葡萄牙超级联赛",
       {{"本菲卡", "Benfica"},
        {"埃斯托里尔", "Estoril"},
        {"阿罗卡", "Arouca"},
        {"波尔图", "Porto"},
        {"葡萄牙体育", "Sporting CP"},
        {"布拉加", "Braga"},
        {"吉马良斯", "Vitoria Guimaraes"},
        {"法马利康", "Famalicao"},
        {"里奥阿维", "Rio Ave"}}},
      {"SE1",
       "瑞超",
       "瑞典超级联赛",
       {{"哈马比", "Hammarby"},
        {"赫根", "Hacken"},
        {"马尔默", "Malmo FF"},
        {"AIK索尔纳", "AIK"},
        {"卡尔马", "Kalmar"},
        {"佐加顿斯", "Djurgarden"},
        {"北雪平", "Norrkoping"},
        {"埃尔夫斯堡", "Elfsborg"}}},
      {"NO1",
       "挪超",
       "挪威超级联赛",
       {{"莫尔德", "Molde"},
        {"KFUM奥斯陆", "KFUM Oslo"},
        {"博德闪耀", "Bodo/Glimt"},
        {"罗森博格", "Rosenborg"},
        {"维京", "Viking"},
        {"布兰", "Brann"},
        {"利勒斯特罗姆", "Lillestrom"},
        {"萨普斯堡", "Sarpsborg 08"}}},
      {"FI1",
       "芬超",
       "芬兰超级联赛",
       {{"库奥皮奥", "KuPS", "库奥皮"},
        {"赫尔辛基", "HJK"},
        {"国际图尔库", "Inter Turku"},
        {"塞那乔其", "SJK"},
        {"拉赫蒂", "Lahti"},
        {"玛丽港", "IFK Mariehamn"}}},
      {"RO1",
       "罗甲",
       "罗马尼亚甲级联赛",
       {{"克拉约瓦大学", "Universitatea Craiova", "克大学"},
        {"布加勒斯特星", "FCSB"},
        {"克卢日", "CFR Cluj"},
        {"快速布加勒斯特", "Rapid Bucuresti"},
        {"法鲁尔", "Farul Constanta"},
        {"锡比乌", "Hermannstadt"}}},
      {"CY1",
       "塞浦甲",
       "塞浦路斯甲级联赛",
       {{"帕福斯", "Pafos"},
        {"阿波尔", "APOEL"},
        {"奥莫尼亚", "Omonia"},
        {"阿里斯利马索尔", "Aris Limassol"},
        {"阿波罗", "Apollon Limassol"},
        {"拉纳卡", "AEK Larnaca"}}},
      {"N1",
       "荷甲",
       "荷兰甲级联赛",
       {{"前进之鹰", "Go Ahead Eagles"},
        {"阿贾克斯", "Ajax"},
        {"埃因霍温", "PSV Eindhoven"},
        {"费耶诺德", "Feyenoord"},
        {"阿尔克马尔", "AZ Alkmaar"},
        {"特温特", "Twente"},
        {"乌德勒支", "Utrecht"},
        {"海伦芬", "Heerenveen"}}},
      {"BR1",
       "巴西甲",
       "巴西甲级联赛",
       {{"米内罗竞技", "Atletico Mineiro"},
        {"格雷米奥", "Gremio"},
        {"国际", "Internacional"},
        {"布拉干蒂诺RB", "RB Bragantino"},
        {"福塔雷萨", "Fortaleza"},
        {"弗鲁米嫩塞", "Fluminense", "弗鲁米嫩"},
        {"弗拉门戈", "Flamengo"},
        {"帕尔梅拉斯", "Palmeiras"},
        {"维多利亚", "Vitoria BA"},
        {"桑托斯", "Santos"}}},
      {"AR1",
       "阿甲",
       "阿根廷甲级联赛",
       {{"拉普拉塔大学生", "Estudiantes"},
        {"竞技俱乐部", "Racing Club"},
        {"科隆", "Colon"},
        {"河床", "River Plate"},
        {"博卡青年", "Boca Juniors"},
        {"独立", "Independiente"},
        {"圣洛伦索", "San Lorenzo"},
        {"萨斯菲尔德", "Velez Sarsfield"}}},
      {"LIB",
       "解放者杯",
       "南美解放者杯",
       {{"民族", "Nacional"},
        {"佩纳罗尔", "Penarol"},
        {"奥林匹亚", "Olimpia"},
        {"塞罗波特诺", "Cerro Porteno"},
        {"基多大学", "LDU Quito"},
        {"埃梅莱克", "Emelec"},
        {"卡利体育", "Deportivo Cali"},
        {"百万富翁", "Millonarios"},
        {"青年", "Junior"},
        {"天主教大学", "Universidad Catolica"},
        {"智利大学", "Universidad de Chile"},
        {"科洛科洛", "Colo-Colo"},
        {"玻利瓦尔", "Bolivar"},
        {"最强者", "The Strongest"}}},
      {"SA1",
       "沙特联",
       "沙特职业联赛",
       {{"利雅得新月", "Al Hilal"},
        {"赛哈特海湾", "Al Khaleej", "赛哈海湾"},
        {"新未来SC", "NEOM SC"},
        {"胡巴尔卡德西亚", "Al Qadsiah"},
        {"利雅得胜利", "Al Nassr"},
        {"吉达联合", "Al Ittihad"},
        {"吉达国民", "Al Ahli"},
        {"达马克", "Damac"}}},
      {"RS1",
       "塞超",
       "塞尔维亚超级联赛",
       {{"贝尔格莱德红星", "Crvena Zvezda", "贝红星"},
        {"贝尔格莱德游击", "Partizan"},
        {"伏伊伏丁那", "Vojvodina"},
        {"查查克", "Cukaricki"}}},
      {"CZ1",
       "捷甲",
       "捷克甲级联赛",
       {{"比尔森", "Viktoria Plzen"},
        {"布拉格斯巴达", "Sparta Prague"},
        {"布拉格斯拉维亚", "Slavia Prague"},
        {"俄斯特拉发", "Banik Ostrava"}}},
  };
  return leagues;
}

// Further leagues for large graphs, with made-up clubs (sample data).
struct CountrySeed {
  const char* code;
  const char* zh;
};
// Countries for made-up leagues: the first pass over the list makes tier-1 leagues and later
// passes make tier-2 ones.
const CountrySeed COUNTRIES[] = {{"CN", "中国"},   {"JP", "日本"},     {"KR", "韩国"},   {"US", "美国"},
                                 {"MX", "墨西哥"}, {"AU", "澳大利亚"}, {"DK", "丹麦"},   {"CH", "瑞士"},
                                 {"PL", "波兰"},   {"TR", "土耳其"},   {"UA", "乌克兰"}, {"HR", "克罗地亚"},
                                 {"HU", "匈牙利"}, {"BG", "保加利亚"}, {"IE", "爱尔兰"}, {"IS", "冰岛"},
                                 {"CL", "智利"},   {"CO", "哥伦比亚"}, {"PE", "秘鲁"},   {"EC", "厄瓜多尔"}};
// Name parts for made-up clubs: a head, two middle syllables and a tail, each given in Chinese and
// in a Latin spelling that are joined in parallel.
const std::pair<const char*, const char*> HEADS[] = {
    {"阿", "A"},  {"贝", "Be"}, {"卡", "Ka"}, {"德", "De"}, {"埃", "E"},  {"费", "Fe"}, {"格", "Gre"},
    {"哈", "Ha"}, {"伊", "I"},  {"科", "Ko"}, {"拉", "La"}, {"马", "Ma"}, {"诺", "No"}, {"奥", "O"},
    {"佩", "Pe"}, {"里", "Ri"}, {"萨", "Sa"}, {"托", "To"}, {"维", "Vi"}, {"泽", "Ze"}};
const std::pair<const char*, const char*> MIDS[] = {{"兰", "lan"}, {"多", "do"}, {"斯", "s"},  {"纳", "na"},
                                                    {"罗", "ro"},  {"尼", "ni"}, {"塔", "ta"}, {"加", "ga"},
                                                    {"利", "li"},  {"莫", "mo"}};
const std::pair<const char*, const char*> TAILS[] = {
    {"联", " United"}, {"城", " City"}, {"竞技", " Athletic"}, {"流浪者", " Rovers"}, {"体育", " Sporting"}};

// Seeded random source; below() takes a modulo, so it only needs n > 0.
class Rng {
 public:
  explicit Rng(uint64_t seed) : engine_(seed) {}
  uint64_t next() { return engine_(); }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  // The top 53 bits scaled by 2^-53, giving a value in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Multiplies uniform draws until the product falls to e^-lambda or 12 draws are made, so the
  // result is at most 11. For lambda 1.45 the limit is about 0.2346, and draws 0.5 then 0.3 give p
  // = 0.15 at k = 2, which returns 1.
  int poisson(double lambda) {
    double l = std::exp(-lambda), p = 1.0;
    int k = 0;
    do {
      ++k;
      p *= unit();
    } while (p > l && k < 12);
    return k - 1;
  }

 private:
  std::mt19937_64 engine_;  // fixed algorithm: the same seed gives the same file everywhere
};

struct League {
  std::string code, name, competition;
  NodeIndex node;
  std::vector<size_t> teams;  // indexes into clubs
  // 0, 1 or 2: days after the week's Friday, which also picks the weekday name and the sequence
  // counter.
  int day_offset;
};

struct Club {
  std::string zh, en;
  NodeIndex node;
  std::string uid;
  NodeIndex split_node = NO_INDEX;  // second node of a club split over two
  std::string split_uid;
  // Drawn in [0.7, 1.3); the ratio of two clubs' strengths scales their expected goals.
  double strength;
};

// Writes nodes and relations into the graph; it keeps the next node id and the PLAYED_AGAINST
// relation of each ordered pair of teams.
class Builder {
 public:
  explicit Builder(MultiDigraph& g) : g_(g) {}

  // Node ids are consecutive decimals from 0. Labels are written after the properties, so they
  // replace any labels key in `props`.
  NodeIndex node(const char* label, const ojson& props) {
    NodeIndex n = g_.add_node(std::to_string(next_id_++));
    g_.update_node(n, props);
    PropValue* items = g_.alloc_values(1);
    items[0] = g_.make_shared_string(label);
    PropValue labels;
    labels.kind = PropKind::Array;
    labels.size = 1;
    labels.arr = items;
    g_.set_node_attr(n, MultiDigraph::KEY_LABELS, labels);
    return n;
  }

  void relate(NodeIndex u, NodeIndex v, const char* type) {
    AttrMap attrs;
    g_.set_attr(attrs, MultiDigraph::KEY_TYPE, g_.make_shared_string(type));
    g_.add_edge(u, v, attrs);
  }

  // As the store's save_match links a match.
  void link_match(NodeIndex match, NodeIndex home, NodeIndex away, NodeIndex league) {
    relate(match, home, "HOME_TEAM");
    relate(home, match, "PREVIOUS_MATCH");
    relate(match, away, "AWAY_TEAM");
    relate(away, match, "PREVIOUS_MATCH");
    // Packs the ordered pair into one key: (3, 5) and (5, 3) are different entries, so each
    // direction has its own PLAYED_AGAINST relation.
    auto key = (static_cast<uint64_t>(home) << 32) | away;
    auto it = played_.find(key);
    // A pair's first meeting creates the relation with total 1, and each later meeting raises
    // total by one.
    if (it == played_.end()) {
      AttrMap attrs;
      g_.set_attr(attrs, MultiDigraph::KEY_TYPE, g_.make_shared_string("PLAYED_AGAINST"));
      PropValue one;
      one.kind = PropKind::Int;
      one.i = 1;
      g_.set_attr(attrs, g_.intern_key("total"), one);
      played_.emplace(key, g_.add_edge(home, away, attrs));
    } else {
      AttrMap& attrs = g_.edge(it->second).attrs;
      // This relation was created with total, so the lookup finds it.
      PropValue total = *attrs.find(g_.intern_key("total"));
      ++total.i;
      g_.set_attr(attrs, g_.intern_key("total"), total);
    }
    relate(match, league, "BELONGS_TO");
  }

  int64_t next_id() const { return next_id_; }

 private:
  MultiDigraph& g_;
  int64_t next_id_ = 0;
  std::unordered_map<uint64_t, EdgeIndex> played_;
};

// Text scores ("2" rather than 2) are still written for some matches.
ojson score_value(int goals, bool as_text) { return as_text ? ojson(std::to_string(goals)) : ojson(goals); }

}  // namespace

// The first 6 bytes of the MD5 digest of the text as 12 lowercase hex digits; the same name always
// gives the same uid.
std::string sample_uid(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int k = 0; k < 6; ++k) hex += fmt::format("{:02x}", digest[k]);
  return hex;
}

std::string generate_sample_graph(const SampleGraphOptions& options) {
  // A negative count is treated as 0.
  const int wanted = std::max(options.matches, 0);
  Rng rng(options.seed);
  MultiDigraph g;
  Builder b(g);
  std::vector<League> leagues;
  std::vector<Club> clubs;

  for (const LeagueSeed& seed : real_leagues()) {
    // Leagues take day offsets 0, 1, 2, 0, ... in table order.
    League l{seed.code, seed.name, seed.competition, NO_INDEX, {}, static_cast<int>(leagues.size() % 3)};
    for (const TeamSeed& t : seed.teams) {
      Club c{
          t.zh, t.en, NO_INDEX, sample_uid(t.zh), NO_INDEX, t.split ? sample_uid(t.split) : "", 0.7 + 0.6 * rng.unit()};
      l.teams.push_back(clubs.size());
      clubs.push_back(c);
    }
    leagues.push_back(std::move(l));
  }
  // About 400 matches per club over the whole span, as in a long real history.
  size_t target_clubs = static_cast<size_t>(wanted) / 400;
  // 20 heads × 10 × 10 middles = 2000 name combinations, shuffled (Fisher–Yates) so that no two
  // made-up clubs share head and middles.
  std::vector<size_t> combos(std::size(HEADS) * std::size(MIDS) * std::size(MIDS));
  for (size_t k = 0; k < combos.size(); ++k) combos[k] = k;
  for (size_t k = combos.size(); k > 1; --k) std::swap(combos[k - 1], combos[rng.below(k)]);
  size_t combo = 0;
  // Each made-up league uses 16 combinations, and the loop also stops when fewer than 16 are left.
  for (size_t country = 0; clubs.size() < target_clubs && combo + 16 <= combos.size(); ++country) {
    const CountrySeed& cs = COUNTRIES[country % std::size(COUNTRIES)];
    const char* tier = country < std::size(COUNTRIES) ? "甲" : "乙";
    std::string code = fmt::format("{}{}", cs.code, country < std::size(COUNTRIES) ? 1 : 2);
    League l{code, fmt::format("{}{}", cs.zh, tier),    fmt::format("{}{}级联赛", cs.zh, tier), NO_INDEX,
             {},   static_cast<int>(leagues.size() % 3)};
    for (int t = 0; t < 16; ++t, ++combo) {
      size_t v = combos[combo];
      // The combination's digits pick the parts: v = 1234 gives head 12, middle 3 and end 4; the
      // tail depends on v plus the country.
      auto& head = HEADS[v / 100];
      auto& mid = MIDS[(v / 10) % 10];
      auto& end = MIDS[v % 10];
      auto& tail = TAILS[(v + country) % std::size(TAILS)];
      std::string zh = fmt::format("{}{}{}{}", head.first, mid.first, end.first, tail.first);
      std::string en = fmt::format("{}{}{}{}", head.second, mid.second, end.second, tail.second);
      l.teams.push_back(clubs.size());
      clubs.push_back(Club{zh, en, NO_INDEX, sample_uid(zh), NO_INDEX, "", 0.7 + 0.6 * rng.unit()});
    }
    leagues.push_back(std::move(l));
  }

  // League nodes come first and then club nodes, so their ids are lower than every match id.
  for (League& l : leagues) l.node = b.node("League", ojson{{"code", l.code}, {"name", l.name}});
  for (Club& c : clubs) {
    c.node = b.node("Team", ojson{{"uid", c.uid}, {"name", c.en}, {"name_zh", c.zh}});
    if (!c.split_uid.empty()) {
      // The lottery's short name saved once without normalising: a second node.
      std::string short_name;
      // The short name is looked up again by Chinese name because Club keeps only its uid.
      for (const LeagueSeed& seed : real_leagues())
        for (const TeamSeed& t : seed.teams)
          if (c.zh == t.zh && t.split) short_name = t.split;
      c.split_node = b.node("Team", ojson{{"uid", c.split_uid}, {"name", short_name}, {"name_zh", short_name}});
    }
  }

  // Each league plays floor(teams/2) matches a week, so 85 a week and 1000 wanted give
  // ceil(1000/85) = 12 weeks.
  size_t per_week = 0;
  for (const League& l : leagues) per_week += l.teams.size() / 2;
  int weeks = per_week ? static_cast<int>((static_cast<size_t>(wanted) + per_week - 1) / per_week) : 0;
  // Weeks end on the last Friday of November 2025 (2025-11-28 was a Friday).
  std::string first_friday = add_days("2025-11-28", -7 * std::max(weeks - 1, 0)).value_or("2025-11-28");
  // The last `unplayed` matches get no score: 5000 wanted gives 5, 2 wanted gives 2.
  const int unplayed = wanted >= 1000 ? std::max(3, wanted / 1000) : std::min(3, wanted);
  const char* weekdays[] = {"周五", "周六", "周日"};

  int made = 0;
  std::vector<size_t> order;
  for (int week = 0; week < weeks && made < wanted; ++week) {
    std::string friday = add_days(first_friday, 7 * week).value_or(first_friday);
    // Reset each week and shared by the leagues on the same day, so match numbers on one day do
    // not repeat across leagues.
    int seq[3] = {0, 0, 0};
    for (League& l : leagues) {
      if (made >= wanted) break;
      std::string date = add_days(friday, l.day_offset).value_or(friday);
      order = l.teams;
      // A fresh shuffle each week pairs neighbours; with an odd count the last club sits out.
      for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[rng.below(k)]);
      for (size_t p = 0; p + 1 < order.size() && made < wanted; p += 2) {
        Club& home = clubs[order[p]];
        Club& away = clubs[order[p + 1]];
        // About 3 in 10 matches use a split club's second node and uid.
        bool home_split = home.split_node != NO_INDEX && rng.below(10) < 3;
        bool away_split = away.split_node != NO_INDEX && rng.below(10) < 3;
        // Expected goals scale with the strength ratio: strengths 1.2 and 0.8 give 2.175 for home
        // and about 0.767 for away.
        int hg = rng.poisson(1.45 * home.strength / away.strength);
        int ag = rng.poisson(1.15 * away.strength / home.strength);
        bool played = made < wanted - unplayed;
        bool text_scores = rng.below(100) < 3;
        // The date's digits without dashes, the league code and a 3-digit sequence, for example
        // ...E0001.
        std::string match_id = fmt::format("{}{}{:03d}", date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2),
                                           l.code, ++seq[l.day_offset]);
        // Captures the goals and counters by reference; an unscored record draws once more, so
        // half of them have null scores and half have no score keys.
        auto record = [&](const std::string& id, const std::string& huid, const std::string& auid, bool scored) {
          ojson m = ojson::object();
          m["match_id"] = id;
          m["match_num"] = fmt::format("{}{:03d}", weekdays[l.day_offset], seq[l.day_offset]);
          m["date"] = date;
          m["league_code"] = l.code;
          m["league_name"] = l.name;
          m["competition_name"] = l.competition;
          m["home_uid"] = huid;
          m["away_uid"] = auid;
          if (scored) {
            m["home_score"] = score_value(hg, text_scores);
            m["away_score"] = score_value(ag, text_scores);
          } else if (rng.below(2) == 0) {
            m["home_score"] = nullptr;
            m["away_score"] = nullptr;
          }
          m["play_type"] = "had";
          m["source"] = "sample";
          return m;
        };
        NodeIndex hn = home_split ? home.split_node : home.node;
        NodeIndex an = away_split ? away.split_node : away.node;
        NodeIndex match = b.node("Match", record(match_id, home_split ? home.split_uid : home.uid,
                                                 away_split ? away.split_uid : away.uid, played));
        b.link_match(match, hn, an, l.node);
        // About 1 played match in 50 gets an Odds node, with prices rounded to two decimals.
        if (played && rng.below(50) == 0) {
          NodeIndex odds = b.node("Odds", ojson{{"play_type", "had"},
                                                {"h", std::round(100 * (1.2 + 3 * rng.unit())) / 100},
                                                {"d", std::round(100 * (2.8 + rng.unit())) / 100},
                                                {"a", std::round(100 * (1.5 + 4 * rng.unit())) / 100},
                                                {"match_id", match_id}});
          b.relate(match, odds, "HAS_ODDS");
        }
        ++made;
        // Now and then the same match was saved again under the club's other node.
        bool can_copy = (home.split_node != NO_INDEX || away.split_node != NO_INDEX) && played;
        if (can_copy && rng.below(20) == 0) {
          // When the home club is split, the copy moves home to its other node and keeps away;
          // otherwise it moves away. The uid of the side that moves switches the same way.
          bool flip_home = home.split_node != NO_INDEX;
          NodeIndex hn2 = flip_home ? (home_split ? home.node : home.split_node) : hn;
          NodeIndex an2 = flip_home ? an : (away_split ? away.node : away.split_node);
          std::string huid2 =
              flip_home ? (home_split ? home.uid : home.split_uid) : (home_split ? home.split_uid : home.uid);
          std::string auid2 =
              flip_home ? (away_split ? away.split_uid : away.uid) : (away_split ? away.uid : away.split_uid);
          // The copy's id adds "b"; a coin decides whether it has a score.
          NodeIndex copy = b.node("Match", record(match_id + "b", huid2, auid2, rng.below(2) == 0));
          b.link_match(copy, hn2, an2, l.node);
        }
      }
    }
  }
  // The next free id is passed on so that later node ids do not clash.
  return graph_file_text(g, b.next_id(), "2025-12-01T08:00:00");
}

}  // namespace corvane
