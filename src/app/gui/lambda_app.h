#pragma once
// The main window: the day's match table, the selected match's detail and
// score picture, the filter row, the ticket pane, and the actions that run the
// analysis, open archives, update results and compare. Rows, tickets and the
// shown day belong to the UI thread; background jobs only post back to it.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "base/json_file.h"
#include "history/results_updater.h"
#include "lambda/lambda_model.h"
#include "lambda/match_row.h"
#include "lambda/tickets.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {

class JobChannel;
class ScoreHeatmap;

class LambdaApp : public QMainWindow {
  Q_OBJECT

 public:
  explicit LambdaApp(QWidget* parent = nullptr);
  ~LambdaApp() override;

  // Actions of the controls.
  void start();
  void open_archive();
  void apply_filter();
  void select_visible();
  void sort_by(const std::string& col);
  void make_ticket(TicketKind kind);
  void copy_ticket();
  void copy_one();
  void export_all();
  void update_recent_results();
  void compare_results();
  // A graph that knows fewer than half of the day's teams: the offer to fetch a
  // year of results into the database and the graph (a non-modal dialog), and
  // the fetch itself with its progress dialog and cancel button.
  QDialog* offer_backfill();
  void start_backfill();
  void show_help();
  void show_about();
  // The chart dialog, opened non-modal.
  QDialog* show_accuracy_chart();

  // The λ model of the day's runs (the setting, read once when the program starts).
  void set_lambda_model(LambdaModel model) { lambda_model_ = model; }

  // Background job threads still running, in this process.
  static int workers_alive();

  // State read by the actions (and by tests).
  bool busy() const { return _busy; }
  std::string status_text() const;
  const std::vector<MatchRow>& rows() const { return rows_; }
  const ojson& tickets() const { return tickets_; }
  const std::string& archive_day() const { return archive_day_; }
  std::optional<std::string> sort_col() const { return _sort_col; }
  bool sort_desc() const { return _sort_desc; }
  // Line identifiers ("r0", …) of the shown lines, in table order.
  std::vector<std::string> shown_ids() const;
  const MatchRow* _row_of(const std::string& iid) const;
  std::vector<MatchRow> _selected_or_visible_rows() const;

  // Layout file handling.
  ojson _load_ui_layout() const;
  void _save_ui_layout();
  void _restore_layout();
  std::string geometry_text() const;

  // Where the export dialog's file choice comes from: (start folder, proposed
  // name) -> chosen path, empty when cancelled. Tests replace it.
  std::function<std::string(const std::string&, const std::string&)> choose_save_file;

  // The open backfill dialogs, or null.
  QDialog* backfill_offer_dialog() const { return backfill_offer_; }
  QDialog* backfill_progress_dialog() const { return backfill_dialog_; }

  // Controls reached by name.
  QPushButton* btn = nullptr;
  QComboBox* archive_combo = nullptr;
  QComboBox* filter_box = nullptr;
  QLineEdit* gd_band_edit = nullptr;
  QLineEdit* hc_abs_edit = nullptr;
  QComboBox* pick_n_box = nullptr;
  QComboBox* ticket_kind_box = nullptr;
  QTreeWidget* tree = nullptr;
  QPlainTextEdit* detail = nullptr;
  QPlainTextEdit* ticket = nullptr;
  QProgressBar* progress = nullptr;
  ScoreHeatmap* heatmap = nullptr;
  QSplitter* _split = nullptr;
  QSplitter* _mid = nullptr;
  std::vector<QPushButton*> top_buttons;     // top bar buttons, in order
  std::vector<QPushButton*> ticket_buttons;  // the five ticket buttons, then 复制出号

 signals:
  // Every change of the status line, in order.
  void statusChanged(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _build();
  void _autoload();
  void _done(std::vector<MatchRow> rows, std::optional<std::string> error);
  void _update_recent_done(std::optional<UpdateResult> result, std::vector<std::string> logs,
                           std::optional<std::string> error);
  void _check_backfill_offer();
  void _backfill_progress(const UpdateProgress& p);
  void _backfill_done(std::optional<UpdateResult> result, int added, std::optional<std::string> error);
  void _apply_payload(const ojson& data, bool from_disk);
  std::optional<std::string> _persist();
  void _fill_table();
  void _clear_table();
  void _on_select();
  void _refresh_headings();
  void _sort_shown();
  void _generate_all_tickets();
  void _show_ticket_kind();
  void _refresh_archive_choices();
  void _set_status(const std::string& text);
  void _show_progress_line(const std::string& line);
  void _set_idle_progress();
  void _show_text_dialog(const std::string& title, const std::string& body, int w, int h);
  std::vector<QTreeWidgetItem*> _shown_items() const;

  QLabel* status_label_ = nullptr;
  LambdaModel lambda_model_ = LambdaModel::recipe;
  std::string archive_day_;
  bool _busy = false;
  std::vector<MatchRow> rows_;
  ojson tickets_ = ojson::object();
  std::optional<std::string> _sort_col;
  bool _sort_desc = false;
  // Every line of the table by row index; detached lines are owned here.
  std::vector<QTreeWidgetItem*> items_;
  std::shared_ptr<JobChannel> channel_;
  // Set by the start: the first analysed or loaded day is checked for the offer.
  bool offer_check_pending_ = false;
  QDialog* backfill_offer_ = nullptr;
  QDialog* backfill_dialog_ = nullptr;
  QLabel* backfill_label_ = nullptr;
  QProgressBar* backfill_bar_ = nullptr;
  QPushButton* backfill_cancel_ = nullptr;
  std::shared_ptr<std::atomic<bool>> backfill_stop_;
};

}  // namespace corvane
