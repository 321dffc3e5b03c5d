/*
 * Keeps one JSON archive per day in the export folder, named lambda_ plus the compact day, with a
 * plain-text copy of its ticket sections beside it. ArchivePayload goes to and from JSON keeping
 * the key order of the file it was read from, and it carries unknown keys along in `extra`.
 * read_archive checks the file's shape before parsing and marks it damaged on any problem;
 * load_archive and for_each_archive build on it. save_archive reads the stored archive first, so a
 * damaged file is set aside and a stored comparison survives a save that brings none.
 */
#include "review/archive_store.h"

#include <algorithm>
#include <stdexcept>

#include "base/damaged_file.h"
#include "base/local_time.h"
#include "base/paths.h"
#include "lambda/tickets.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The keys ArchivePayload holds in its own fields; every other key lives in `extra`. to_json also
// writes known keys missing from key_order in this order.
const char* const KNOWN_KEYS[] = {"rows", "tickets", "tool", "author", "comparison", "calib", "saved_at", "day"};

bool is_known(const std::string& key) {
  return std::find_if(std::begin(KNOWN_KEYS), std::end(KNOWN_KEYS), [&](const char* k) { return key == k; }) !=
         std::end(KNOWN_KEYS);
}

// Created on each call, so listing and saving also work when nothing has been exported yet.
fs::path archive_dir() {
  fs::path dir = export_dir();
  fs::create_directories(dir);
  return dir;
}

// A day that is not a real YYYY-MM-DD date throws instead of naming a file.
std::string compact_day(const std::string& day) {
  auto compact = day_compact(day);
  if (!compact) throw std::invalid_argument("存档日期无效（应为 YYYY-MM-DD 的真实日期）：" + day);
  return *compact;
}

}  // namespace

// Keys come out in three passes: first key_order (known keys only when present, unknown ones from
// extra), then the remaining known keys, then extra keys not yet written. For example, a file read
// as {"note":1,"rows":[]} writes note, rows, then tickets.
ojson ArchivePayload::to_json() const {
  auto was_read = [&](const char* key) {
    return std::find(key_order.begin(), key_order.end(), key) != key_order.end();
  };
  // A field is written when it holds something or was in the file read.
  auto present = [&](const std::string& key) -> bool {
    // rows and tickets are always written, even when empty. An empty tool, author, saved_at or day
    // is kept only if the file read had that key.
    if (key == "rows" || key == "tickets") return true;
    if (key == "tool") return !tool.empty() || was_read("tool");
    if (key == "author") return !author.empty() || was_read("author");
    if (key == "comparison") return comparison.has_value();
    if (key == "calib") return calib.has_value();
    if (key == "saved_at") return !saved_at.empty() || was_read("saved_at");
    if (key == "day") return !day.empty() || was_read("day");
    return false;
  };
  auto value_of = [&](const std::string& key) -> ojson {
    if (key == "rows") {
      ojson arr = ojson::array();
      for (const auto& r : rows) arr.push_back(r.to_json());
      return arr;
    }
    // A tickets value that is not an object is written as {}.
    if (key == "tickets") return tickets.is_object() ? tickets : ojson::object();
    if (key == "tool") return tool;
    if (key == "author") return author;
    // Only reached when present() found a comparison, so the dereference has a value.
    if (key == "comparison") return comparison->to_json();
    if (key == "calib") return *calib;
    if (key == "saved_at") return saved_at;
    return day;
  };

  ojson j = ojson::object();
  for (const auto& key : key_order) {
    if (is_known(key)) {
      if (present(key)) j[key] = value_of(key);
    } else if (extra.is_object() && extra.contains(key)) {
      j[key] = extra[key];
    }
  }
  for (const char* key : KNOWN_KEYS)
    if (!j.contains(key) && present(key)) j[key] = value_of(key);
  if (extra.is_object())
    for (const auto& [key, value] : extra.items())
      if (!j.contains(key)) j[key] = value;
  return j;
}

ArchivePayload ArchivePayload::from_json(const ojson& j) {
  ArchivePayload p;
  // A non-object gives an empty payload with an empty key_order.
  if (!j.is_object()) return p;
  for (const auto& [key, value] : j.items()) {
    // Recorded before the value is checked, so a key whose value is dropped still keeps its place
    // when the payload is written back.
    p.key_order.push_back(key);
    if (key == "rows") {
      if (value.is_array())
        for (const auto& r : value) p.rows.push_back(MatchRow::from_json(r));
    } else if (key == "tickets") {
      if (value.is_object()) p.tickets = value;
    } else if (key == "tool") {
      p.tool = json_str(j, "tool");
    } else if (key == "author") {
      p.author = json_str(j, "author");
    } else if (key == "comparison") {
      // An empty comparison leaves the field unset, so to_json drops the key.
      if (!json_is_empty_value(value)) p.comparison = ComparisonResult::from_json(value);
    } else if (key == "calib") {
      if (!value.is_null()) p.calib = value;
    } else if (key == "saved_at") {
      p.saved_at = json_str(j, "saved_at");
    } else if (key == "day") {
      p.day = json_str(j, "day");
    } else {
      p.extra[key] = value;
    }
  }
  return p;
}

fs::path archive_path(const std::string& day) {
  std::string compact = compact_day(day);
  return archive_dir() / ("lambda_" + compact + ".json");
}

std::vector<std::string> list_archives() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(archive_dir())) {
    std::string name = entry.path().filename().string();
    // Exactly 20 bytes: "lambda_", eight characters, ".json".
    if (name.size() == 20 && name.compare(0, 7, "lambda_") == 0 && name.compare(15, 5, ".json") == 0)
      names.push_back(name);
  }
  // The eight digits sort as dates, so descending names give the newest day first.
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<std::string> days;
  for (const auto& name : names) {
    std::string digits = name.substr(7, 8);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::string day = digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    // A name that is no calendar day could never be loaded: leave it out.
    if (is_valid_day(day)) days.push_back(day);
  }
  return days;
}

// A missing or null key counts as absent. Empty tickets, comparison or calib values are accepted,
// as from_json skips them. Returns the first problem found, or "" when the shape fits.
std::string archive_type_problem(const ojson& archive) {
  auto has = [&](const char* key) -> const ojson* {
    auto it = archive.find(key);
    return it == archive.end() || it->is_null() ? nullptr : &*it;
  };
  if (const ojson* rows = has("rows")) {
    if (!rows->is_array()) return "rows 不是数组";
    for (size_t i = 0; i < rows->size(); ++i)
      if (!(*rows)[i].is_object()) return "rows 第 " + std::to_string(i + 1) + " 项不是对象";
  }
  for (const char* key : {"tickets", "comparison", "calib"})
    if (const ojson* v = has(key); v && !v->is_object() && !json_is_empty_value(*v))
      return std::string(key) + " 不是对象";
  for (const char* key : {"tool", "author", "saved_at", "day"})
    if (const ojson* v = has(key); v && !v->is_string()) return std::string(key) + " 不是文本";
  return "";
}

StoredArchive read_archive(const std::string& day) {
  StoredArchive out;
  out.path = archive_path(day);
  SmallJsonFile file = read_small_json_object(out.path);
  if (file.ok())
    out.problem = archive_type_problem(file.value);
  else
    out.problem = file.problem;
  // Damage from either the read or the shape check wins. A file that is neither ok nor damaged
  // leaves the default state and an empty payload.
  if (file.damaged() || !out.problem.empty()) {
    out.state = StoredArchive::State::damaged;
  } else if (file.ok()) {
    out.state = StoredArchive::State::ok;
    out.payload = ArchivePayload::from_json(file.value);
  }
  return out;
}

void for_each_archive(const std::function<void(const StoredArchive&)>& visit) {
  std::vector<std::string> days = list_archives();
  // Walks the newest-first list backwards, so archives are visited oldest first.
  for (auto day = days.rbegin(); day != days.rend(); ++day) visit(read_archive(*day));
}

std::string StoredArchive::damage_text() const { return "存档 " + path.string() + " 已损坏（" + problem + "）"; }

std::optional<ArchivePayload> load_archive(const std::string& day) {
  StoredArchive stored = read_archive(day);
  // A damaged archive warns and then yields nullopt like any other read that is not ok.
  if (stored.damaged()) warn_file_problem("lambda_archive", stored.damage_text() + "，无法读取");
  if (!stored.ok()) return std::nullopt;
  return std::move(stored.payload);
}

// Builds a header, then one section per ticket kind in TICKET_KINDS order followed by the
// comparison. Each section is framed by 72-character '=' rules, and kinds with empty text are
// skipped. Lines are joined with '\n' and have no trailing newline.
std::string archive_text(const ArchivePayload& payload) {
  std::vector<std::pair<std::string_view, std::string_view>> sections;
  for (const auto& info : TICKET_KINDS) sections.emplace_back(info.key, info.label);
  sections.emplace_back(COMPARE_KEY, COMPARE_LABEL);
  const std::string rule(72, '=');
  std::vector<std::string> lines = {
      "竞彩 λ 存档  " + payload.saved_at, "场次 " + std::to_string(payload.rows.size()),
      "【风险与责任】赛果不确定，历史统计不能预测未来，无中奖承诺；输出仅为数据探索，非投注建议。"
      "损失由使用者自负，开发者与版权方不承担法律责任。",
      ""};
  for (const auto& [kind, title] : sections) {
    std::string text = json_str(payload.tickets, std::string(kind).c_str());
    if (text.empty()) continue;
    lines.insert(lines.end(), {rule, std::string(title), rule, text, ""});
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// An empty day_arg means today. The payload is changed in place: saved_at, day and possibly
// comparison. The JSON is written before the .txt, and both are written atomically.
fs::path save_archive(ArchivePayload& payload, const std::string& day_arg) {
  std::string day = day_arg.empty() ? today_iso() : day_arg;
  fs::path json_path = archive_path(day);
  StoredArchive stored = read_archive(day);
  if (stored.damaged()) {
    // Its stored comparison may be all that is left of the day: keep it for a person to look at.
    keep_bad_file(json_path, "存档", stored.problem, "已写入新的存档（原存档中的赛果对照可从另存的文件找回）",
                  "lambda_archive");
  } else if (stored.ok() && !payload.comparison && stored.payload.comparison) {
    payload.comparison = stored.payload.comparison;
  }
  payload.saved_at = now_stamp();
  payload.day = day;
  write_json_atomic(json_path, payload.to_json());
  fs::path text_path = json_path;
  text_path.replace_extension(".txt");
  write_text_atomic(text_path, archive_text(payload));
  return json_path;
}

}  // namespace corvane
