/*
 * Turns each MatchRow into table cells through one column list, where every column gives a display
 * text and a separate sort value. The model serves these by role, and MatchFilterProxy hides rows
 * that fail the filter fields and orders the rest by SORT_ROLE, not by the shown text.
 * ROW_INDEX_ROLE carries the source row through the proxy, so callers can map shown lines back to
 * day indexes. Lines whose code has no weekday part get a warning colour and tooltip, and copied
 * lines reuse the same column texts.
 */
#include "app/gui/match_table_model.h"

#include <algorithm>
#include <array>
#include <regex>

#include <QBrush>
#include <QColor>

#include "app/match_table_text.h"
#include "base/numbers.h"
#include "lambda/match_filters.h"

namespace corvane {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string fixed_or_dash(const std::optional<double>& v, int k) { return v ? format_fixed(*v, k) : "-"; }
QVariant number_or_none(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// A feed odds value ("2.10" or 2.1); none when missing or not a positive number.
std::optional<double> odds_of(const MatchRow& row, const char* key) {
  // Odds are read only from an object; a numeric string is parsed, and zero, negative or NaN
  // values (where !(v > 0) is true) give none, so the cell shows "-" and sorts last.
  if (!row.had.is_object()) return std::nullopt;
  auto it = row.had.find(key);
  if (it == row.had.end()) return std::nullopt;
  std::optional<double> v;
  if (it->is_number()) v = it->get<double>();
  if (it->is_string()) v = parse_number(it->get<std::string>());
  if (!v || !(*v > 0)) return std::nullopt;
  return v;
}

// 周六002 -> 6002; none without a weekday code.
std::optional<double> code_number(const std::string& code) {
  // The pattern is searched anywhere in the code. The weekday's number from week_number is scaled
  // by 1,000,000, so a number of up to six digits never reaches the next weekday and sorting goes
  // by weekday first, then by number.
  static const std::regex pattern("周(一|二|三|四|五|六|日|天)[ \\t]*([0-9]{1,6})");
  std::smatch m;
  if (!std::regex_search(code, m, pattern)) return std::nullopt;
  return week_number(m[1].str()) * 1000000.0 + static_cast<double>(parse_int(m[2].str()).value_or(0));
}

std::string note_of(const MatchRow& row) {
  // A summary's handicap note wins; without one, the row's error is shown, and without an error,
  // the who text.
  if (row.summary) return row.summary->handicap_note;
  return !row.error.empty() ? row.error : row.who;
}

std::string kickoff_of(const MatchRow& row) {
  // A ten-character date of the form YYYY-MM-DD is cut to MM-DD; any other length is shown whole,
  // and with neither date nor time the cell is "-".
  std::string day = row.date.size() == 10 ? row.date.substr(5) : row.date;
  if (day.empty()) return row.time.empty() ? "-" : row.time;
  return row.time.empty() ? day : day + " " + row.time;
}

std::string goal_line_text(const MatchRow& row) {
  if (!row.goal_line) return "-";
  // Zero is written as a bare "0" rather than through format_signed.
  return *row.goal_line == 0.0 ? "0" : format_signed(*row.goal_line, 0);
}

// Sources in the order of their table; the graph by the thinner side's sample.
QVariant source_sort(const MatchRow& row) {
  if (!row.lambda_source) return {};
  // k is the kind's position in LAMBDA_SOURCES, or the list size for an unknown kind, which puts
  // it after all known kinds. Times 1e9 keeps sample counts apart, e.g. position 2 with 35 matches
  // gives 2000000035.
  size_t k = 0;
  while (k < LAMBDA_SOURCES.size() && LAMBDA_SOURCES[k].kind != row.lambda_source->kind) ++k;
  return static_cast<double>(k) * 1e9 + row.lambda_source->matches;
}

// Empty text gives no value, so lessThan puts it after every value in ascending order.
QVariant text_sort(const std::string& text) { return text.empty() ? QVariant() : QVariant(q(text)); }

constexpr Qt::Alignment CENTER = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment LEFT = Qt::AlignLeft | Qt::AlignVCenter;

// The table, in column order. A new column is one more entry here.
const std::array<MatchColumn, 15> COLUMNS = {{
    {"code", "编号", 70, CENTER,
     [](const MatchRow& r) { return r.match_num.empty() ? std::string("无编号") : r.match_num; },
     [](const MatchRow& r) { return number_or_none(code_number(r.match_num)); }},
    {"kickoff", "开赛", 84, CENTER, kickoff_of,
     [](const MatchRow& r) { return text_sort(r.date.empty() ? "" : r.date + " " + r.time); }},
    {"league", "联赛", 64, CENTER, [](const MatchRow& r) { return r.league; },
     [](const MatchRow& r) { return text_sort(r.league); }},
    {"teams", "对阵", 190, LEFT, [](const MatchRow& r) { return r.home + " vs " + r.away; },
     [](const MatchRow& r) { return text_sort(r.home + " vs " + r.away); }},
    {"odds_win", "胜", 44, RIGHT, [](const MatchRow& r) { return fixed_or_dash(odds_of(r, "win"), 2); },
     [](const MatchRow& r) { return number_or_none(odds_of(r, "win")); }},
    {"odds_draw", "平", 44, RIGHT, [](const MatchRow& r) { return fixed_or_dash(odds_of(r, "draw"), 2); },
     [](const MatchRow& r) { return number_or_none(odds_of(r, "draw")); }},
    {"odds_lose", "负", 44, RIGHT, [](const MatchRow& r) { return fixed_or_dash(odds_of(r, "lose"), 2); },
     [](const MatchRow& r) { return number_or_none(odds_of(r, "lose")); }},
    {"home_lambda", "λ主", 48, RIGHT, [](const MatchRow& r) { return fixed_or_dash(r.home_lambda, 2); },
     [](const MatchRow& r) { return number_or_none(r.home_lambda); }},
    {"away_lambda", "λ客", 48, RIGHT, [](const MatchRow& r) { return fixed_or_dash(r.away_lambda, 2); },
     [](const MatchRow& r) { return number_or_none(r.away_lambda); }},
    {"gd", "净胜", 54, RIGHT, [](const MatchRow& r) { return r.gd ? format_signed(*r.gd, 2) : std::string("-"); },
     [](const MatchRow& r) { return number_or_none(r.gd); }},
    {"total", "总量", 48, RIGHT, [](const MatchRow& r) { return fixed_or_dash(r.total, 2); },
     [](const MatchRow& r) { return number_or_none(r.total); }},
    {"source", "来源", 78, CENTER,
     [](const MatchRow& r) { return r.lambda_source ? r.lambda_source->label() : std::string("-"); }, source_sort},
    {"history", "主/客样本", 70, CENTER,
     [](const MatchRow& r) {
       // "-" only when both samples are missing; a single missing side shows "?", e.g. "12/?".
       if (!r.home_history && !r.away_history) return std::string("-");
       auto n = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("?"); };
       return n(r.home_history) + "/" + n(r.away_history);
     },
     [](const MatchRow& r) {
       // Sorting needs both samples and uses the smaller one, so a line is ranked by its thinner
       // side.
       if (!r.home_history || !r.away_history) return QVariant();
       return QVariant(static_cast<double>(std::min(*r.home_history, *r.away_history)));
     }},
    {"goal_line", "让球", 44, CENTER, goal_line_text, [](const MatchRow& r) { return number_or_none(r.goal_line); }},
    {"note", "对照", 260, LEFT, note_of, [](const MatchRow& r) { return text_sort(note_of(r)); }},
}};

// Cells of a copied line hold no tab or line break.
std::string one_line(std::string text) {
  // Tabs and line breaks become spaces so a cell cannot split the TSV columns or lines.
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

std::span<const MatchColumn> match_columns() { return COLUMNS; }

// Linear search by key over the column list; an unknown key gives none.
std::optional<int> match_column_index(std::string_view key) {
  for (size_t c = 0; c < COLUMNS.size(); ++c)
    if (COLUMNS[c].key == key) return static_cast<int>(c);
  return std::nullopt;
}

bool lacks_match_code(const MatchRow& row) { return !code_number(row.match_num); }

void MatchTableModel::set_rows(std::vector<MatchRow> rows) {
  // A full reset: attached views drop their selection and current index, so callers must restore
  // them.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int MatchTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MatchTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(COLUMNS.size());
}

QVariant MatchTableModel::data(const QModelIndex& index, int role) const {
  // An index outside the rows or columns gives an empty value instead of reading past the vectors.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const MatchRow& row = rows_[static_cast<size_t>(index.row())];
  const MatchColumn& col = COLUMNS[static_cast<size_t>(index.column())];
  // The code check runs a regex: only for the roles that colour or explain the cell, not on every paint role.
  auto no_code = [&] { return col.key == "code" && lacks_match_code(row); };
  switch (role) {
    case Qt::DisplayRole:
      return q(col.text(row));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(col.align);
    case ROW_INDEX_ROLE:
      // The source row number, which through the proxy tells which day row a shown line is.
      return index.row();
    case SORT_ROLE:
      return col.sort_value(row);
    case Qt::ToolTipRole:
      // no_code() can only be true in the code column, so these colours and this tooltip never
      // reach other cells.
      if (no_code()) return QStringLiteral("此场没有官方编号：写进出号后在官网找不到，请先核对");
      // Both the history and source columns explain the graph's sample sizes, with 未记 for a side
      // that has none.
      if (col.key == "history" || col.key == "source") {
        auto n = [](const std::optional<int>& v) { return v ? std::to_string(*v) + " 场" : std::string("未记"); };
        return q("图库中主队 " + n(row.home_history) + "，客队 " + n(row.away_history));
      }
      if (col.key == "note") return q(col.text(row));
      return {};
    case Qt::BackgroundRole:
      if (no_code()) return QBrush(QColor(255, 224, 178));
      return {};
    case Qt::ForegroundRole:
      if (no_code()) return QBrush(QColor(176, 48, 0));
      return {};
    default:
      return {};
  }
}

QVariant MatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const MatchColumn& col = COLUMNS[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole) return q(std::string(col.header));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return {};
}

// One heading line, then one line per given index in the given order; indexes outside the rows are
// skipped, and every line, the last included, ends with a newline.
std::string MatchTableModel::rows_tsv(const std::vector<int>& row_indexes) const {
  std::string out;
  for (size_t c = 0; c < COLUMNS.size(); ++c) out += (c ? "\t" : "") + std::string(COLUMNS[c].header);
  out += '\n';
  for (int i : row_indexes) {
    if (i < 0 || i >= rowCount()) continue;
    const MatchRow& row = rows_[static_cast<size_t>(i)];
    for (size_t c = 0; c < COLUMNS.size(); ++c) out += (c ? "\t" : "") + one_line(COLUMNS[c].text(row));
    out += '\n';
  }
  return out;
}

MatchFilterProxy::MatchFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {
  // Sorting compares SORT_ROLE values, so numbers sort as numbers; the dynamic setting re-sorts
  // and re-filters when the source rows change.
  setSortRole(MatchTableModel::SORT_ROLE);
  setDynamicSortFilter(true);
}

void MatchFilterProxy::set_table_filter(const TableFilter& filter) {
  filter_ = filter;
  // Only the row filter is re-run, with the stored copy of the filter.
  invalidateRowsFilter();
}

std::vector<int> MatchFilterProxy::shown_rows() const {
  std::vector<int> out;
  // Column 0 of each proxy row is asked for ROW_INDEX_ROLE, giving source indexes in the current
  // sorted, filtered order.
  for (int r = 0; r < rowCount(); ++r) out.push_back(index(r, 0).data(MatchTableModel::ROW_INDEX_ROLE).toInt());
  return out;
}

bool MatchFilterProxy::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  const auto* model = qobject_cast<const MatchTableModel*>(sourceModel());
  // Anything that is not a top-level row of a MatchTableModel is rejected.
  if (!model || source_parent.isValid() || source_row < 0 || source_row >= static_cast<int>(model->rows().size()))
    return false;
  const MatchRow& row = model->rows()[static_cast<size_t>(source_row)];
  // The checks run in turn and the first failure hides the line: mode with band and threshold,
  // then exact league, then exact kickoff date, then the search.
  if (!match_filter(row, filter_.mode, filter_.band, filter_.threshold)) return false;
  if (!filter_.league.empty() && row.league != filter_.league) return false;
  if (!filter_.kickoff_day.empty() && row.date != filter_.kickoff_day) return false;
  if (!filter_.search.empty()) {
    // The needle is trimmed, and a search of only spaces accepts every line; otherwise home, away
    // or league must contain it, ignoring case.
    const QString needle = q(filter_.search).trimmed();
    bool found = needle.isEmpty();
    for (const std::string* field : {&row.home, &row.away, &row.league})
      found = found || q(*field).contains(needle, Qt::CaseInsensitive);
    if (!found) return false;
  }
  return true;
}

bool MatchFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(sortRole());
  const QVariant b = right.data(sortRole());
  // No value: after every value in ascending order.
  if (!a.isValid() || !b.isValid()) return a.isValid() && !b.isValid();
  if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) return a.toDouble() < b.toDouble();
  // Unless both are doubles, the values are compared as text, so a number against a string sorts
  // by its printed form.
  return a.toString() < b.toString();
}

}  // namespace corvane
