#pragma once
// The main window: the day's match table, the current match's detail and
// score picture, the filter row, the ticket pane, the menu bar, and the
// actions that run the analysis, open archives, update results and compare.
// Rows, tickets and the shown day belong to the UI thread; background jobs
// work on copies and only post back to it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/compare_action.h"
#include "app/gui/match_table_model.h"
#include "app/match_table_text.h"
#include "base/json_file.h"
#include "history/results_updater.h"
#include "lambda/match_row.h"
#include "lambda/lambda_model.h"
#include "lambda/tickets.h"
#include "review/archive_store.h"

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;

namespace corvane {

class JobChannel;
class ScoreHeatmap;
class StatusLine;

class LambdaApp : public QMainWindow {
  Q_OBJECT

 public:
  explicit LambdaApp(QWidget* parent = nullptr);
  ~LambdaApp() override;

  // Actions of the controls and the menu. Each refuses politely while a job runs.
  // start() asks first when the day already has an archive.
  void start();
  void stop_job();
  void open_archive();
  // False (and the filter left as it was) when a number field is not a number in range.
  bool apply_filter();
  void select_visible();
  void sort_by(const std::string& column_key);
  void make_ticket(TicketKind kind);
  void copy_ticket();
  void copy_one();
  // The selected lines as tab-separated text with a heading line (Ctrl+C in the table).
  void copy_selected_lines();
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

  // Background job threads still running, in this process.
  static int workers_alive();

  // State read by the actions (and by tests).
  bool busy() const { return busy_; }
  std::string status_text() const;
  const std::vector<MatchRow>& rows() const { return model_->rows(); }
  const ojson& tickets() const { return tickets_; }
  const std::string& archive_day() const { return archive_day_; }
  LambdaModel lambda_model() const;
  // The default from the setting, unless a choice made in the window is remembered.
  void set_lambda_model(LambdaModel model);
  MatchTableModel* table_model() const { return model_; }
  MatchFilterProxy* table_proxy() const { return proxy_; }
  // Day indexes of the shown lines in table order, and of the selected ones.
  std::vector<int> shown_rows() const { return proxy_->shown_rows(); }
  std::vector<int> selected_rows() const;
  // The row of the current line, or null when no line is current.
  const MatchRow* current_row() const;
  std::vector<MatchRow> selected_or_visible_rows() const;
  // Selects the lines of these day indexes (the first becomes current).
  void select_rows(const std::vector<int>& day_indexes);

  // Layout file handling.
  ojson load_ui_layout() const;
  void save_ui_layout();
  void restore_layout(const ojson& saved);
  std::string geometry_text() const;

  // Where the export dialog's file choice comes from: (start folder, proposed
  // name) -> chosen path, empty when cancelled. Tests replace it.
  std::function<std::string(const std::string&, const std::string&)> choose_save_file;

  // The open backfill dialogs, or null.
  QDialog* backfill_offer_dialog() const { return backfill_offer_; }
  QDialog* backfill_progress_dialog() const { return backfill_dialog_; }

  // Controls reached by name.
  QPushButton* btn = nullptr;  // 分析今日在售
  QPushButton* stop_button = nullptr;
  QComboBox* archive_combo = nullptr;
  QComboBox* filter_box = nullptr;
  QLineEdit* gd_band_edit = nullptr;
  QLineEdit* hc_abs_edit = nullptr;
  QLineEdit* search_edit = nullptr;
  QComboBox* league_box = nullptr;
  QComboBox* kickoff_box = nullptr;
  QComboBox* pick_n_box = nullptr;
  QComboBox* ticket_kind_box = nullptr;
  QComboBox* model_box = nullptr;
  QTableView* table = nullptr;
  QPlainTextEdit* detail = nullptr;
  QPlainTextEdit* ticket = nullptr;
  QProgressBar* progress = nullptr;
  ScoreHeatmap* heatmap = nullptr;
  QSplitter* split_panes = nullptr;          // upper panes over the ticket pane
  QSplitter* upper_panes = nullptr;          // table beside detail
  QSplitter* right_panes = nullptr;          // detail over heat map
  std::vector<QPushButton*> top_buttons;     // top bar buttons, in order
  std::vector<QPushButton*> ticket_buttons;  // the five ticket buttons, then 复制出号

 signals:
  // Every change of the status line, in order.
  void statusChanged(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Job { none, analysis, update, compare, backfill };

  void build_ui();
  void build_menus();
  void autoload();
  bool refuse_while_busy();
  void begin_job(Job job, const std::string& status);
  void end_job();
  void run_analysis();
  void analysis_done(std::uint64_t job_id, std::vector<MatchRow> rows, std::optional<std::string> error, bool stopped);
  void update_done(std::optional<UpdateResult> result, std::vector<std::string> logs, std::optional<std::string> error);
  void compare_done(std::optional<CompareOutcome> outcome, std::vector<MatchRow> rows, ojson tickets,
                    std::optional<std::string> error);
  void check_backfill_offer();
  void backfill_progress(const UpdateProgress& p);
  void backfill_done(std::optional<UpdateResult> result, int added, std::optional<std::string> error);
  void apply_payload(const ArchivePayload& payload, bool from_disk);
  std::optional<std::string> persist();
  std::string keep_damaged_archive(const std::string& day);
  void set_rows(std::vector<MatchRow> rows, bool keep_view);
  void refresh_leagues();
  void update_detail();
  void generate_all_tickets();
  void show_ticket_kind();
  void refresh_archive_choices();
  void refresh_title();
  void set_status(const std::string& text);
  void show_progress_line(const std::string& line);
  void set_idle_progress();
  void show_text_dialog(const std::string& title, const std::string& body, int w, int h);
  FilterArgs current_filter_args() const;
  int current_pick_count() const;
  void remember_view();
  void restore_view(const ojson& saved);
  // Message boxes with Chinese buttons whatever translations are installed.
  void inform(const std::string& title, const std::string& text);
  void complain(const std::string& title, const std::string& text);
  bool ask(const std::string& title, const std::string& text);

  MatchTableModel* model_ = nullptr;
  MatchFilterProxy* proxy_ = nullptr;
  StatusLine* status_label_ = nullptr;
  std::string archive_day_;
  bool busy_ = false;
  bool lambda_model_chosen_ = false;
  Job job_ = Job::none;
  std::uint64_t job_id_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
  ojson tickets_ = ojson::object();
  ojson remembered_ = ojson::object();  // the view part of lambda_ui.json, kept current
  std::shared_ptr<JobChannel> channel_;
  // Set by the start: the first analysed or loaded day is checked for the offer.
  bool offer_check_pending_ = false;
  // A damaged archive kept aside at start: said again after the run's status.
  std::string kept_damaged_;
  QDialog* backfill_offer_ = nullptr;
  QDialog* backfill_dialog_ = nullptr;
  QLabel* backfill_label_ = nullptr;
  QProgressBar* backfill_bar_ = nullptr;
  QPushButton* backfill_cancel_ = nullptr;
  std::shared_ptr<std::atomic<bool>> backfill_stop_;
};

}  // namespace corvane
