/*
 * Reads and writes the archived forms of a λ reading. Each record type has a table mapping members
 * to keys, and write_json_fields and read_json_fields walk that table, so adding a member means
 * adding one table entry. Directions go through DirectionCodec and the DIRECTIONS table, and score
 * lists go through ScoreList. The file also maps directions to and from their keys and turns score
 * lists into ticket picks.
 */
#include "lambda/score_records.h"

#include "base/json_fields.h"
#include "base/logging.h"

namespace corvane {
namespace {

// The direction by its key; a value that is none of the table's is said.
struct DirectionCodec {
  // Written as its table key and read back through parse_direction, so renaming a key in
  // DIRECTIONS makes records holding the old key read as none.
  static ojson write(Direction d) { return direction_key(d); }
  static Direction read(const ojson& v) {
    if (v.is_null()) return Direction::none;
    // Non-string values are matched by their dumped JSON text, so they normally reach the warning
    // below.
    const std::string key = v.is_string() ? v.get<std::string>() : v.dump();
    if (std::optional<Direction> d = parse_direction(key)) return *d;
    get_logger("archive")->warn("方向无法识别：{}（该场按无方向读取）", key);
    return Direction::none;
  }
};

// Score lists skip elements that are no object.
using ScoreList = JsonObjectList<ScoreProb>;

const JsonField<ScoreProb> SCORE_PROB_FIELDS[] = {
    json_field<&ScoreProb::score>("score"), json_field<&ScoreProb::home>("home"),
    json_field<&ScoreProb::away>("away"),   json_field<&ScoreProb::p>("p"),
    json_field<&ScoreProb::gd>("gd"),       json_field<&ScoreProb::total>("total"),
};

// k uses the if-present variant, matching its optional member.
const JsonField<TicketPick> TICKET_PICK_FIELDS[] = {
    json_field<&TicketPick::score>("score"),
    json_field<&TicketPick::p>("p"),
    json_field_if_present<&TicketPick::k>("k"),
};

// Keys are the labels 主/平/客. present has no entry and is derived in from_json instead.
const JsonField<Probs1x2> PROBS_1X2_FIELDS[] = {
    json_field<&Probs1x2::home>("主"),
    json_field<&Probs1x2::draw>("平"),
    json_field<&Probs1x2::away>("客"),
};

const JsonField<LambdaSummary> LAMBDA_SUMMARY_FIELDS[] = {
    json_field<&LambdaSummary::home_lambda>("home_lambda"),
    json_field<&LambdaSummary::away_lambda>("away_lambda"),
    json_field<&LambdaSummary::gd>("gd"),
    json_field<&LambdaSummary::total>("total"),
    json_field<&LambdaSummary::who>("who"),
    json_field<&LambdaSummary::dir, DirectionCodec>("dir"),
    json_field<&LambdaSummary::p_1x2>("p_1x2"),
    json_field<&LambdaSummary::top, ScoreList>("top"),
    json_field<&LambdaSummary::reasonable, ScoreList>("reasonable"),
    json_field<&LambdaSummary::secondary, ScoreList>("secondary"),
    json_field<&LambdaSummary::unreasonable, ScoreList>("unreasonable"),
    json_field<&LambdaSummary::handicap_note>("handicap_note"),
    json_field<&LambdaSummary::all_scores, ScoreList>("all_scores"),
};

}  // namespace

// Linear scan of the table. A value not found gets the first entry, the none one.
const DirectionInfo& direction_info(Direction dir) {
  for (const auto& info : DIRECTIONS)
    if (info.dir == dir) return info;
  return DIRECTIONS.front();
}

std::string direction_key(Direction dir) { return std::string(direction_info(dir).key); }

// Exact comparison with the table keys; no trimming or case folding.
std::optional<Direction> parse_direction(std::string_view key) {
  for (const auto& info : DIRECTIONS)
    if (info.key == key) return info.dir;
  return std::nullopt;
}

ojson ScoreProb::to_json() const { return write_json_fields(*this, SCORE_PROB_FIELDS); }

ScoreProb ScoreProb::from_json(const ojson& j) {
  ScoreProb s;
  read_json_fields(j, s, SCORE_PROB_FIELDS);
  return s;
}

ojson TicketPick::to_json() const { return write_json_fields(*this, TICKET_PICK_FIELDS); }

TicketPick TicketPick::from_json(const ojson& j) {
  TicketPick t;
  read_json_fields(j, t, TICKET_PICK_FIELDS);
  return t;
}

ojson Probs1x2::to_json() const { return write_json_fields(*this, PROBS_1X2_FIELDS); }

// present is set only for a non-empty object. An absent or {} p_1x2 therefore stays marked as
// missing, with all three shares at 0.
Probs1x2 Probs1x2::from_json(const ojson& j) {
  Probs1x2 p;
  if (!j.is_object() || j.empty()) return p;
  p.present = true;
  read_json_fields(j, p, PROBS_1X2_FIELDS);
  return p;
}

ojson LambdaSummary::to_json() const { return write_json_fields(*this, LAMBDA_SUMMARY_FIELDS); }

LambdaSummary LambdaSummary::from_json(const ojson& j) {
  LambdaSummary s;
  read_json_fields(j, s, LAMBDA_SUMMARY_FIELDS);
  return s;
}

// k is left empty because score picks carry no goal bucket.
std::vector<TicketPick> to_picks(const std::vector<ScoreProb>& scores) {
  std::vector<TicketPick> out;
  out.reserve(scores.size());
  for (const auto& s : scores) out.push_back(TicketPick{s.score, s.p, std::nullopt});
  return out;
}

}  // namespace corvane
