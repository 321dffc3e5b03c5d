#pragma once
// The day's rows as a table model, and the proxy that filters and sorts them.
// Every column is one entry of MATCH_COLUMNS: its key (in lambda_ui.json), its
// heading, its width, its alignment, its text and its sort value. Sort values
// are numbers kept apart from the shown text, so a sort never reads a cell back.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QVariant>

#include "lambda/match_filters.h"
#include "lambda/match_row.h"

namespace corvane {

struct MatchColumn {
  std::string_view key;
  std::string_view header;
  int width;
  Qt::Alignment align;
  std::string (*text)(const MatchRow&);
  // A double or a QString; an invalid QVariant (no value) sorts after every
  // value ascending, before them descending.
  QVariant (*sort_value)(const MatchRow&);
};

std::span<const MatchColumn> match_columns();
// Index of the column with `key`, or nullopt.
std::optional<int> match_column_index(std::string_view key);

// What the table shows of the day: the filter row, the search box and the league choice.
struct TableFilter {
  FilterMode mode = FilterMode::all;
  double band = 0.35;       // 近乎: |净胜| at most this
  double threshold = 2.0;   // 深让: |让球| at least this
  std::string search;       // part of a team's or the league's name, any case
  std::string league;       // one league, empty for all
  std::string kickoff_day;  // one kick-off day (YYYY-MM-DD), empty for all

  bool operator==(const TableFilter&) const = default;
};

// A line without an official 编号 (周X NNN) cannot be found on the official site.
bool lacks_match_code(const MatchRow& row);

class MatchTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The row's index in the day's rows, on every cell.
  static constexpr int ROW_INDEX_ROLE = Qt::UserRole + 1;
  static constexpr int SORT_ROLE = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  void set_rows(std::vector<MatchRow> rows);
  const std::vector<MatchRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The given rows (day indexes, in that order) as tab-separated text: the
  // headings first, one line each, cells without tabs or line breaks.
  std::string rows_tsv(const std::vector<int>& row_indexes) const;

 private:
  std::vector<MatchRow> rows_;
};

class MatchFilterProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit MatchFilterProxy(QObject* parent = nullptr);

  void set_table_filter(const TableFilter& filter);
  const TableFilter& table_filter() const { return filter_; }
  // Day indexes of the shown lines, in table order.
  std::vector<int> shown_rows() const;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  TableFilter filter_;
};

}  // namespace corvane
