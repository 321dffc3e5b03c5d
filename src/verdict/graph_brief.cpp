#include "base/json_file.h"
#include "base/numbers.h"
#include "verdict/graph_brief.h"

namespace corvane {

namespace {

ojson map_of(const ojson& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || obj[key].is_null()) return ojson::object();
  return obj[key];
}

std::string text_of(const ojson& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key)) return "";
  const ojson& v = obj[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  if (v.is_number_float()) return format_shortest(v.get<double>());
  return dump_json(v, -1);
}

std::string count_of(const ojson& obj, const char* key) {
  std::string t = text_of(obj, key);
  return t.empty() ? "0" : t;
}

std::string quality_text(const ojson& q) {
  if (!q.is_object()) return q.is_string() ? q.get<std::string>() : dump_json(q, -1);
  if (q.empty()) return "-";
  if (q.contains("score")) return text_of(q, "score");
  // The graph's records carry a grade instead of a score: show it as the analyzer does.
  if (q.contains("rating") || q.contains("match_count"))
    return text_of(q, "icon") + " " + text_of(q, "rating") + "（" + count_of(q, "match_count") + "场）";
  return dump_json(q, -1);
}

}  // namespace

std::string format_graph_brief(const ojson& er) {
  ojson data = map_of(er, "data");
  std::string out = "图库队名：" + text_of(er, "home_team") + " vs " + text_of(er, "away_team") + "\n" +
                    "样本：主队近况 " + count_of(data, "home_total") + " 场 / 客队 " + count_of(data, "away_total") +
                    " 场";
  ojson dq = map_of(er, "data_quality");
  if (dq.is_object()) {
    ojson home = map_of(dq, "home"), away = map_of(dq, "away");
    if (home.is_object() || away.is_object())
      out += "\n数据质量：主 " + quality_text(home) + " / 客 " + quality_text(away);
  }
  ojson fp = map_of(er, "final_prediction");
  if (fp.is_object()) {
    std::string direction = text_of(fp, "direction");
    if (!direction.empty()) out += "\n方向：" + direction + "  信心 " + text_of(fp, "confidence");
    std::string total_tip = text_of(fp, "total_tip");
    if (!total_tip.empty()) out += "\n进球：" + total_tip;
    std::string handicap_tip = text_of(fp, "handicap_tip");
    if (!handicap_tip.empty()) out += "\n让球：" + handicap_tip;
    ojson probs = map_of(fp, "probabilities");
    if (probs.is_object() && !probs.empty()) {
      bool percent = false;
      for (const auto& [k, v] : probs.items())
        if (v.is_number_float() && v.get<double>() > 1.0) percent = true;
      std::string line = "概率：";
      int shown = 0;
      for (const auto& [k, v] : probs.items()) {
        if (shown == 4) break;
        if (shown++) line += " ";
        std::string value;
        if (v.is_number_float())
          value = percent ? format_fixed(v.get<double>(), 0) + "%" : format_percent(v.get<double>(), 0);
        else
          value = v.is_string() ? v.get<std::string>() : dump_json(v, -1);
        line += k + value;
      }
      out += "\n" + line;
    }
  }
  return out;
}

std::string format_graph_brief(const AnalysisResult& er) { return format_graph_brief(to_json(er)); }

}  // namespace corvane
