/*
 * Builds and drives the main window. From top to bottom it holds a bar of day actions, a status
 * line with a progress bar, a filter row, a ticket bar, the match table beside the detail and heat
 * map, the ticket text and a footer. Analysis, results update, compare and backfill each run on a
 * detached thread started after begin_job; the thread posts its lines and its end back through the
 * JobChannel, and a done method ends the job. job_id_ and the per-job stop flag let a stopped or
 * superseded analysis be ignored. The archive of archive_day_ holds the rows and tickets_, and
 * lambda_ui.json keeps the window geometry, sash ratios and the remembered view.
 */
#include "app/gui/lambda_app.h"

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_info.h"
#include "app/backfill_offer.h"
#include "app/cli_run.h"
#include "app/gui/accuracy_chart.h"
#include "app/gui/job_channel.h"
#include "app/gui/score_heatmap.h"
#include "app/gui/status_line.h"
#include "app/gui/ui_fonts.h"
#include "app/gui/window_texts.h"
#include "app/help_texts.h"
#include "app/results_graph_import.h"
#include "app/ticket_choice.h"
#include "app/window_layout.h"
#include "base/damaged_file.h"
#include "base/local_time.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "lambda/daily_run.h"
#include "lambda/match_filters.h"
#include "lambda/tickets.h"
#include "review/result_comparison.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Default sash ratios, written to lambda_ui.json as h_ratio and v_ratio whenever a splitter has no
// sizes to measure.
constexpr double DEFAULT_H_RATIO = 0.72;
constexpr double DEFAULT_V_RATIO = 0.58;
// Also passed to read_window_layout and first_start_geometry, so no restored size can be smaller
// than this.
constexpr int MIN_WIDTH = 900;
constexpr int MIN_HEIGHT = 600;
constexpr const char* TICKET_PLACEHOLDER = "尚无该方案。请先分析，或点对应出号按钮。";
constexpr const char* HINT =
    "用法：分析 → 筛选 → 出号。比分最多串4、总进球最多6、胜平负/让球最多8。场次多会按规则自动选场、拆成多张票，"
    "不会再算出上万亿注。";
constexpr const char* FOOTER_HELP = "点「使用说明」看完整用法、过关规则及风险与责任声明。输出非投注建议，损失自负。";
constexpr const char* BUSY_TEXT = "正在处理，请稍候";
// Days of results fetched by an update. It is also the span that show_progress_line measures chunk
// lines against.
constexpr int RESULTS_DAYS = 14;
// Bounds of the filter row's numbers.
constexpr double BAND_MAX = 5.0;
// Largest value hc_abs_edit accepts; BAND_MAX plays the same role for gd_band_edit.
constexpr double THRESHOLD_MAX = 10.0;

// Short converters between std::string and QString, in both directions, used throughout the file.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

// The layout file sits in the export folder; save_ui_layout creates that folder before writing.
fs::path ui_layout_file() { return export_dir() / "lambda_ui.json"; }

// Job threads still running; counted from before the thread starts.
std::atomic<int> live_workers{0};
// Lives as a local in each worker lambda, so the count drops when the lambda leaves, whether it
// returns or throws.
struct WorkerDone {
  ~WorkerDone() { --live_workers; }
};

// Thrown out of an analysis's progress callback to end it early.
struct JobStopped {};

// A splitter whose first sash can be set to a pixel position.
class Paned : public QSplitter {
 public:
  using QSplitter::QSplitter;
  // moveSplitter with index 1 moves the handle between the first and second widget to `pos`
  // pixels.
  void set_sash(int pos) { moveSplitter(pos, 1); }
};

// Enter presses a focused button, as in a dialog.
QPushButton* button(const char* text, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  // autoDefault lets Enter press the focused button.
  b->setAutoDefault(true);
  return b;
}

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// Width of n characters of the widget's font, as a text field measures it.
int chars_wide(const QWidget* w, int n) { return QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0')) * n; }

// The available area of every screen, for the layout file's geometry to fit in.
std::vector<ScreenArea> screen_areas() {
  std::vector<ScreenArea> out;
  // The primary screen goes in first, so screens.front() in restore_layout is the primary screen
  // whenever one exists.
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    const QRect r = primary->availableGeometry();
    out.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  for (const QScreen* screen : QGuiApplication::screens()) {
    // The primary screen was already added above; skipping it here keeps it from being listed
    // twice.
    if (screen == QGuiApplication::primaryScreen()) continue;
    const QRect r = screen->availableGeometry();
    out.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  return out;
}

std::string trim_right(std::string t) {
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r' || t.back() == '\t')) t.pop_back();
  return t;
}

std::string trim(std::string t) {
  t = trim_right(std::move(t));
  size_t b = t.find_first_not_of(" \n\r\t");
  // All-whitespace text becomes an empty string. Otherwise the leading whitespace is cut after the
  // trailing whitespace.
  return b == std::string::npos ? "" : t.substr(b);
}

// On a worker, after an update: the finished matches it wrote go into the
// graph. Returns how many were added; the line saying so (or why not) is logged.
int grow_graph(const UpdateResult& result, const LogFn& log) {
  // An update that wrote no finished matches has nothing new for the graph, so the graph file is
  // not opened at all.
  if (result.upserted == 0) return 0;
  try {
    // An empty data file selects the program's graph file; each line the import logs goes to the
    // same log as the update.
    const ResultsGraphImport done = import_results_into_graph("", [&](const std::string& line) { log(line); });
    log(results_import_line(done));
    return done.added;
  } catch (const std::exception& e) {
    log(std::string("导入图库失败：") + e.what());
    // A failed import is logged and counted as zero added, so the update that came before still
    // ends as a success.
    return 0;
  }
}

// The window's icon: a ball on the pitch's green, drawn so no image format is needed.
QIcon window_icon() {
  QIcon icon;
  // One pixmap per common icon size, so the system picks a drawn size instead of scaling a single
  // one.
  for (int size : {16, 32, 48, 64, 128}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(46, 125, 50));
    // Corner radius is 18% of the side. The white ball (32%) and its dark centre (38% of the ball)
    // are scaled the same way, so every size looks alike.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    p.setBrush(Qt::white);
    const double r = size * 0.32;
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), r, r);
    p.setBrush(QColor(33, 33, 33));
    p.drawEllipse(QPointF(size / 2.0, size / 2.0), r * 0.38, r * 0.38);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QAction* make_action(QObject* parent, const char* name, const char* text, const QKeySequence& keys = {}) {
  auto* a = new QAction(QString::fromUtf8(text), parent);
  // The object name identifies the action for a lookup by name; the shortcut is set only when one
  // is given.
  a->setObjectName(QString::fromUtf8(name));
  if (!keys.isEmpty()) a->setShortcut(keys);
  return a;
}

}  // namespace

LambdaApp::LambdaApp(QWidget* parent)
    : QMainWindow(parent),
      stop_flag_(std::make_shared<std::atomic<bool>>(false)),
      channel_(std::make_shared<JobChannel>(this)) {
  setWindowIcon(window_icon());
  resize(FIRST_START_GEOMETRY.width, FIRST_START_GEOMETRY.height);
  setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
  // The window opens on today's archive; autoload reads it later.
  archive_day_ = today_iso();
  // choose_save_file is a member that can be replaced. This default shows Qt's own save dialog
  // (not the system's) and returns an empty string on cancel or when nothing was chosen;
  // export_all treats that as giving up.
  choose_save_file = [this](const std::string& dir, const std::string& name) {
    QFileDialog dialog(this, QStringLiteral("导出全部文本"), q(dir), QStringLiteral("文本 (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(q((fs::path(dir) / name).string()));
    label_file_dialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return s(dialog.selectedFiles().front());
  };
  build_ui();
  build_menus();
  refresh_title();
  const ojson saved_layout = load_ui_layout();  // read once: the view now, the geometry once shown
  restore_view(saved_layout);
  // Geometry and sashes are applied 80 ms later, once the window exists and its splitters have
  // sizes. The column widths, filters and choices were restored just above.
  QTimer::singleShot(80, this, [this, saved_layout] { restore_layout(saved_layout); });
  // Autoload at 250 ms, after the layout restore, so the first job starts in a window that is
  // already laid out.
  QTimer::singleShot(250, this, [this] { autoload(); });
}

int LambdaApp::workers_alive() { return live_workers.load(); }

// Detaching keeps any later post from queuing a call onto this destroyed window. Workers keep
// running, and their posts go nowhere.
LambdaApp::~LambdaApp() { channel_->detach(); }

void LambdaApp::build_ui() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* page = new QVBoxLayout(central);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  // 1. Top bar: the day's actions.
  auto* top = new QHBoxLayout;
  top->setContentsMargins(10, 8, 10, 4);
  top->setSpacing(6);
  btn = button("分析今日在售", central);
  stop_button = button("停止", central);
  // Enabled only while a job runs; begin_job and end_job switch it.
  stop_button->setEnabled(false);
  stop_button->setToolTip(QStringLiteral("停止正在进行的分析或赛果更新；已保存的文件保持完整"));
  model_box = new QComboBox(central);
  // Each item shows a readable label and carries the model's key as its data; lambda_model and
  // restore_view look models up by that key.
  for (const auto& info : LAMBDA_MODELS)
    model_box->addItem(
        q(info.model == LambdaModel::recipe ? std::string("λ 配方") : "λ " + std::string(info.key) + " 模型"),
        q(std::string(info.key)));
  model_box->setToolTip(QStringLiteral("下次分析用的 λ 模型：配方（图库攻防指数）或 dc（按联赛拟合的 Dixon-Coles）"));
  auto* b_export = button("导出全部文本", central);
  auto* b_copy_one = button("复制本场", central);
  archive_combo = new QComboBox(central);
  archive_combo->setEditable(true);
  // NoInsert keeps a typed day from being added to the list; the list holds only the archived days
  // that refresh_archive_choices reads.
  archive_combo->setInsertPolicy(QComboBox::NoInsert);
  archive_combo->setMinimumContentsLength(10);
  archive_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  archive_combo->addItem(q(archive_day_));
  archive_combo->setEditText(q(archive_day_));
  auto* b_open = button("打开存档", central);
  auto* b_update = button("更新最近赛果", central);
  auto* b_compare = button("对照赛果", central);
  auto* b_chart = button("命中走势", central);
  b_chart->setToolTip(QStringLiteral("按日查看方向命中率与落在合理比分内的比例"));

  top->addWidget(btn);
  top->addWidget(stop_button);
  top->addWidget(model_box);
  top->addSpacing(6);
  top->addWidget(b_export);
  top->addWidget(b_copy_one);
  top->addSpacing(6);
  top->addWidget(label("存档", central));
  top->addWidget(archive_combo);
  top->addWidget(b_open);
  top->addSpacing(6);
  top->addWidget(b_update);
  top->addWidget(b_compare);
  top->addWidget(b_chart);
  top->addStretch(1);
  page->addLayout(top);
  // Kept together as the top bar's buttons, in the order they are laid out.
  top_buttons = {btn, stop_button, b_export, b_copy_one, b_open, b_update, b_compare, b_chart};

  connect(btn, &QPushButton::clicked, this, [this] { start(); });
  connect(stop_button, &QPushButton::clicked, this, [this] { stop_job(); });
  connect(b_export, &QPushButton::clicked, this, [this] { export_all(); });
  connect(b_copy_one, &QPushButton::clicked, this, [this] { copy_one(); });
  connect(b_open, &QPushButton::clicked, this, [this] { open_archive(); });
  connect(b_update, &QPushButton::clicked, this, [this] { update_recent_results(); });
  connect(b_compare, &QPushButton::clicked, this, [this] { compare_results(); });
  connect(b_chart, &QPushButton::clicked, this, [this] { show_accuracy_chart(); });
  // Changing the model affects only the next analysis. It is remembered at once, and the status
  // says a new analysis is needed.
  connect(model_box, &QComboBox::activated, this, [this] {
    remember_view();
    set_status(std::string("下次分析使用 ") + s(model_box->currentText()) + "（点「分析今日在售」重新分析）");
  });
  // Enter in the day field opens that day's archive, like the button beside it.
  if (QLineEdit* day_edit = archive_combo->lineEdit())
    connect(day_edit, &QLineEdit::returnPressed, this, [this] { open_archive(); });

  // 2. Status line: the job's progress lines, elided to the width.
  auto* status_row = new QHBoxLayout;
  status_row->setContentsMargins(10, 0, 10, 4);
  status_row->setSpacing(8);
  // The status line keeps the full text and elides it to the width; status_text reads the full
  // text back.
  status_label_ = new StatusLine(central);
  status_label_->setObjectName(QStringLiteral("status_line"));
  status_label_->set_full_text(QStringLiteral("正在读取今日存档…"));
  progress = new QProgressBar(central);
  progress->setFixedWidth(140);
  // A bare bar without a percentage; its range is set by begin_job and show_progress_line.
  progress->setTextVisible(false);
  status_row->addWidget(status_label_, 1);
  status_row->addWidget(progress);
  page->addLayout(status_row);

  // 3. Filter row.
  auto* filter = new QHBoxLayout;
  filter->setContentsMargins(10, 2, 10, 2);
  filter->setSpacing(4);
  filter_box = new QComboBox(central);
  for (const auto& info : FILTER_MODES) filter_box->addItem(q(std::string(info.label)));
  filter_box->setMinimumContentsLength(6);
  filter_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Initial band and threshold; restore_view overwrites both with the remembered values when there
  // are any.
  gd_band_edit = new QLineEdit(QStringLiteral("0.35"), central);
  gd_band_edit->setFixedWidth(chars_wide(gd_band_edit, 5) + 12);
  gd_band_edit->setToolTip(QStringLiteral("0 到 5 之间的数；回车应用"));
  hc_abs_edit = new QLineEdit(QStringLiteral("2"), central);
  hc_abs_edit->setFixedWidth(chars_wide(hc_abs_edit, 4) + 12);
  hc_abs_edit->setToolTip(QStringLiteral("0 到 10 之间的数；回车应用"));
  auto* b_apply = button("应用筛选", central);
  auto* b_all = button("全选当前表", central);
  league_box = new QComboBox(central);
  league_box->addItem(QStringLiteral("全部联赛"), QString());
  league_box->setMinimumContentsLength(6);
  league_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  kickoff_box = new QComboBox(central);
  kickoff_box->addItem(QStringLiteral("全部开赛日"), QString());
  kickoff_box->setMinimumContentsLength(6);
  kickoff_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  search_edit = new QLineEdit(central);
  search_edit->setPlaceholderText(QStringLiteral("搜索球队/联赛"));
  search_edit->setClearButtonEnabled(true);
  search_edit->setMinimumWidth(chars_wide(search_edit, 12));
  search_edit->setMaximumWidth(chars_wide(search_edit, 24));
  pick_n_box = new QComboBox(central);
  for (const char* n : {"2", "3", "4"}) pick_n_box->addItem(QString::fromUtf8(n));
  // Index 1 makes 3 scores per match the default.
  pick_n_box->setCurrentIndex(1);
  pick_n_box->setMinimumContentsLength(2);
  pick_n_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  filter->addWidget(label("筛选", central));
  filter->addWidget(filter_box);
  filter->addSpacing(4);
  filter->addWidget(label("近乎|净胜|≤", central));
  filter->addWidget(gd_band_edit);
  filter->addSpacing(4);
  filter->addWidget(label("深让|盘口|≥", central));
  filter->addWidget(hc_abs_edit);
  filter->addWidget(b_apply);
  filter->addWidget(b_all);
  filter->addSpacing(8);
  filter->addWidget(league_box);
  filter->addWidget(kickoff_box);
  filter->addWidget(search_edit);
  filter->addSpacing(8);
  filter->addWidget(label("每场比分数", central));
  filter->addWidget(pick_n_box);
  filter->addStretch(1);
  page->addLayout(filter);

  connect(filter_box, &QComboBox::activated, this, [this] { apply_filter(); });
  connect(league_box, &QComboBox::activated, this, [this] { apply_filter(); });
  connect(kickoff_box, &QComboBox::activated, this, [this] { apply_filter(); });
  // Search filters on every keystroke, while the two numbers apply only on Enter or the button,
  // because half-typed numbers would fail filter_number.
  connect(search_edit, &QLineEdit::textChanged, this, [this] { apply_filter(); });
  connect(gd_band_edit, &QLineEdit::returnPressed, this, [this] { apply_filter(); });
  connect(hc_abs_edit, &QLineEdit::returnPressed, this, [this] { apply_filter(); });
  connect(b_apply, &QPushButton::clicked, this, [this] { apply_filter(); });
  connect(b_all, &QPushButton::clicked, this, [this] { select_visible(); });
  // A new pick count is only remembered; it takes effect at the next ticket build.
  connect(pick_n_box, &QComboBox::activated, this, [this] { remember_view(); });

  // 4. Ticket bar.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(10, 2, 10, 2);
  bar->setSpacing(4);
  bar->addWidget(label("出号", central));
  for (const auto& info : TICKET_KINDS) {
    auto* b = button(ticket_button_text(info.kind).c_str(), central);
    const TicketKind kind = info.kind;
    // Each button captures its own kind, so one lambda per button calls make_ticket with that
    // kind.
    connect(b, &QPushButton::clicked, this, [this, kind] { make_ticket(kind); });
    bar->addWidget(b);
    ticket_buttons.push_back(b);
  }
  auto* b_copy = button("复制出号", central);
  connect(b_copy, &QPushButton::clicked, this, [this] { copy_ticket(); });
  bar->addSpacing(4);
  bar->addWidget(b_copy);
  ticket_buttons.push_back(b_copy);
  bar->addSpacing(8);
  bar->addWidget(label("查看", central));
  ticket_kind_box = new QComboBox(central);
  for (const auto& l : ticket_viewer_labels()) ticket_kind_box->addItem(q(l));
  // Starts on the score_hot view; restore_view may replace it with the remembered one.
  ticket_kind_box->setCurrentText(q(std::string(ticket_kind_info(TicketKind::score_hot).label)));
  ticket_kind_box->setMinimumContentsLength(6);
  ticket_kind_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(ticket_kind_box, &QComboBox::activated, this, [this] {
    show_ticket_kind();
    remember_view();
  });
  bar->addWidget(ticket_kind_box);
  bar->addStretch(1);
  page->addLayout(bar);

  // 5. Panes.
  auto* pane_area = new QWidget(central);
  auto* pane_layout = new QVBoxLayout(pane_area);
  pane_layout->setContentsMargins(10, 4, 10, 4);
  split_panes = new Paned(Qt::Vertical, pane_area);
  upper_panes = new Paned(Qt::Horizontal, split_panes);
  split_panes->setChildrenCollapsible(false);
  upper_panes->setChildrenCollapsible(false);

  model_ = new MatchTableModel(this);
  proxy_ = new MatchFilterProxy(this);
  // The table shows the proxy, so view rows differ from day rows. Code maps back through
  // ROW_INDEX_ROLE to index rows().
  proxy_->setSourceModel(model_);
  table = new QTableView(upper_panes);
  table->setModel(proxy_);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setFont(ui_font(9));
  table->setAlternatingRowColors(true);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideRight);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(22);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setFont(ui_font(9, true));
  table->horizontalHeader()->setSectionsClickable(true);
  table->horizontalHeader()->setSectionsMovable(false);
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setHighlightSections(false);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const auto columns = match_columns();
  // Column widths come from match_columns; remembered widths replace them in restore_view.
  for (size_t c = 0; c < columns.size(); ++c) table->setColumnWidth(static_cast<int>(c), columns[c].width);
  // Unsorted until a heading is clicked: the day's own order.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);
  // Section −1 means unsorted, which leaves the status as it is. After a sort the detail is
  // refreshed, because the current line may now be a different match.
  connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int c, Qt::SortOrder order) {
    if (c < 0 || c >= static_cast<int>(match_columns().size())) return;
    set_status("已按「" + std::string(match_columns()[static_cast<size_t>(c)].header) + "」" +
               (order == Qt::DescendingOrder ? "从大到小" : "从小到大") + "排序");
    update_detail();
    remember_view();
  });
  // A dragged column width is remembered as soon as it changes.
  connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { remember_view(); });
  connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { update_detail(); });
  // Bound to the table with a widget-scoped shortcut. The event filter below also catches Ctrl+C
  // while the table has focus.
  auto* copy_lines = new QAction(QStringLiteral("复制选中行"), table);
  copy_lines->setObjectName(QStringLiteral("act_copy_lines"));
  copy_lines->setShortcut(QKeySequence::Copy);
  copy_lines->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copy_lines, &QAction::triggered, this, [this] { copy_selected_lines(); });
  table->addAction(copy_lines);
  // The same filter also sees left-button releases on the table and saves the layout after them.
  table->installEventFilter(this);

  auto* right = new QWidget(upper_panes);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(4, 0, 0, 0);
  right_layout->setSpacing(2);
  auto* detail_label = label("本场明细", right);
  detail_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  right_panes = new QSplitter(Qt::Vertical, right);
  // Neither child can be dragged to nothing, so the detail and the heat map stay visible.
  right_panes->setChildrenCollapsible(false);
  detail = new QPlainTextEdit(right_panes);
  detail->setReadOnly(true);
  detail->setFont(ui_font(10));
  detail->setWordWrapMode(QTextOption::WordWrap);
  detail->setMinimumHeight(80);
  heatmap = new ScoreHeatmap(right_panes);
  heatmap->setMinimumHeight(120);
  right_panes->addWidget(detail);
  right_panes->addWidget(heatmap);
  right_panes->setStretchFactor(0, 1);
  right_panes->setStretchFactor(1, 1);
  right_layout->addWidget(detail_label);
  right_layout->addWidget(right_panes, 1);

  upper_panes->addWidget(table);
  upper_panes->addWidget(right);
  // The table gets four parts of the width to the detail's one until restore_layout sets the sash.
  upper_panes->setStretchFactor(0, 4);
  upper_panes->setStretchFactor(1, 1);

  auto* lower = new QWidget(split_panes);
  auto* lower_layout = new QVBoxLayout(lower);
  lower_layout->setContentsMargins(0, 4, 0, 0);
  lower_layout->setSpacing(2);
  lower_layout->addWidget(label("出号结果（可复制去官网投注）", lower));
  ticket = new QPlainTextEdit(lower);
  ticket->setFont(ui_font(10));
  ticket->setWordWrapMode(QTextOption::WordWrap);
  ticket->setMinimumHeight(60);
  lower_layout->addWidget(ticket);

  split_panes->addWidget(upper_panes);
  split_panes->addWidget(lower);
  // Panes above and ticket text below start at 3:2 until the saved vertical ratio is applied.
  split_panes->setStretchFactor(0, 3);
  split_panes->setStretchFactor(1, 2);
  pane_layout->addWidget(split_panes);
  page->addWidget(pane_area, 1);
  // A filter on each sash handle: releasing a drag there saves the layout 50 ms later.
  for (QSplitter* sp : {split_panes, upper_panes}) sp->handle(1)->installEventFilter(this);

  // 6. Footer.
  auto* footer = new QVBoxLayout;
  footer->setContentsMargins(10, 2, 10, 6);
  footer->setSpacing(0);
  // Three footer lines: the usage hint, the tool name and version with the credit line, and the
  // contact line with the help note.
  for (const std::string& line : {std::string(HINT), std::string(TOOL_NAME) + " " + TOOL_VER + "  |  " + credit_line(),
                                  contact_line() + "    " + FOOTER_HELP}) {
    auto* l = new QLabel(q(line), central);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // An Ignored horizontal policy keeps a long footer line from widening the window; the tooltip
    // shows the whole line when it is cut.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setToolTip(q(line));
    footer->addWidget(l);
  }
  page->addLayout(footer);
  // The progress bar starts hidden, as it is between jobs.
  set_idle_progress();
}

void LambdaApp::build_menus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
  QMenu* analysis = bar->addMenu(QStringLiteral("分析(&A)"));
  QMenu* tickets = bar->addMenu(QStringLiteral("出号(&T)"));
  QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));

  // Each menu entry is also added to the window itself, which makes its shortcut work wherever the
  // focus is.
  auto add = [this](QMenu* menu, const char* name, const char* text, const QKeySequence& keys, auto fn) {
    QAction* a = make_action(this, name, text, keys);
    connect(a, &QAction::triggered, this, fn);
    menu->addAction(a);
    addAction(a);  // shortcuts work wherever the focus is in the window
    return a;
  };
  // Ctrl+O focuses the day field with its text selected and opens whatever day it holds.
  add(file, "act_open", "打开存档(&O)…", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    archive_combo->setFocus();
    archive_combo->lineEdit()->selectAll();
    open_archive();
  });
  add(file, "act_export", "导出全部文本(&E)…", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { export_all(); });
  add(file, "act_copy_one", "复制本场明细(&C)", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { copy_one(); });
  file->addSeparator();
  add(file, "act_quit", "退出(&Q)", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

  add(analysis, "act_analyse", "分析今日在售(&A)", QKeySequence(Qt::Key_F5), [this] { start(); });
  // Escape runs the same stop as the button, including its messages when nothing can be stopped.
  add(analysis, "act_stop", "停止(&S)", QKeySequence(Qt::Key_Escape), [this] { stop_job(); });
  analysis->addSeparator();
  add(analysis, "act_search", "搜索球队或联赛(&F)", QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    search_edit->setFocus();
    search_edit->selectAll();
  });
  add(analysis, "act_apply_filter", "应用筛选(&L)", QKeySequence(), [this] { apply_filter(); });
  add(analysis, "act_select_all", "全选当前表(&E)", QKeySequence(), [this] { select_visible(); });
  analysis->addSeparator();
  QMenu* models = analysis->addMenu(QStringLiteral("λ 模型(&M)"));
  auto* group = new QActionGroup(this);
  // The model submenu copies model_box item by item. A choice sets the index and emits activated,
  // so it runs the same handler as picking in the box (remember, then status).
  for (int i = 0; i < model_box->count(); ++i) {
    QAction* a = models->addAction(model_box->itemText(i));
    a->setObjectName(QStringLiteral("act_model_") + model_box->itemData(i).toString());
    a->setCheckable(true);
    a->setChecked(i == model_box->currentIndex());
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] {
      model_box->setCurrentIndex(i);
      emit model_box->activated(i);
    });
  }
  // Keeps the checked menu item in step when the box's index changes from elsewhere, such as
  // restore_view or set_lambda_model.
  connect(model_box, &QComboBox::currentIndexChanged, this, [group](int i) {
    if (i >= 0 && i < group->actions().size()) group->actions().at(i)->setChecked(true);
  });
  analysis->addSeparator();
  add(analysis, "act_update", "更新最近赛果(&U)", QKeySequence(), [this] { update_recent_results(); });
  add(analysis, "act_compare", "对照赛果(&R)", QKeySequence(), [this] { compare_results(); });
  add(analysis, "act_chart", "命中走势(&T)", QKeySequence(), [this] { show_accuracy_chart(); });
  add(analysis, "act_backfill", "补齐图库（拉取最近一年赛果）(&B)…", QKeySequence(), [this] { offer_backfill(); });

  int shortcut_digit = 0;
  for (const auto& info : TICKET_KINDS) {
    const TicketKind kind = info.kind;
    // Ticket kinds get accelerators 1, 2, … in TICKET_KINDS order.
    const std::string text = std::string(info.label) + "(&" + std::to_string(++shortcut_digit) + ")";
    add(tickets, ("act_ticket_" + std::string(info.key)).c_str(), text.c_str(), QKeySequence(),
        [this, kind] { make_ticket(kind); });
  }
  tickets->addSeparator();
  add(tickets, "act_copy_ticket", "复制出号(&C)", QKeySequence(), [this] { copy_ticket(); });

  add(help, "act_help", "使用说明(&H)", QKeySequence(Qt::Key_F1), [this] { show_help(); });
  add(help, "act_about", "作者与版权(&A)", QKeySequence(), [this] { show_about(); });
}

// ---- status, progress, boxes ----------------------------------------------

std::string LambdaApp::status_text() const { return s(status_label_->full_text()); }

void LambdaApp::set_status(const std::string& text) {
  status_label_->set_full_text(q(text));
  // Every status change is also emitted as statusChanged with the full text.
  emit statusChanged(q(text));
}

// Hidden while no job runs, so an idle bar does not sit empty beside the status.
void LambdaApp::set_idle_progress() {
  // Range 0–1 at value 0, so a bar shown later does not open on a busy indicator.
  progress->setRange(0, 1);
  progress->setValue(0);
  progress->setVisible(false);
}

// Follows "[i/N] …" lines of the analysis and "拉取 A ~ B" chunk lines of the update.
void LambdaApp::show_progress_line(const std::string& line) {
  set_status(line);
  // Static regexes are compiled once per program. The step pattern reads "[i/N]" at the start of a
  // line; the chunk pattern reads the end day of a "拉取 A ~ B" line.
  static const std::regex step(R"(^\[(\d+)/(\d+)\])");
  static const std::regex chunk(R"(^拉取 (\d{4}-\d{2}-\d{2}) ~ (\d{4}-\d{2}-\d{2}))");
  std::smatch m;
  if (std::regex_search(line, m, step)) {
    auto i = parse_int(m[1].str());
    auto n = parse_int(m[2].str());
    // Only a total between 1 and 999999 moves the bar; any other line keeps the bar as it was. An
    // i larger than N shows as full.
    if (i && n && *n > 0 && *n < 1000000) {
      progress->setRange(0, static_cast<int>(*n));
      progress->setValue(static_cast<int>(std::min(*i, *n)));
    }
  } else if (std::regex_search(line, m, chunk)) {
    // Days covered so far, counted from the first day of the update's window.
    std::optional<std::string> day = add_days(today_iso(), -RESULTS_DAYS);
    int covered = 0;
    while (day && *day <= m[2].str() && covered <= RESULTS_DAYS) {
      ++covered;
      day = add_days(*day, 1);
    }
    progress->setRange(0, RESULTS_DAYS + 1);
    progress->setValue(covered);
  }
}

void LambdaApp::inform(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Information, q(title), q(text), QMessageBox::Ok, this);
  // The same naming step is applied to the buttons of every box built in this file, before it is
  // shown.
  name_box_buttons(box);
  box.exec();
}

void LambdaApp::complain(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, q(title), q(text), QMessageBox::Ok, this);
  name_box_buttons(box);
  box.exec();
}

bool LambdaApp::ask(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Question, q(title), q(text), QMessageBox::Yes | QMessageBox::No, this);
  // No is the default button, so Enter on the question does not replace or fetch anything.
  box.setDefaultButton(QMessageBox::No);
  name_box_buttons(box);
  return box.exec() == QMessageBox::Yes;
}

void LambdaApp::refresh_title() {
  setWindowTitle(q(std::string(TOOL_NAME) + "  —  " + archive_day_ + "  —  " + AUTHOR));
}

// ---- jobs ----------------------------------------------------------------

bool LambdaApp::refuse_while_busy() {
  // One job at a time. Every entry that starts a job, or that reads or writes the day while one
  // could be running, asks here first.
  if (!busy_) return false;
  inform("提示", BUSY_TEXT);
  return true;
}

void LambdaApp::begin_job(Job job, const std::string& status) {
  busy_ = true;
  job_ = job;
  // Every job gets a new id. analysis_done compares it to drop the end of an analysis that a stop
  // or a newer job has replaced.
  ++job_id_;
  // A fresh flag per job, so a stop meant for an earlier job cannot end this one; workers hold
  // their own copy of the pointer.
  stop_flag_ = std::make_shared<std::atomic<bool>>(false);
  btn->setEnabled(false);
  // A compare cannot be stopped part-way, so its stop button stays disabled.
  stop_button->setEnabled(job != Job::compare);
  set_status(status);
  // Range 0–0 shows a busy indicator until a progress line sets a real range.
  progress->setRange(0, 0);
  progress->setVisible(true);
}

void LambdaApp::end_job() {
  busy_ = false;
  job_ = Job::none;
  btn->setEnabled(true);
  stop_button->setEnabled(false);
  set_idle_progress();
}

void LambdaApp::stop_job() {
  // Nothing running, or a compare: only a status line, nothing is stopped.
  if (!busy_ || job_ == Job::compare) {
    set_status(busy_ ? "对照很快完成，无法中途停止" : "没有可停止的任务");
    return;
  }
  if (job_ == Job::backfill) {
    // A backfill stops through its dialog's cancel button, which sets backfill_stop_; clicking it
    // here runs the same handler.
    if (backfill_cancel_ && backfill_cancel_->isEnabled()) backfill_cancel_->click();
    stop_button->setEnabled(false);
    return;
  }
  stop_flag_->store(true);
  if (job_ == Job::analysis) {
    // The analysis writes nothing until it is done: drop it here and now; the
    // worker ends at its next line and what it posts is ignored.
    ++job_id_;
    end_job();
    // A stopped analysis also drops the pending backfill check, so no offer follows until the next
    // autoload sets it again.
    offer_check_pending_ = false;
    set_status("已停止分析，存档未改动");
    return;
  }
  // An update stores week by week: it ends after the week it is reading.
  stop_button->setEnabled(false);
  set_status("正在停止…已写入的部分会保留");
}

// ---- layout --------------------------------------------------------------

std::string LambdaApp::geometry_text() const {
  // Written as WxH followed by signed X and Y. For example, a window 1200 by 800 at x −8, y 30
  // gives "1200x800-8+30".
  return std::to_string(width()) + "x" + std::to_string(height()) + (x() < 0 ? "-" : "+") +
         std::to_string(std::abs(x())) + (y() < 0 ? "-" : "+") + std::to_string(std::abs(y()));
}

ojson LambdaApp::load_ui_layout() const {
  std::error_code ec;
  // No file yet (or not a regular file): an empty object, which read_window_layout treats as a
  // first start.
  if (!fs::is_regular_file(ui_layout_file(), ec)) return ojson::object();
  std::optional<ojson> saved = read_json_file(ui_layout_file());
  // A file that cannot be read, or whose top level is not an object, also gives an empty object,
  // so the layout falls back to defaults.
  return saved && saved->is_object() ? *saved : ojson::object();
}

void LambdaApp::save_ui_layout() {
  try {
    fs::create_directories(export_dir());
    ojson rec = ojson::object();
    rec["geometry"] = geometry_text();
    // The defaults are written first and replaced below only when a splitter has sizes.
    rec["h_ratio"] = DEFAULT_H_RATIO;
    rec["v_ratio"] = DEFAULT_V_RATIO;
    if (upper_panes && !upper_panes->sizes().isEmpty()) {
      const int w = std::max(upper_panes->width(), 1);
      const int sash = upper_panes->sizes().front();
      rec["h_sash"] = sash;
      // Stored both as pixels and as a ratio rounded to 3 decimals. For example, a sash at 900 in
      // a splitter 1200 wide gives 0.75.
      rec["h_ratio"] = round_to(static_cast<double>(sash) / w, 3);
    }
    if (split_panes && !split_panes->sizes().isEmpty()) {
      const int h = std::max(split_panes->height(), 1);
      const int sash = split_panes->sizes().front();
      rec["v_sash"] = sash;
      rec["v_ratio"] = round_to(static_cast<double>(sash) / h, 3);
    }
    // remembered_ is refreshed first, so the file gets the view as the controls show it now; its
    // keys are then copied over the record.
    remember_view();
    for (const auto& [key, value] : remembered_.items()) rec[key] = value;
    write_json_atomic(ui_layout_file(), rec);
  } catch (...) {
    // A layout that cannot be written is not worth a message; the old file stays.
  }
}

void LambdaApp::restore_layout(const ojson& saved) {
  // Fitted to the screens: a size or place off every screen (a damaged or
  // hostile file, a screen since removed) gives the first-start size.
  const std::vector<ScreenArea> screens = screen_areas();
  WindowLayout layout = read_window_layout(saved, screens, minimumWidth(), minimumHeight());
  // On a first start the size is worked out from the primary screen, because screen_areas lists it
  // first.
  if (layout.first_start && !screens.empty())
    layout.geometry = first_start_geometry(screens.front(), minimumWidth(), minimumHeight());
  resize(layout.geometry.width, layout.geometry.height);
  if (layout.geometry.has_position) move(layout.geometry.x, layout.geometry.y);
  // The layout is activated and pending layout requests are processed, so the splitters have their
  // real sizes before the sashes are placed by ratio.
  if (QLayout* l = centralWidget()->layout()) l->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

  // Width is floored at 400 and height at 300 in case the panes are not laid out yet. For example,
  // a width of 1000 with h_ratio 0.72 puts the sash at 720.
  static_cast<Paned*>(upper_panes)->set_sash(static_cast<int>(std::max(upper_panes->width(), 400) * layout.h_ratio));
  static_cast<Paned*>(split_panes)->set_sash(static_cast<int>(std::max(split_panes->height(), 300) * layout.v_ratio));
  // The heat map's cells need the larger share of the right pane's height.
  const int right_h = std::max(right_panes->height(), 200);
  // Two fifths of the height go to the detail and the rest to the heat map. For example, 500
  // pixels split as 200 and 300.
  right_panes->setSizes({right_h * 2 / 5, right_h - right_h * 2 / 5});
}

// The view part of lambda_ui.json as the controls show it now.
void LambdaApp::remember_view() {
  RememberedView view;
  const auto columns = match_columns();
  for (size_t c = 0; c + 1 < columns.size(); ++c)  // the last column stretches
    view.column_widths.emplace_back(std::string(columns[c].key), table->columnWidth(static_cast<int>(c)));
  const int sorted = table->horizontalHeader()->sortIndicatorSection();
  // Section −1 (unsorted) stores no sort column, so a restore leaves the day's own order.
  if (sorted >= 0 && sorted < static_cast<int>(columns.size())) {
    view.sort_column = std::string(columns[static_cast<size_t>(sorted)].key);
    view.sort_descending = table->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
  }
  const TableFilter& f = proxy_->table_filter();
  view.filter_mode = std::string(filter_mode_info(f.mode).label);
  view.gd_band = f.band;
  view.threshold = f.threshold;
  view.league = f.league;
  view.pick_count = current_pick_count();
  view.ticket_view = std::string(ticket_key_of(s(ticket_kind_box->currentText())));
  // Stores the model the box shows now, not the one of the last analysis.
  view.lambda_model = lambda_model_name(lambda_model());
  write_remembered_view(remembered_, view);
}

void LambdaApp::restore_view(const ojson& saved) {
  const RememberedView view = read_remembered_view(saved);
  for (const auto& [key, width] : view.column_widths)
    if (std::optional<int> c = match_column_index(key)) table->setColumnWidth(*c, width);
  TableFilter f;
  // An unknown mode name keeps the default mode.
  if (view.filter_mode)
    if (std::optional<FilterMode> m = parse_filter_mode(*view.filter_mode)) f.mode = *m;
  f.band = view.gd_band.value_or(f.band);
  f.threshold = view.threshold.value_or(f.threshold);
  f.league = view.league;
  filter_box->setCurrentText(q(std::string(filter_mode_info(f.mode).label)));
  gd_band_edit->setText(q(format_general(f.band)));
  hc_abs_edit->setText(q(format_general(f.threshold)));
  // The remembered league is added to the box so it can be selected before any rows exist;
  // refresh_leagues keeps it listed later.
  if (!f.league.empty()) {
    league_box->addItem(q(f.league), q(f.league));
    league_box->setCurrentIndex(league_box->count() - 1);
  }
  proxy_->set_table_filter(f);
  if (view.pick_count) pick_n_box->setCurrentText(QString::number(*view.pick_count));
  if (!view.ticket_view.empty()) ticket_kind_box->setCurrentText(q(std::string(ticket_label_of(view.ticket_view))));
  if (std::optional<LambdaModel> m = parse_lambda_model(view.lambda_model)) {
    model_box->setCurrentIndex(model_box->findData(q(lambda_model_name(*m))));
    // A remembered model counts as chosen in the window, so set_lambda_model no longer overrides
    // it.
    lambda_model_chosen_ = true;
  }
  if (std::optional<int> c = match_column_index(view.sort_column))
    table->sortByColumn(*c, view.sort_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  // remembered_ is rewritten from the controls, so values that did not apply are not saved back as
  // they were read.
  remember_view();
}

void LambdaApp::closeEvent(QCloseEvent* event) {
  save_ui_layout();
  event->accept();
}

bool LambdaApp::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+C in the table copies whole lines, not the one cell the view would copy.
  if (watched == table && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    copy_selected_lines();
    return true;
  }
  // Any left-button release on a watched object (the table or a sash handle) saves the layout 50
  // ms later, once the final sizes are in place.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    QTimer::singleShot(50, this, [this] { save_ui_layout(); });
  return QMainWindow::eventFilter(watched, event);
}

LambdaModel LambdaApp::lambda_model() const {
  // Data that names no model falls back to recipe.
  return parse_lambda_model(s(model_box->currentData().toString())).value_or(LambdaModel::recipe);
}

void LambdaApp::set_lambda_model(LambdaModel model) {
  // The setting is only the default: a choice made in the window and remembered wins.
  if (lambda_model_chosen_) return;
  model_box->setCurrentIndex(model_box->findData(q(lambda_model_name(model))));
  remember_view();
}

// ---- table ---------------------------------------------------------------

std::vector<int> LambdaApp::selected_rows() const {
  // Walks the rows in view order and returns day indexes (into rows()), not view rows.
  std::vector<int> out;
  for (int r = 0; r < proxy_->rowCount(); ++r) {
    const QModelIndex i = proxy_->index(r, 0);
    if (table->selectionModel()->isRowSelected(r, {})) out.push_back(i.data(MatchTableModel::ROW_INDEX_ROLE).toInt());
  }
  return out;
}

const MatchRow* LambdaApp::current_row() const {
  const QModelIndex current = table->currentIndex();
  if (!current.isValid()) return nullptr;
  const int i = current.data(MatchTableModel::ROW_INDEX_ROLE).toInt();
  // A stale or unexpected index gives no row instead of reading past rows().
  if (i < 0 || i >= static_cast<int>(rows().size())) return nullptr;
  return &rows()[static_cast<size_t>(i)];
}

void LambdaApp::select_rows(const std::vector<int>& day_indexes) {
  QItemSelection chosen;
  QModelIndex first;
  for (int r = 0; r < proxy_->rowCount(); ++r) {
    const QModelIndex i = proxy_->index(r, 0);
    // Rows are matched by day index, so the selection follows the matches whatever the sort or
    // filter.
    if (std::find(day_indexes.begin(), day_indexes.end(), i.data(MatchTableModel::ROW_INDEX_ROLE).toInt()) ==
        day_indexes.end())
      continue;
    chosen.select(i, proxy_->index(r, proxy_->columnCount() - 1));
    if (!first.isValid()) first = i;
  }
  table->selectionModel()->clearSelection();
  // NoUpdate moves the current line without touching the selection; the chosen rows are selected
  // just after.
  if (first.isValid()) table->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  table->selectionModel()->select(chosen, QItemSelectionModel::Select);
  update_detail();
}

// The day's rows into the table. With keep_view the selection and the current
// line stay on the same matches (a rescoring keeps the rows' order).
void LambdaApp::set_rows(std::vector<MatchRow> rows, bool keep_view) {
  std::vector<int> selected;
  int current = -1;
  if (keep_view) {
    selected = selected_rows();
    if (table->currentIndex().isValid()) current = table->currentIndex().data(MatchTableModel::ROW_INDEX_ROLE).toInt();
  }
  model_->set_rows(std::move(rows));
  refresh_leagues();
  if (keep_view && (current >= 0 || !selected.empty())) {
    if (current >= 0) {
      std::erase(selected, current);
      selected.insert(selected.begin(), current);
    }
    select_rows(selected);
  } else if (proxy_->rowCount() > 0) {
    // Without a kept view, the first shown line is selected.
    select_rows({proxy_->index(0, 0).data(MatchTableModel::ROW_INDEX_ROLE).toInt()});
  }
  update_detail();
}

// The league choice lists the day's leagues; a remembered one stays listed.
void LambdaApp::refresh_leagues() {
  std::vector<std::string> leagues;
  for (const MatchRow& r : rows())
    if (!r.league.empty() && std::find(leagues.begin(), leagues.end(), r.league) == leagues.end())
      leagues.push_back(r.league);
  std::sort(leagues.begin(), leagues.end());
  const std::string chosen = proxy_->table_filter().league;
  // The chosen league is kept in the list even when no row today has it, so the filter does not
  // switch silently to all leagues.
  if (!chosen.empty() && std::find(leagues.begin(), leagues.end(), chosen) == leagues.end()) leagues.push_back(chosen);
  // Signals are blocked so rebuilding the list does not fire activated and run apply_filter
  // part-way.
  const QSignalBlocker quiet(league_box);
  league_box->clear();
  league_box->addItem(QStringLiteral("全部联赛"), QString());
  for (const std::string& l : leagues) league_box->addItem(q(l), q(l));
  // findData returns −1 when the league is not found, and max(…, 0) falls back to 全部联赛.
  league_box->setCurrentIndex(chosen.empty() ? 0 : std::max(league_box->findData(q(chosen)), 0));

  // Kick-off days of the day's lines (a list often runs past midnight into the next days).
  std::vector<std::string> days;
  for (const MatchRow& r : rows())
    if (!r.date.empty() && std::find(days.begin(), days.end(), r.date) == days.end()) days.push_back(r.date);
  std::sort(days.begin(), days.end());
  const std::string chosen_day = proxy_->table_filter().kickoff_day;
  const QSignalBlocker quiet_days(kickoff_box);
  kickoff_box->clear();
  kickoff_box->addItem(QStringLiteral("全部开赛日"), QString());
  // A YYYY-MM-DD day is shown as MM-DD followed by 开赛, while the item's data keeps the full day
  // for the filter.
  for (const std::string& d : days) kickoff_box->addItem(q(d.size() > 5 ? d.substr(5) + " 开赛" : d), q(d));
  const int at = chosen_day.empty() ? 0 : kickoff_box->findData(q(chosen_day));
  kickoff_box->setCurrentIndex(std::max(at, 0));
}

// The detail and the heat map follow the current line; a filtered-out or
// missing line leaves them empty.
void LambdaApp::update_detail() {
  // With no current line but rows shown, the first shown line becomes current without being
  // selected, so the detail has something to show.
  if (!table->currentIndex().isValid() && proxy_->rowCount() > 0) {
    const QModelIndex first = proxy_->index(0, 0);
    table->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  }
  const MatchRow* row = current_row();
  if (!row) {
    detail->clear();
    heatmap->set_summary(std::nullopt);
    return;
  }
  const QString text = q(shown_report(*row));
  // The text is replaced only when it differs, so a detail that did not change keeps its scroll
  // position.
  if (detail->toPlainText() != text) detail->setPlainText(text);
  heatmap->set_summary(row->summary);
}

namespace {

// A filter number: the text as a number within [0, most], else nullopt.
std::optional<double> filter_number(const QString& text, double most) {
  std::optional<double> v = parse_number(trim(text.toStdString()));
  // The negated range test also rejects NaN. Text that is not a number, or lies outside 0 to
  // `most`, gives nullopt.
  if (!v || !(*v >= 0.0 && *v <= most)) return std::nullopt;
  return v;
}

void mark_invalid(QLineEdit* edit, bool invalid) {
  edit->setStyleSheet(invalid ? QStringLiteral("QLineEdit { border: 2px solid #d32f2f; background: #ffebee; }")
                              : QString());
}

}  // namespace

// When either number is invalid the filter is left unchanged, the bad field is marked and focused,
// and false is returned.
bool LambdaApp::apply_filter() {
  const std::optional<double> band = filter_number(gd_band_edit->text(), BAND_MAX);
  const std::optional<double> threshold = filter_number(hc_abs_edit->text(), THRESHOLD_MAX);
  mark_invalid(gd_band_edit, !band);
  mark_invalid(hc_abs_edit, !threshold);
  if (!band || !threshold) {
    // When both numbers are bad, the band field gets the focus.
    QLineEdit* bad = band ? hc_abs_edit : gd_band_edit;
    bad->setFocus();
    bad->selectAll();
    set_status(!band ? "近乎带宽须是 0 到 5 之间的数（如 0.35），筛选未改动"
                     : "深让盘口须是 0 到 10 之间的数（如 2），筛选未改动");
    return false;
  }
  TableFilter f;
  // A label that names no mode filters nothing (FilterMode::all).
  f.mode = parse_filter_mode(s(filter_box->currentText())).value_or(FilterMode::all);
  f.band = *band;
  f.threshold = *threshold;
  f.search = trim(s(search_edit->text()));
  f.league = s(league_box->currentData().toString());
  f.kickoff_day = s(kickoff_box->currentData().toString());
  proxy_->set_table_filter(f);
  update_detail();
  remember_view();
  // With no rows loaded, the new filter is kept but no count line is shown.
  if (rows().empty()) return true;
  std::string status = filter_status(current_filter_args(), proxy_->rowCount(), static_cast<int>(rows().size()));
  if (!f.league.empty()) status += "，联赛「" + f.league + "」";
  if (!f.kickoff_day.empty()) status += "，开赛日「" + f.kickoff_day + "」";
  if (!f.search.empty()) status += "，搜索「" + f.search + "」";
  set_status(status);
  return true;
}

FilterArgs LambdaApp::current_filter_args() const {
  const TableFilter& f = proxy_->table_filter();
  FilterArgs a;
  a.mode = f.mode;
  a.band = f.band;
  a.threshold = f.threshold;
  return a;
}

int LambdaApp::current_pick_count() const { return pick_count(s(pick_n_box->currentText())); }

void LambdaApp::select_visible() {
  table->selectAll();
  update_detail();
}

std::vector<MatchRow> LambdaApp::selected_or_visible_rows() const {
  std::vector<int> chosen = selected_rows();
  // With no selection, every shown row is used.
  if (chosen.empty()) chosen = shown_rows();
  std::vector<MatchRow> out;
  for (int i : chosen)
    if (i >= 0 && i < static_cast<int>(rows().size())) out.push_back(rows()[static_cast<size_t>(i)]);
  return out;
}

void LambdaApp::sort_by(const std::string& column_key) {
  const std::optional<int> c = match_column_index(column_key);
  if (!c) return;
  QHeaderView* header = table->horizontalHeader();
  // Clicking the column that is already sorted ascending flips it to descending; anything else
  // sorts ascending.
  const bool again = header->sortIndicatorSection() == *c;
  const Qt::SortOrder order =
      again && header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  table->sortByColumn(*c, order);
}

void LambdaApp::copy_selected_lines() {
  const std::vector<int> chosen = selected_rows();
  if (chosen.empty()) {
    set_status("没有选中的场次可复制");
    return;
  }
  // Tab-separated lines with a header row, in the day order of the selected matches.
  QGuiApplication::clipboard()->setText(q(model_->rows_tsv(chosen)));
  set_status("已复制 " + std::to_string(chosen.size()) + " 行（制表符分隔，含表头）");
}

// ---- analysis runs and archives -----------------------------------------

void LambdaApp::start() {
  if (refuse_while_busy()) return;
  // A new run replaces the day's rows and tickets: ask before that happens.
  const StoredArchive stored = read_archive(today_iso());
  if (stored.ok() && !stored.payload.rows.empty() &&
      !ask("分析今日在售", "今日已有存档（" + std::to_string(stored.payload.rows.size()) +
                               " 场）。重新分析会用新的场次与出号替换它（赛果对照会保留）。是否继续？"))
    return;
  run_analysis();
}

void LambdaApp::run_analysis() {
  begin_job(Job::analysis, "分析中，61 场左右可能要几分钟…");
  const LambdaModel model = lambda_model();
  ++live_workers;
  // The channel and stop flag are copied as shared_ptrs, and the job id is fixed when the thread
  // starts.
  std::thread([channel = channel_, stop = stop_flag_, id = job_id_, model, this] {
    const WorkerDone counted;
    LogFn log = [&channel, &stop, this](const std::string& line) {
      // Once stop is set, the next logged line throws JobStopped, which ends the analysis inside
      // its own call stack.
      if (stop->load()) throw JobStopped{};
      channel->post([this, line] { show_progress_line(line); });
    };
    try {
      std::vector<MatchRow> rows = analyze_jingcai_matches({model, log, nullptr});
      // The rows are moved into the posted call; `mutable` lets them be moved once more into
      // analysis_done.
      channel->post(
          [this, id, rows = std::move(rows)]() mutable { analysis_done(id, std::move(rows), std::nullopt, false); });
    } catch (const JobStopped&) {
      channel->post([this, id] { analysis_done(id, {}, std::nullopt, true); });
    } catch (const std::exception& e) {
      channel->post([this, id, msg = std::string(e.what())] { analysis_done(id, {}, msg, false); });
    } catch (...) {
      channel->post([this, id] { analysis_done(id, {}, std::string("未知错误"), false); });
    }
  }).detach();
}

void LambdaApp::analysis_done(std::uint64_t job_id, std::vector<MatchRow> rows, std::optional<std::string> error,
                              bool stopped) {
  // A stopped run was already put away by the stop itself.
  if (job_id != job_id_ || stopped) return;
  end_job();
  if (error) {
    set_status("失败");
    // A failed analysis also drops the pending backfill check.
    offer_check_pending_ = false;
    complain("错误", *error);
    return;
  }
  // An analysis is always of today's sale, so the window switches to today's archive whatever day
  // was open.
  archive_day_ = today_iso();
  archive_combo->setEditText(q(archive_day_));
  refresh_title();
  set_rows(std::move(rows), false);
  generate_all_tickets();
  std::optional<std::string> saved = persist();
  std::string status = lambda_source_counts(this->rows()) + "，已生成全部出号并保存 " +
                       (saved ? fs::path(*saved).filename().string() : "");
  // A damaged archive set aside by autoload or persist is reported once, in front of the status,
  // then forgotten.
  if (!kept_damaged_.empty()) status = "存档已损坏，已另存为 " + kept_damaged_ + "；" + status;
  kept_damaged_.clear();
  set_status(status);
  check_backfill_offer();
}

void LambdaApp::refresh_archive_choices() {
  std::vector<std::string> days;
  try {
    days = list_archives();
  } catch (const std::exception& e) {
    // A list that cannot be read is logged only; the current day is still offered in the box.
    get_logger("gui")->warn("存档列表读取失败: {}", e.what());
  }
  if (days.empty()) days.push_back(archive_day_);
  // The typed text is put back after the list is rebuilt, so a half-typed day is not lost.
  const QString typed = archive_combo->currentText();
  const QSignalBlocker quiet(archive_combo);
  archive_combo->clear();
  for (const auto& d : days) archive_combo->addItem(q(d));
  archive_combo->setEditText(typed);
}

// A damaged archive is moved aside (never written over) and said in the
// window; returns where it went, or "" when it could not be moved.
std::string LambdaApp::keep_damaged_archive(const std::string& day) {
  const StoredArchive stored = read_archive(day);
  if (!stored.damaged()) return "";
  try {
    return keep_bad_file(stored.path, "存档", stored.problem, "可从另存的文件找回其中内容", "gui").string();
  } catch (const std::exception& e) {
    complain("错误", stored.damage_text() + "，且无法另存：" + e.what());
    return "";
  }
}

void LambdaApp::autoload() {
  // Set here and cleared by check_backfill_offer, so the backfill question comes at most once per
  // autoload, after this archive or the analysis started below.
  offer_check_pending_ = true;
  refresh_archive_choices();
  StoredArchive stored;
  // A read that throws is treated as no archive, and the day is analysed afresh.
  try {
    stored = read_archive(archive_day_);
  } catch (const std::exception&) {
  }
  if (stored.ok() && !stored.payload.rows.empty()) {
    const std::string day = archive_day_;
    const size_t count = stored.payload.rows.size();
    apply_payload(stored.payload, true);
    set_status("已加载今日存档 " + day + "（" + std::to_string(count) + " 场）。赛果出后点「对照赛果」。");
    check_backfill_offer();
    return;
  }
  // A damaged archive that could not be moved aside falls through to the same fresh analysis as a
  // missing one.
  if (stored.damaged()) {
    kept_damaged_ = keep_damaged_archive(archive_day_);
    if (!kept_damaged_.empty()) {
      set_status("存档已损坏，已另存为 " + kept_damaged_ + "；开始重新分析…");
      refresh_archive_choices();
      run_analysis();
      return;
    }
  }
  set_status("今日无存档，开始自动分析并生成全部出号…");
  run_analysis();
}

void LambdaApp::open_archive() {
  if (refuse_while_busy()) return;
  const std::string day = trim(s(archive_combo->currentText()));
  StoredArchive stored;
  // Text that is not a valid day is never read; the box then says there is no archive for it.
  if (is_valid_day(day)) {
    try {
      stored = read_archive(day);
    } catch (const std::exception&) {
    }
  }
  if (stored.damaged()) {
    const std::string kept = keep_damaged_archive(day);
    if (!kept.empty()) {
      set_status("存档已损坏，已另存为 " + kept);
      complain("存档已损坏", "存档已损坏，已另存为 " + kept + "\n\n（" + stored.problem + "）");
      refresh_archive_choices();
    }
    // A damaged archive is never loaded, whether or not it could be moved aside.
    return;
  }
  if (!stored.ok() || stored.payload.rows.empty()) {
    inform("提示", "没有 " + day + " 的存档");
    return;
  }
  archive_day_ = day;
  const size_t count = stored.payload.rows.size();
  apply_payload(stored.payload, true);
  set_status("已打开存档 " + day + "，共 " + std::to_string(count) + " 场");
}

void LambdaApp::apply_payload(const ArchivePayload& payload, bool from_disk) {
  // Tickets that are not an object are replaced by an empty object, so later key lookups work.
  tickets_ = payload.tickets.is_object() ? payload.tickets : ojson::object();
  if (!payload.day.empty()) archive_day_ = payload.day;
  archive_combo->setEditText(q(archive_day_));
  refresh_title();
  // Only an archive read from disk puts its stored comparison text into the compare ticket.
  if (from_disk && payload.comparison && !payload.comparison->text.empty())
    tickets_[std::string(COMPARE_KEY)] = payload.comparison->text;
  set_rows(payload.rows, false);
  // An archive without a score_hot ticket has all its tickets rebuilt and saved at once.
  if (json_str(tickets_, "score_hot").empty()) {
    generate_all_tickets();
    persist();
  } else {
    show_ticket_kind();
  }
}

std::optional<std::string> LambdaApp::persist() {
  // No rows means nothing to save and no path.
  if (rows().empty()) return std::nullopt;
  ArchivePayload payload;
  payload.rows = rows();
  payload.tickets = tickets_;
  payload.tool = TOOL_NAME;
  payload.author = AUTHOR;
  try {
    // A damaged file met here is kept aside first and said (save_archive would
    // keep it too, but without telling the window where).
    if (std::string kept = keep_damaged_archive(archive_day_); !kept.empty()) kept_damaged_ = kept;
    fs::path path = save_archive(payload, archive_day_);
    refresh_archive_choices();
    return path.string();
  } catch (const std::exception& e) {
    get_logger("gui")->error("存档保存失败: {}", e.what());
    complain("错误", std::string("存档保存失败：") + e.what());
    return std::nullopt;
  }
}

// ---- tickets -------------------------------------------------------------

void LambdaApp::generate_all_tickets() {
  // Fresh tickets are merged key by key into tickets_, so keys the generator does not produce
  // (such as the compare text) keep their text.
  ojson fresh = corvane::generate_all_tickets(rows(), current_pick_count(), current_filter_args());
  for (auto& [key, text] : fresh.items()) tickets_[key] = text;
  show_ticket_kind();
}

void LambdaApp::make_ticket(TicketKind ticket_kind) {
  if (refuse_while_busy()) return;
  // Tickets are built from the selected rows, or the shown ones when none is selected, narrowed by
  // rows_for_ticket for this kind and filter.
  const std::vector<MatchRow> use = rows_for_ticket(ticket_kind, selected_or_visible_rows(), current_filter_args());
  const TicketKindInfo& info = ticket_kind_info(ticket_kind);
  const std::string kind(info.label);
  if (use.empty()) {
    // Nothing to build from: the stored ticket stays as it is.
    const std::string why =
        rows().empty() ? "请先分析或打开存档" : "当前选中或显示的场次里没有可用于「" + kind + "」的场次，出号未改动";
    set_status(why);
    inform("提示", why);
    return;
  }
  tickets_[std::string(info.key)] = build_ticket_text(use, ticket_kind, current_pick_count()) + ticket_footer();
  ticket_kind_box->setCurrentText(q(kind));
  show_ticket_kind();
  remember_view();
  // Each built ticket is saved to the archive right away.
  persist();
}

void LambdaApp::show_ticket_kind() {
  const std::string key(ticket_key_of(s(ticket_kind_box->currentText())));
  const std::string text = json_str(tickets_, key.c_str());
  ticket->setPlainText(q(text.empty() ? TICKET_PLACEHOLDER : text));
}

void LambdaApp::copy_ticket() {
  std::string text = trim(s(ticket->toPlainText()));
  if (text.empty()) {
    inform("提示", "请先点一种出号方案");
    return;
  }
  // The risk text is appended only when the ticket does not already contain it.
  if (text.find("【风险与责任】") == std::string::npos) text += std::string("\n\n") + RISK_BRIEF;
  QGuiApplication::clipboard()->setText(q(text));
  set_status("已复制出号结果（含风险与责任）");
}

void LambdaApp::copy_one() {
  const MatchRow* row = current_row();
  // A current line alone is not enough: at least one row must also be selected.
  if (!row || selected_rows().empty()) {
    inform("提示", "请先点一场");
    return;
  }
  std::string text = trim_right(shown_report(*row));
  if (text.find("【风险与责任】") == std::string::npos) text += std::string("\n\n") + RISK_BRIEF;
  QGuiApplication::clipboard()->setText(q(text));
  set_status("已复制本场明细（含风险与责任）");
}

void LambdaApp::export_all() {
  if (refuse_while_busy()) return;
  if (rows().empty()) {
    inform("提示", "请先分析");
    return;
  }
  const std::string proposed = export_file_name(archive_day_, now_stamp());
  std::string chosen = choose_save_file(export_dir().string(), proposed);
  if (chosen.empty()) return;
  // A name without an extension gets .txt.
  if (fs::path(chosen).extension().empty()) chosen += ".txt";
  // An archive's own files are never replaced by an export.
  if (is_archive_file_name(fs::path(chosen).filename().string())) {
    complain("不能导出", "「" + fs::path(chosen).filename().string() +
                             "」是存档文件的名字，导出不会覆盖存档。请换一个文件名（如 " + proposed + "）。");
    return;
  }
  try {
    // The path save_reports returns is shown, which may differ from the name typed.
    fs::path written = save_reports(rows(), fs::path(chosen));
    inform("已保存", written.string());
  } catch (const std::exception& e) {
    complain("错误", std::string("导出失败：") + e.what());
  }
}

// ---- results -------------------------------------------------------------

void LambdaApp::update_recent_results() {
  if (refuse_while_busy()) return;
  if (!ask("更新最近赛果",
           "从竞彩官网拉取最近 14 天完赛场次，写入本地历史库 data/jcw_history.db。\n\n"
           "未完赛场没有比分，不会入库。更新后再点「对照赛果」。是否继续？"))
    return;
  begin_job(Job::update, "正在从官网更新最近赛果…");
  ++live_workers;
  std::thread([channel = channel_, stop = stop_flag_, this] {
    const WorkerDone counted;
    std::vector<std::string> logs;
    // Every line is kept for the closing dialog and also posted to the status line.
    LogFn log = [&](const std::string& line) {
      logs.push_back(line);
      channel->post([this, line] { show_progress_line(line); });
    };
    UpdateOptions options;
    options.days = RESULTS_DAYS;
    options.log = log;
    // update_results calls this to check the shared flag, so a stop ends the update between weeks.
    options.stop = [stop] { return stop->load(); };
    try {
      UpdateResult result = update_results(options);
      // The graph grows on the worker before the end is posted. Its count is only logged here, not
      // passed to update_done.
      grow_graph(result, log);
      channel->post([this, result, logs] { update_done(result, logs, std::nullopt); });
    } catch (const std::exception& e) {
      channel->post([this, logs, msg = network_failure_text(e)] { update_done(std::nullopt, logs, msg); });
    } catch (...) {
      channel->post([this, logs] { update_done(std::nullopt, logs, std::string("未知错误")); });
    }
  }).detach();
}

void LambdaApp::update_done(std::optional<UpdateResult> result, std::vector<std::string> logs,
                            std::optional<std::string> error) {
  end_job();
  if (error || !result) {
    set_status("更新赛果失败：" + error.value_or("未知错误"));
    complain("更新失败", error.value_or("未知错误"));
    return;
  }
  const std::string stored = "写入 " + std::to_string(result->upserted) + " 场完赛，库内共 " +
                             std::to_string(result->sqlite.count) + " 场（" + result->sqlite.date_min + " ~ " +
                             result->sqlite.date_max + "）";
  if (result->stopped) {
    set_status("已停止更新：" + stored + "。已写入的部分保留，下次更新接着拉取");
    return;
  }
  set_status("赛果已更新：" + stored);
  std::string shown;
  const size_t from = logs.size() > 12 ? logs.size() - 12 : 0;
  for (size_t i = from; i < logs.size(); ++i) shown += (i > from ? "\n" : "") + logs[i];
  inform("更新完成", shown.empty() ? "已更新。" : shown);
  // With a day loaded, the comparison runs straight after a successful update.
  if (!rows().empty()) compare_results();
}

void LambdaApp::compare_results() {
  if (refuse_while_busy()) return;
  if (rows().empty()) {
    inform("提示", "请先分析或打开存档");
    return;
  }
  begin_job(Job::compare, "正在对照赛果、修正 λ 并重算…");
  ++live_workers;
  // Copies of the rows, tickets, day, footer, filter and pick count are taken at click time. The
  // worker changes only its copies, and the window's state is replaced in compare_done.
  std::thread([channel = channel_, rows = this->rows(), tickets = tickets_, day = archive_day_,
               footer = ticket_footer(), args = current_filter_args(), n = current_pick_count(), this]() mutable {
    const WorkerDone counted;
    try {
      // The rebuilt tickets use the filter and pick count captured at the click, not whatever the
      // window shows by then.
      CompareOutcome outcome = compare_day(rows, tickets, day, footer, [&](const std::vector<MatchRow>& r) {
        return corvane::generate_all_tickets(r, n, args);
      });
      channel->post([this, outcome = std::move(outcome), rows = std::move(rows), tickets = std::move(tickets)] {
        compare_done(outcome, rows, tickets, std::nullopt);
      });
    } catch (const std::exception& e) {
      channel->post([this, msg = std::string(e.what())] { compare_done(std::nullopt, {}, {}, msg); });
    } catch (...) {
      channel->post([this] { compare_done(std::nullopt, {}, {}, std::string("未知错误")); });
    }
  }).detach();
}

void LambdaApp::compare_done(std::optional<CompareOutcome> outcome, std::vector<MatchRow> rows, ojson tickets,
                             std::optional<std::string> error) {
  end_job();
  if (error || !outcome) {
    set_status("对照失败");
    complain("错误", "对照失败：" + error.value_or("未知错误"));
    return;
  }
  tickets_ = std::move(tickets);
  // Rows are replaced only after a rescoring, with the view kept, so the selection stays on the
  // same matches.
  if (outcome->rescored) set_rows(std::move(rows), true);
  // The ticket view switches to the comparison so the result is seen at once.
  ticket_kind_box->setCurrentText(QStringLiteral("赛果对照"));
  show_ticket_kind();
  set_status(outcome->status);
}

// ---- filling the graph ---------------------------------------------------

void LambdaApp::check_backfill_offer() {
  // Runs at most once per autoload, because the pending flag is cleared on entry.
  if (!offer_check_pending_) return;
  offer_check_pending_ = false;
  const std::string today = today_iso();
  // Offered only for today's archive, when its team coverage is thin and it was not yet offered
  // today.
  if (archive_day_ != today || !team_coverage(rows()).thin() || backfill_offered_on(today)) return;
  // Once a day, whatever the answer: the day is kept before the question is asked.
  mark_backfill_offered(today);
  // A zero timer opens the offer after the current handler returns.
  QTimer::singleShot(0, this, [this] { offer_backfill(); });
}

QDialog* LambdaApp::offer_backfill() {
  // Only one offer dialog at a time; a second request returns the open one.
  if (backfill_offer_) return backfill_offer_;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("backfill_offer"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("补齐图库"));
  dialog->setModal(false);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(16, 14, 16, 12);
  auto* text = new QLabel(q(backfill_question(team_coverage(rows()))), dialog);
  text->setWordWrap(true);
  text->setMinimumWidth(460);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* yes = new QPushButton(QStringLiteral("拉取最近一年赛果"), dialog);
  yes->setObjectName(QStringLiteral("backfill_yes"));
  auto* later = new QPushButton(QStringLiteral("以后再说"), dialog);
  later->setObjectName(QStringLiteral("backfill_later"));
  buttons->addWidget(yes);
  buttons->addSpacing(8);
  buttons->addWidget(later);
  layout->addLayout(buttons);
  connect(yes, &QPushButton::clicked, this, [this, dialog] {
    dialog->close();
    start_backfill();
  });
  connect(later, &QPushButton::clicked, dialog, &QDialog::close);
  // The dialog deletes itself on close, and its destruction resets the pointer so a later offer
  // builds a new one.
  connect(dialog, &QObject::destroyed, this, [this] { backfill_offer_ = nullptr; });
  backfill_offer_ = dialog;
  dialog->show();
  return dialog;
}

void LambdaApp::start_backfill() {
  if (refuse_while_busy()) return;
  begin_job(Job::backfill, "正在从官网拉取最近 " + std::to_string(BACKFILL_DAYS) + " 天赛果…");
  // Backfill has its own stop flag, separate from stop_flag_; the cancel button sets it.
  backfill_stop_ = std::make_shared<std::atomic<bool>>(false);

  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("backfill_progress"));
  dialog->setWindowTitle(QStringLiteral("补齐图库"));
  dialog->setModal(false);
  // Closing the dialog is the cancel button; the job ends on its own.
  dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(16, 14, 16, 12);
  backfill_label_ = new QLabel(QStringLiteral("正在连接竞彩官网…"), dialog);
  backfill_label_->setWordWrap(true);
  backfill_label_->setMinimumWidth(460);
  backfill_bar_ = new QProgressBar(dialog);
  backfill_bar_->setRange(0, 0);
  backfill_cancel_ = new QPushButton(QStringLiteral("取消"), dialog);
  backfill_cancel_->setObjectName(QStringLiteral("backfill_cancel"));
  layout->addWidget(backfill_label_);
  layout->addWidget(backfill_bar_);
  layout->addWidget(backfill_cancel_, 0, Qt::AlignRight);
  // The flag is captured by value, so the button stops the job it was made for.
  connect(backfill_cancel_, &QPushButton::clicked, this, [this, stop = backfill_stop_] {
    stop->store(true);
    backfill_cancel_->setEnabled(false);
    backfill_label_->setText(QStringLiteral("正在停止…已拉取的部分会保留，下次可接着拉取。"));
  });
  backfill_dialog_ = dialog;
  dialog->show();

  ++live_workers;
  std::thread([channel = channel_, stop = backfill_stop_, this] {
    const WorkerDone counted;
    // Log lines go straight to the status line; progress comes separately through
    // options.progress.
    LogFn log = [&](const std::string& line) { channel->post([this, line] { set_status(line); }); };
    UpdateOptions options;
    options.days = BACKFILL_DAYS;
    options.log = log;
    options.progress = [&](const UpdateProgress& p) { channel->post([this, p] { backfill_progress(p); }); };
    options.stop = [stop] { return stop->load(); };
    try {
      UpdateResult result = update_results(options);
      // Matches added to the graph are counted, and the count decides whether the day is analysed
      // again.
      const int added = grow_graph(result, log);
      channel->post([this, result, added] { backfill_done(result, added, std::nullopt); });
    } catch (const std::exception& e) {
      channel->post([this, msg = network_failure_text(e)] { backfill_done(std::nullopt, 0, msg); });
    } catch (...) {
      channel->post([this] { backfill_done(std::nullopt, 0, std::string("未知错误")); });
    }
  }).detach();
}

void LambdaApp::backfill_progress(const UpdateProgress& p) {
  // Progress that arrives after a cancel is ignored, so the label keeps its stopping text.
  if (!backfill_bar_ || (backfill_stop_ && backfill_stop_->load())) return;
  // A total of zero chunks shows as a full bar of 1, not as a busy indicator.
  backfill_bar_->setRange(0, std::max(p.chunks, 1));
  backfill_bar_->setValue(p.chunks > 0 ? p.chunks_done : 1);
  std::string text = "已拉取 " + std::to_string(p.chunks_done) + "/" + std::to_string(p.chunks) + " 段，入库 " +
                     std::to_string(p.stored) + " 场完赛";
  if (!p.last.empty()) text += "（到 " + p.last + "）";
  backfill_label_->setText(q(text));
}

void LambdaApp::backfill_done(std::optional<UpdateResult> result, int added, std::optional<std::string> error) {
  end_job();
  // deleteLater removes the dialog, and the pointers are reset so that stop_job and
  // backfill_progress no longer reach its controls.
  if (backfill_dialog_) backfill_dialog_->deleteLater();
  backfill_dialog_ = nullptr;
  backfill_label_ = nullptr;
  backfill_bar_ = nullptr;
  backfill_cancel_ = nullptr;
  if (error || !result) {
    set_status("补齐图库失败（已拉取的部分已保留）");
    complain("更新失败", error.value_or(""));
    return;
  }
  const std::string stored = "写入 " + std::to_string(result->upserted) + " 场完赛，库内共 " +
                             std::to_string(result->sqlite.count) + " 场，图库新增 " + std::to_string(added) + " 场";
  // A cancelled backfill keeps what it fetched; the status gives the command line that resumes it.
  if (result->stopped) {
    set_status("已取消补齐：" + stored + "。已拉取的部分已保留，运行 corvane --update-results --days " +
               std::to_string(BACKFILL_DAYS) + " 可接着拉取");
    return;
  }
  set_status("补齐完成：" + stored);
  // The day on screen was read without these matches: read it again.
  if (added > 0) run_analysis();
}

// ---- texts and pictures --------------------------------------------------

void LambdaApp::show_text_dialog(const std::string& title, const std::string& body, int w, int h) {
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(q(title));
  dialog->setModal(false);
  dialog->resize(w, h);
  dialog->setMinimumSize(560, 420);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(12, 10, 12, 10);
  auto* text = new QPlainTextEdit(dialog);
  text->setObjectName(QStringLiteral("dialog_text"));
  text->setFont(ui_font(13));
  text->setWordWrapMode(QTextOption::WordWrap);
  text->setPlainText(q(body));
  // The view opens at the top of the text rather than at its end.
  text->moveCursor(QTextCursor::Start);
  text->setReadOnly(true);
  layout->addWidget(text, 1);
  auto* close = button("关闭", dialog);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  dialog->show();
}

void LambdaApp::show_help() { show_text_dialog(std::string(TOOL_NAME) + " — 使用说明", help_text(), 840, 820); }

void LambdaApp::show_about() { show_text_dialog(std::string(TOOL_NAME) + " — 作者与版权", about_text(), 640, 520); }

QDialog* LambdaApp::show_accuracy_chart() {
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(q(std::string(TOOL_NAME) + " — 命中走势"));
  dialog->resize(820, 520);
  dialog->setMinimumSize(560, 420);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(12, 10, 12, 10);
  auto* chart = new AccuracyChart(dialog);
  // read_json_file gives nullopt for a missing or unreadable ledger, and the chart then shows its
  // note.
  chart->set_ledger(read_json_file(accuracy_file()));
  layout->addWidget(chart, 1);
  auto* close = button("关闭", dialog);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  dialog->show();
  return dialog;
}

}  // namespace corvane
