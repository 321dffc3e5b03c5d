#include "app/gui/lambda_app.h"

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app_info.h"
#include "app/backfill_offer.h"
#include "app/cli_run.h"
#include "app/compare_action.h"
#include "app/gui/accuracy_chart.h"
#include "app/gui/job_channel.h"
#include "app/gui/score_heatmap.h"
#include "app/gui/ui_fonts.h"
#include "app/help_texts.h"
#include "app/match_table_text.h"
#include "app/results_graph_import.h"
#include "app/ticket_choice.h"
#include "app/window_layout.h"
#include "base/local_time.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "lambda/daily_run.h"
#include "lambda/match_filters.h"
#include "lambda/tickets.h"
#include "review/archive_store.h"
#include "review/result_comparison.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr double _DEFAULT_H_RATIO = 0.72;
constexpr double _DEFAULT_V_RATIO = 0.58;
constexpr const char* TICKET_PLACEHOLDER = "尚无该方案。请先分析，或点对应出号按钮。";
constexpr const char* HINT =
    "用法：分析 → 筛选 → 出号。比分最多串4、总进球最多6、胜平负/让球最多8。场次多会按规则自动选场、拆成多张票，"
    "不会再算出上万亿注。";
constexpr const char* FOOTER_HELP = "点「使用说明」看完整用法、过关规则及风险与责任声明。输出非投注建议，损失自负。";
constexpr int RESULTS_DAYS = 14;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

fs::path ui_layout_file() { return export_dir() / "lambda_ui.json"; }

// Job threads still running; counted from before the thread starts.
std::atomic<int> live_workers{0};
struct WorkerDone {
  ~WorkerDone() { --live_workers; }
};

// Rows of the table are 22 px whatever the font says.
class RowHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(22);
    return size;
  }
};

// A splitter whose first sash can be set to a pixel position.
class Paned : public QSplitter {
 public:
  using QSplitter::QSplitter;
  void set_sash(int pos) { moveSplitter(pos, 1); }
};

QPushButton* button(const char* label, QWidget* parent) { return new QPushButton(QString::fromUtf8(label), parent); }

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// Width of n characters of the widget's font, as a text field measures it.
int chars_wide(const QWidget* w, int n) { return QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0')) * n; }

// The available area of every screen, for the layout file's geometry to fit in.
std::vector<ScreenArea> screen_areas() {
  std::vector<ScreenArea> out;
  for (const QScreen* screen : QGuiApplication::screens()) {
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
  return b == std::string::npos ? "" : t.substr(b);
}

// On a worker, after an update: the finished matches it wrote go into the
// graph. Returns how many were added; the line saying so (or why not) is logged.
int grow_graph(const UpdateResult& result, const LogFn& log) {
  if (result.upserted == 0) return 0;
  try {
    const ResultsGraphImport done = import_results_into_graph("", [&](const std::string& line) { log(line); });
    log(results_import_line(done));
    return done.added;
  } catch (const std::exception& e) {
    log(std::string("导入图库失败：") + e.what());
    return 0;
  }
}

}  // namespace

LambdaApp::LambdaApp(QWidget* parent) : QMainWindow(parent), channel_(std::make_shared<JobChannel>(this)) {
  setWindowTitle(q(std::string(TOOL_NAME) + "  —  " + AUTHOR));
  resize(FIRST_START_GEOMETRY.width, FIRST_START_GEOMETRY.height);
  setMinimumSize(1080, 720);
  archive_day_ = today_iso();
  choose_save_file = [this](const std::string& dir, const std::string& name) {
    return s(QFileDialog::getSaveFileName(this, QStringLiteral("导出全部文本"), q((fs::path(dir) / name).string()),
                                          QStringLiteral("文本 (*.txt)")));
  };
  _build();
  QTimer::singleShot(80, this, [this] { _restore_layout(); });
  QTimer::singleShot(250, this, [this] { _autoload(); });
}

int LambdaApp::workers_alive() { return live_workers.load(); }

LambdaApp::~LambdaApp() {
  channel_->detach();
  for (QTreeWidgetItem* item : items_)
    if (!item->treeWidget()) delete item;
}

void LambdaApp::_build() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* page = new QVBoxLayout(central);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  // 1. Top bar.
  auto* top = new QHBoxLayout;
  top->setContentsMargins(10, 10, 10, 10);
  top->setSpacing(0);
  btn = button("分析今日在售", central);
  auto* b_export = button("导出全部文本", central);
  auto* b_copy_one = button("复制本场", central);
  auto* b_help = button("使用说明", central);
  auto* b_about = button("作者与版权", central);
  archive_combo = new QComboBox(central);
  archive_combo->setEditable(true);
  archive_combo->setInsertPolicy(QComboBox::NoInsert);
  archive_combo->setMinimumContentsLength(12);
  archive_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  archive_combo->addItem(q(archive_day_));
  archive_combo->setEditText(q(archive_day_));
  auto* b_open = button("打开存档", central);
  auto* b_update = button("更新最近赛果", central);
  auto* b_compare = button("对照赛果", central);
  status_label_ = label("正在读取今日存档…", central);
  status_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_label_->setMinimumWidth(120);
  progress = new QProgressBar(central);
  progress->setFixedWidth(140);
  progress->setTextVisible(false);
  auto* b_chart = button("命中走势", central);
  b_chart->setToolTip(QStringLiteral("按日查看方向命中率与落在合理比分内的比例"));

  top->addWidget(btn);
  top->addSpacing(8);
  top->addWidget(b_export);
  top->addSpacing(8);
  top->addWidget(b_copy_one);
  top->addSpacing(8);
  top->addWidget(b_help);
  top->addSpacing(8);
  top->addWidget(b_about);
  top->addSpacing(16);
  top->addWidget(label("存档", central));
  top->addSpacing(4);
  top->addWidget(archive_combo);
  top->addSpacing(4);
  top->addWidget(b_open);
  top->addSpacing(4);
  top->addWidget(b_update);
  top->addSpacing(4);
  top->addWidget(b_compare);
  top->addSpacing(12);
  top->addWidget(status_label_, 1);
  top->addSpacing(8);
  top->addWidget(progress);
  top->addSpacing(8);
  top->addWidget(b_chart);
  page->addLayout(top);
  top_buttons = {btn, b_export, b_copy_one, b_help, b_about, b_open, b_update, b_compare, b_chart};

  connect(btn, &QPushButton::clicked, this, [this] { start(); });
  connect(b_export, &QPushButton::clicked, this, [this] { export_all(); });
  connect(b_copy_one, &QPushButton::clicked, this, [this] { copy_one(); });
  connect(b_help, &QPushButton::clicked, this, [this] { show_help(); });
  connect(b_about, &QPushButton::clicked, this, [this] { show_about(); });
  connect(b_open, &QPushButton::clicked, this, [this] { open_archive(); });
  connect(b_update, &QPushButton::clicked, this, [this] { update_recent_results(); });
  connect(b_compare, &QPushButton::clicked, this, [this] { compare_results(); });
  connect(b_chart, &QPushButton::clicked, this, [this] { show_accuracy_chart(); });

  // 2. Hint line.
  auto* hint_row = new QHBoxLayout;
  hint_row->setContentsMargins(10, 0, 10, 0);
  auto* hint = label(HINT, central);
  hint->setWordWrap(true);
  hint_row->addWidget(hint);
  page->addLayout(hint_row);

  // 3. Filter row.
  auto* filter = new QHBoxLayout;
  filter->setContentsMargins(10, 4, 10, 4);
  filter->setSpacing(0);
  filter_box = new QComboBox(central);
  for (const auto& info : FILTER_MODES) filter_box->addItem(q(std::string(info.label)));
  filter_box->setMinimumContentsLength(12);
  filter_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  gd_band_edit = new QLineEdit(QStringLiteral("0.35"), central);
  gd_band_edit->setFixedWidth(chars_wide(gd_band_edit, 6) + 12);
  hc_abs_edit = new QLineEdit(QStringLiteral("2"), central);
  hc_abs_edit->setFixedWidth(chars_wide(hc_abs_edit, 5) + 12);
  auto* b_apply = button("应用筛选", central);
  auto* b_all = button("全选当前表", central);
  pick_n_box = new QComboBox(central);
  for (const char* n : {"2", "3", "4"}) pick_n_box->addItem(QString::fromUtf8(n));
  pick_n_box->setCurrentIndex(1);
  pick_n_box->setMinimumContentsLength(4);
  pick_n_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  filter->addWidget(label("筛选", central));
  filter->addSpacing(4);
  filter->addWidget(filter_box);
  filter->addSpacing(10);
  filter->addWidget(label("近乎带宽|净胜|≤", central));
  filter->addSpacing(2);
  filter->addWidget(gd_band_edit);
  filter->addSpacing(10);
  filter->addWidget(label("深让|盘口|≥", central));
  filter->addSpacing(2);
  filter->addWidget(hc_abs_edit);
  filter->addSpacing(8);
  filter->addWidget(b_apply);
  filter->addSpacing(8);
  filter->addWidget(b_all);
  filter->addSpacing(16);
  filter->addWidget(label("每场比分数", central));
  filter->addSpacing(2);
  filter->addWidget(pick_n_box);
  filter->addStretch(1);
  page->addLayout(filter);

  connect(filter_box, &QComboBox::activated, this, [this] { apply_filter(); });
  connect(b_apply, &QPushButton::clicked, this, [this] { apply_filter(); });
  connect(b_all, &QPushButton::clicked, this, [this] { select_visible(); });

  // 4. Ticket bar.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(10, 0, 10, 0);
  bar->setSpacing(4);
  bar->addWidget(label("出号", central));
  for (const auto& info : TICKET_KINDS) {
    auto* b = button(ticket_button_text(info.kind).c_str(), central);
    const TicketKind kind = info.kind;
    connect(b, &QPushButton::clicked, this, [this, kind] { make_ticket(kind); });
    bar->addWidget(b);
    ticket_buttons.push_back(b);
  }
  auto* b_copy = button("复制出号", central);
  connect(b_copy, &QPushButton::clicked, this, [this] { copy_ticket(); });
  bar->addSpacing(4);
  bar->addWidget(b_copy);
  ticket_buttons.push_back(b_copy);
  bar->addSpacing(12);
  bar->addWidget(label("查看", central));
  ticket_kind_box = new QComboBox(central);
  for (const auto& l : ticket_viewer_labels()) ticket_kind_box->addItem(q(l));
  ticket_kind_box->setCurrentText(q(std::string(ticket_kind_info(TicketKind::score_hot).label)));
  ticket_kind_box->setMinimumContentsLength(12);
  ticket_kind_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(ticket_kind_box, &QComboBox::activated, this, [this] { _show_ticket_kind(); });
  bar->addWidget(ticket_kind_box);
  bar->addStretch(1);
  page->addLayout(bar);

  // 5. Panes.
  auto* pane_area = new QWidget(central);
  auto* pane_layout = new QVBoxLayout(pane_area);
  pane_layout->setContentsMargins(10, 4, 10, 6);
  _split = new Paned(Qt::Vertical, pane_area);
  _mid = new Paned(Qt::Horizontal, _split);
  _split->setChildrenCollapsible(false);
  _mid->setChildrenCollapsible(false);

  tree = new QTreeWidget(_mid);
  tree->setRootIsDecorated(false);
  tree->setColumnCount(static_cast<int>(TABLE_COLS.size()));
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->setUniformRowHeights(true);
  tree->setAllColumnsShowFocus(true);
  tree->setFont(ui_font(9));
  tree->header()->setFont(ui_font(9, true));
  tree->header()->setSectionsClickable(true);
  tree->header()->setSectionsMovable(false);
  tree->header()->setStretchLastSection(true);
  tree->setItemDelegate(new RowHeightDelegate(tree));
  tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const int widths[] = {80, 70, 220, 50, 50, 60, 50, 80, 50, 280};
  for (int c = 0; c < static_cast<int>(TABLE_COLS.size()); ++c) tree->setColumnWidth(c, widths[c]);
  _refresh_headings();
  connect(tree->header(), &QHeaderView::sectionClicked, this,
          [this](int c) { sort_by(std::string(TABLE_COLS.at(static_cast<size_t>(c)))); });
  connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { _on_select(); });

  auto* right = new QWidget(_mid);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(4, 0, 0, 0);
  right_layout->setSpacing(2);
  auto* detail_label = label("本场明细", right);
  detail_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  detail = new QPlainTextEdit(right);
  detail->setReadOnly(true);
  detail->setFont(ui_font(10));
  detail->setWordWrapMode(QTextOption::WordWrap);
  heatmap = new ScoreHeatmap(right);
  right_layout->addWidget(detail_label);
  right_layout->addWidget(detail, 1);
  right_layout->addWidget(heatmap);

  _mid->addWidget(tree);
  _mid->addWidget(right);
  _mid->setStretchFactor(0, 4);
  _mid->setStretchFactor(1, 1);

  auto* lower = new QWidget(_split);
  auto* lower_layout = new QVBoxLayout(lower);
  lower_layout->setContentsMargins(0, 4, 0, 0);
  lower_layout->setSpacing(2);
  lower_layout->addWidget(label("出号结果（可复制去官网投注）", lower));
  ticket = new QPlainTextEdit(lower);
  ticket->setFont(ui_font(10));
  ticket->setWordWrapMode(QTextOption::WordWrap);
  lower_layout->addWidget(ticket);

  _split->addWidget(_mid);
  _split->addWidget(lower);
  _split->setStretchFactor(0, 3);
  _split->setStretchFactor(1, 2);
  pane_layout->addWidget(_split);
  page->addWidget(pane_area, 1);
  for (QSplitter* sp : {_split, _mid}) sp->handle(1)->installEventFilter(this);

  // 6. Footer.
  auto* footer = new QVBoxLayout;
  footer->setContentsMargins(10, 4, 10, 8);
  footer->setSpacing(0);
  for (const std::string& line :
       {std::string(TOOL_NAME) + " " + TOOL_VER + "  |  " + credit_line(), contact_line(), std::string(FOOTER_HELP)}) {
    auto* l = new QLabel(q(line), central);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    footer->addWidget(l);
  }
  page->addLayout(footer);
  _set_idle_progress();
}

// ---- status and progress -------------------------------------------------

std::string LambdaApp::status_text() const { return s(status_label_->text()); }

void LambdaApp::_set_status(const std::string& text) {
  status_label_->setText(q(text));
  status_label_->setToolTip(q(text));
  emit statusChanged(q(text));
}

// Hidden while no job runs, so an idle bar does not sit empty beside the status.
void LambdaApp::_set_idle_progress() {
  progress->setRange(0, 1);
  progress->setValue(0);
  progress->setVisible(false);
}

// Follows "[i/N] …" lines of the analysis and "拉取 A ~ B" chunk lines of the update.
void LambdaApp::_show_progress_line(const std::string& line) {
  _set_status(line);
  static const std::regex step(R"(^\[(\d+)/(\d+)\])");
  static const std::regex chunk(R"(^拉取 (\d{4}-\d{2}-\d{2}) ~ (\d{4}-\d{2}-\d{2}))");
  std::smatch m;
  if (std::regex_search(line, m, step)) {
    auto i = parse_int(m[1].str());
    auto n = parse_int(m[2].str());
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

// ---- layout --------------------------------------------------------------

std::string LambdaApp::geometry_text() const {
  return std::to_string(width()) + "x" + std::to_string(height()) + (x() < 0 ? "-" : "+") +
         std::to_string(std::abs(x())) + (y() < 0 ? "-" : "+") + std::to_string(std::abs(y()));
}

ojson LambdaApp::_load_ui_layout() const {
  std::error_code ec;
  if (!fs::is_regular_file(ui_layout_file(), ec)) return ojson::object();
  std::optional<ojson> saved = read_json_file(ui_layout_file());
  return saved && saved->is_object() ? *saved : ojson::object();
}

void LambdaApp::_save_ui_layout() {
  try {
    fs::create_directories(export_dir());
    ojson rec = ojson::object();
    rec["geometry"] = geometry_text();
    rec["h_ratio"] = _DEFAULT_H_RATIO;
    rec["v_ratio"] = _DEFAULT_V_RATIO;
    if (_mid && !_mid->sizes().isEmpty()) {
      const int w = std::max(_mid->width(), 1);
      const int sash = _mid->sizes().front();
      rec["h_sash"] = sash;
      rec["h_ratio"] = round_to(static_cast<double>(sash) / w, 3);
    }
    if (_split && !_split->sizes().isEmpty()) {
      const int h = std::max(_split->height(), 1);
      const int sash = _split->sizes().front();
      rec["v_sash"] = sash;
      rec["v_ratio"] = round_to(static_cast<double>(sash) / h, 3);
    }
    write_json_atomic(ui_layout_file(), rec);
  } catch (...) {
    // A layout that cannot be written is not worth a message; the old file stays.
  }
}

void LambdaApp::_restore_layout() {
  // Fitted to the screens: a size or place off every screen (a damaged or
  // hostile file, a screen since removed) gives the first-start size.
  const WindowLayout layout = read_window_layout(_load_ui_layout(), screen_areas(), minimumWidth(), minimumHeight());
  resize(layout.geometry.width, layout.geometry.height);
  if (layout.geometry.has_position) move(layout.geometry.x, layout.geometry.y);
  if (QLayout* l = centralWidget()->layout()) l->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

  static_cast<Paned*>(_mid)->set_sash(static_cast<int>(std::max(_mid->width(), 400) * layout.h_ratio));
  static_cast<Paned*>(_split)->set_sash(static_cast<int>(std::max(_split->height(), 300) * layout.v_ratio));
}

void LambdaApp::closeEvent(QCloseEvent* event) {
  _save_ui_layout();
  event->accept();
}

bool LambdaApp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    QTimer::singleShot(50, this, [this] { _save_ui_layout(); });
  return QMainWindow::eventFilter(watched, event);
}

// ---- table ---------------------------------------------------------------

std::vector<QTreeWidgetItem*> LambdaApp::_shown_items() const {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out.push_back(tree->topLevelItem(i));
  return out;
}

std::vector<std::string> LambdaApp::shown_ids() const {
  std::vector<std::string> out;
  for (QTreeWidgetItem* item : _shown_items()) out.push_back(s(item->data(0, Qt::UserRole).toString()));
  return out;
}

const MatchRow* LambdaApp::_row_of(const std::string& iid) const {
  if (iid.size() < 2 || iid[0] != 'r') return nullptr;
  for (size_t i = 1; i < iid.size(); ++i)
    if (iid[i] < '0' || iid[i] > '9') return nullptr;
  auto n = parse_int(iid.substr(1));
  if (!n || *n < 0 || *n >= static_cast<long long>(rows_.size())) return nullptr;
  return &rows_[static_cast<size_t>(*n)];
}

void LambdaApp::_clear_table() {
  for (QTreeWidgetItem* item : items_)
    if (!item->treeWidget()) delete item;
  items_.clear();
  tree->clear();
}

void LambdaApp::_fill_table() {
  _clear_table();
  _sort_col.reset();
  _sort_desc = false;
  for (size_t i = 0; i < rows_.size(); ++i) {
    auto* item = new QTreeWidgetItem;
    const auto cells = table_cells(rows_[i]);
    for (size_t c = 0; c < cells.size(); ++c) {
      item->setText(static_cast<int>(c), q(cells[c]));
      const bool left = TABLE_COLS[c] == "对阵" || TABLE_COLS[c] == "对照";
      item->setTextAlignment(static_cast<int>(c), (left ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    }
    item->setData(0, Qt::UserRole, q("r" + std::to_string(i)));
    tree->addTopLevelItem(item);
    items_.push_back(item);
  }
  _refresh_headings();
  apply_filter();
  auto shown = _shown_items();
  if (!shown.empty()) {
    tree->clearSelection();
    shown.front()->setSelected(true);
    tree->setCurrentItem(shown.front(), 0, QItemSelectionModel::NoUpdate);
    _on_select();
  }
}

void LambdaApp::_on_select() {
  for (QTreeWidgetItem* item : _shown_items()) {
    if (!item->isSelected()) continue;
    const MatchRow* row = _row_of(s(item->data(0, Qt::UserRole).toString()));
    if (!row) return;
    detail->setPlainText(q(shown_report(*row)));
    heatmap->set_summary(row->summary);
    return;
  }
}

void LambdaApp::apply_filter() {
  if (rows_.empty()) return;
  const FilterArgs args = filter_args(s(filter_box->currentText()), s(gd_band_edit->text()), s(hc_abs_edit->text()));
  int shown = 0;
  for (size_t i = 0; i < items_.size() && i < rows_.size(); ++i) {
    QTreeWidgetItem* item = items_[i];
    const bool attached = item->treeWidget() != nullptr;
    if (match_filter(rows_[i], args.mode, args.band, args.threshold)) {
      if (!attached) tree->addTopLevelItem(item);
      ++shown;
    } else if (attached) {
      tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    }
  }
  if (_sort_col) _sort_shown();
  _set_status(filter_status(args, shown, static_cast<int>(rows_.size())));
}

void LambdaApp::select_visible() {
  for (QTreeWidgetItem* item : _shown_items()) item->setSelected(true);
}

std::vector<MatchRow> LambdaApp::_selected_or_visible_rows() const {
  auto shown = _shown_items();
  std::vector<QTreeWidgetItem*> chosen;
  for (QTreeWidgetItem* item : shown)
    if (item->isSelected()) chosen.push_back(item);
  if (chosen.empty()) chosen = shown;
  std::vector<MatchRow> out;
  for (QTreeWidgetItem* item : chosen)
    if (const MatchRow* row = _row_of(s(item->data(0, Qt::UserRole).toString()))) out.push_back(*row);
  return out;
}

void LambdaApp::_refresh_headings() {
  QStringList heads;
  for (std::string_view col : TABLE_COLS) {
    std::string text(col);
    if (_sort_col && *_sort_col == col) text += _sort_desc ? " ▼" : " ▲";
    heads << q(text);
  }
  tree->setHeaderLabels(heads);
}

// Stable in both directions: equal keys keep their current order.
void LambdaApp::_sort_shown() {
  const auto col_at = std::find(TABLE_COLS.begin(), TABLE_COLS.end(), *_sort_col);
  if (col_at == TABLE_COLS.end()) return;
  const int c = static_cast<int>(col_at - TABLE_COLS.begin());
  std::vector<std::pair<SortKey, QTreeWidgetItem*>> keyed;
  for (QTreeWidgetItem* item : _shown_items()) keyed.emplace_back(table_sort_key(s(item->text(c)), *col_at), item);
  const bool desc = _sort_desc;
  std::stable_sort(keyed.begin(), keyed.end(),
                   [desc](const auto& a, const auto& b) { return desc ? b.first < a.first : a.first < b.first; });
  std::vector<QTreeWidgetItem*> selected;
  for (auto& [key, item] : keyed)
    if (item->isSelected()) selected.push_back(item);
  const QSignalBlocker quiet(tree);
  while (tree->topLevelItemCount() > 0) tree->takeTopLevelItem(0);
  for (auto& [key, item] : keyed) tree->addTopLevelItem(item);
  for (QTreeWidgetItem* item : selected) item->setSelected(true);
}

void LambdaApp::sort_by(const std::string& col) {
  if (_sort_col && *_sort_col == col) {
    _sort_desc = !_sort_desc;
  } else {
    _sort_col = col;
    _sort_desc = false;
  }
  _sort_shown();
  _refresh_headings();
  _set_status("已按「" + col + "」" + (_sort_desc ? "从大到小" : "从小到大") + "排序");
}

// ---- analysis runs and archives -----------------------------------------

void LambdaApp::start() {
  if (_busy) return;
  _busy = true;
  btn->setEnabled(false);
  _set_status("分析中，61 场左右可能要几分钟…");
  detail->clear();
  heatmap->set_summary(std::nullopt);
  _clear_table();
  progress->setRange(0, 0);
  progress->setVisible(true);
  ++live_workers;
  std::thread([channel = channel_, model = lambda_model_, this] {
    const WorkerDone counted;
    LogFn log = [&channel, this](const std::string& line) {
      channel->post([this, line] { _show_progress_line(line); });
    };
    try {
      std::vector<MatchRow> rows = analyze_jingcai_matches({model, log, nullptr});
      channel->post([this, rows = std::move(rows)]() mutable { _done(std::move(rows), std::nullopt); });
    } catch (const std::exception& e) {
      channel->post([this, msg = std::string(e.what())] { _done({}, msg); });
    } catch (...) {
      channel->post([this] { _done({}, std::string("未知错误")); });
    }
  }).detach();
}

void LambdaApp::_done(std::vector<MatchRow> rows, std::optional<std::string> error) {
  _busy = false;
  btn->setEnabled(true);
  _set_idle_progress();
  if (error) {
    // The old rows are still the window's; show them again rather than an empty table.
    _fill_table();
    _set_status("失败");
    offer_check_pending_ = false;
    QMessageBox::critical(this, QStringLiteral("错误"), q(*error));
    return;
  }
  rows_ = std::move(rows);
  archive_day_ = today_iso();
  archive_combo->setEditText(q(archive_day_));
  _generate_all_tickets();
  _fill_table();
  std::optional<std::string> saved = _persist();
  _set_status(lambda_source_counts(rows_) + "，已生成全部出号并保存 " +
              (saved ? fs::path(*saved).filename().string() : ""));
  _check_backfill_offer();
}

void LambdaApp::_refresh_archive_choices() {
  std::vector<std::string> days;
  try {
    days = list_archives();
  } catch (const std::exception& e) {
    get_logger("gui")->warn("存档列表读取失败: {}", e.what());
  }
  if (days.empty()) days.push_back(archive_day_);
  const QString typed = archive_combo->currentText();
  const QSignalBlocker quiet(archive_combo);
  archive_combo->clear();
  for (const auto& d : days) archive_combo->addItem(q(d));
  archive_combo->setEditText(typed);
}

void LambdaApp::_autoload() {
  offer_check_pending_ = true;
  _refresh_archive_choices();
  std::optional<ArchivePayload> payload;
  try {
    payload = load_archive(archive_day_);
  } catch (const std::exception&) {
  }
  if (payload && !payload->rows.empty()) {
    const std::string day = archive_day_;
    const size_t count = payload->rows.size();
    _apply_payload(payload->to_json(), true);
    _set_status("已加载今日存档 " + day + "（" + std::to_string(count) + " 场）。赛果出后点「对照赛果」。");
    _check_backfill_offer();
    return;
  }
  _set_status("今日无存档，开始自动分析并生成全部出号…");
  start();
}

void LambdaApp::open_archive() {
  const std::string day = trim(s(archive_combo->currentText()));
  std::optional<ArchivePayload> payload;
  if (is_valid_day(day)) {
    try {
      payload = load_archive(day);
    } catch (const std::exception&) {
    }
  }
  if (!payload || payload->rows.empty()) {
    QMessageBox::information(this, QStringLiteral("提示"), q("没有 " + day + " 的存档"));
    return;
  }
  archive_day_ = day;
  const size_t count = payload->rows.size();
  _apply_payload(payload->to_json(), true);
  _set_status("已打开存档 " + day + "，共 " + std::to_string(count) + " 场");
}

void LambdaApp::_apply_payload(const ojson& data, bool from_disk) {
  const ArchivePayload payload = ArchivePayload::from_json(data);
  rows_ = payload.rows;
  tickets_ = payload.tickets.is_object() ? payload.tickets : ojson::object();
  if (!payload.day.empty()) archive_day_ = payload.day;
  archive_combo->setEditText(q(archive_day_));
  if (from_disk && payload.comparison && !payload.comparison->text.empty())
    tickets_[std::string(COMPARE_KEY)] = payload.comparison->text;
  _fill_table();
  if (json_str(tickets_, std::string(ticket_kind_info(TicketKind::score_hot).key).c_str()).empty()) {
    _generate_all_tickets();
    _persist();
  } else {
    _show_ticket_kind();
  }
}

std::optional<std::string> LambdaApp::_persist() {
  if (rows_.empty()) return std::nullopt;
  ArchivePayload payload;
  payload.rows = rows_;
  payload.tickets = tickets_;
  payload.tool = TOOL_NAME;
  payload.author = AUTHOR;
  try {
    fs::path path = save_archive(payload, archive_day_);
    _refresh_archive_choices();
    return path.string();
  } catch (const std::exception& e) {
    get_logger("gui")->error("存档保存失败: {}", e.what());
    QMessageBox::critical(this, QStringLiteral("错误"), q(std::string("存档保存失败：") + e.what()));
    return std::nullopt;
  }
}

// ---- tickets -------------------------------------------------------------

void LambdaApp::_generate_all_tickets() {
  const FilterArgs args = filter_args(s(filter_box->currentText()), s(gd_band_edit->text()), s(hc_abs_edit->text()));
  ojson fresh = generate_all_tickets(rows_, pick_count(s(pick_n_box->currentText())), args);
  for (auto& [key, text] : fresh.items()) tickets_[key] = text;
  _show_ticket_kind();
}

void LambdaApp::make_ticket(TicketKind kind) {
  const FilterArgs args = filter_args(s(filter_box->currentText()), s(gd_band_edit->text()), s(hc_abs_edit->text()));
  const std::vector<MatchRow> use = rows_for_ticket(kind, _selected_or_visible_rows(), args);
  const TicketKindInfo& info = ticket_kind_info(kind);
  tickets_[std::string(info.key)] =
      build_ticket_text(use, kind, pick_count(s(pick_n_box->currentText()))) + ticket_footer();
  ticket_kind_box->setCurrentText(q(std::string(info.label)));
  _show_ticket_kind();
  _persist();
}

void LambdaApp::_show_ticket_kind() {
  const std::string key(ticket_key_of(s(ticket_kind_box->currentText())));
  const std::string text = json_str(tickets_, key.c_str());
  ticket->setPlainText(q(text.empty() ? TICKET_PLACEHOLDER : text));
}

void LambdaApp::copy_ticket() {
  std::string text = trim(s(ticket->toPlainText()));
  if (text.empty()) {
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先点一种出号方案"));
    return;
  }
  if (text.find("【风险与责任】") == std::string::npos) text += std::string("\n\n") + RISK_BRIEF;
  QGuiApplication::clipboard()->setText(q(text));
  _set_status("已复制出号结果（含风险与责任）");
}

void LambdaApp::copy_one() {
  const MatchRow* row = nullptr;
  bool any = false;
  for (QTreeWidgetItem* item : _shown_items()) {
    if (!item->isSelected()) continue;
    any = true;
    row = _row_of(s(item->data(0, Qt::UserRole).toString()));
    break;
  }
  if (!any) {
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先点一场"));
    return;
  }
  std::string text = trim_right(row ? shown_report(*row) : "");
  if (text.find("【风险与责任】") == std::string::npos) text += std::string("\n\n") + RISK_BRIEF;
  QGuiApplication::clipboard()->setText(q(text));
  _set_status("已复制本场明细（含风险与责任）");
}

void LambdaApp::export_all() {
  if (rows_.empty()) {
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先分析"));
    return;
  }
  const std::string proposed = "lambda_" + *day_compact(today_iso()) + ".txt";
  std::string chosen = choose_save_file(export_dir().string(), proposed);
  if (chosen.empty()) return;
  if (fs::path(chosen).extension().empty()) chosen += ".txt";
  try {
    fs::path written = save_reports(rows_, fs::path(chosen));
    QMessageBox::information(this, QStringLiteral("已保存"), q(written.string()));
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QStringLiteral("错误"), q(std::string("导出失败：") + e.what()));
  }
}

// ---- results -------------------------------------------------------------

void LambdaApp::update_recent_results() {
  if (_busy) {
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("正在处理，请稍候"));
    return;
  }
  const auto answer =
      QMessageBox::question(this, QStringLiteral("更新最近赛果"),
                            QStringLiteral("从竞彩官网拉取最近 14 天完赛场次，写入本地历史库 data/jcw_history.db。\n\n"
                                           "未完赛场没有比分，不会入库。更新后再点「对照赛果」。是否继续？"),
                            QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  _busy = true;
  _set_status("正在从官网更新最近赛果…");
  progress->setRange(0, 0);
  progress->setVisible(true);
  ++live_workers;
  std::thread([channel = channel_, model = lambda_model_, this] {
    const WorkerDone counted;
    std::vector<std::string> logs;
    LogFn log = [&](const std::string& line) {
      logs.push_back(line);
      channel->post([this, line] { _show_progress_line(line); });
    };
    try {
      UpdateResult result = update_recent(RESULTS_DAYS, log);
      grow_graph(result, log);
      channel->post([this, result, logs] { _update_recent_done(result, logs, std::nullopt); });
    } catch (const std::exception& e) {
      channel->post([this, logs, msg = std::string(e.what())] { _update_recent_done(std::nullopt, logs, msg); });
    } catch (...) {
      channel->post([this, logs] { _update_recent_done(std::nullopt, logs, std::string("未知错误")); });
    }
  }).detach();
}

void LambdaApp::_update_recent_done(std::optional<UpdateResult> result, std::vector<std::string> logs,
                                    std::optional<std::string> error) {
  _busy = false;
  _set_idle_progress();
  if (error || !result) {
    _set_status("更新赛果失败");
    QMessageBox::critical(this, QStringLiteral("更新失败"), q(error.value_or("")));
    return;
  }
  _set_status("赛果已更新：写入 " + std::to_string(result->upserted) + " 场完赛，库内共 " +
              std::to_string(result->sqlite.count) + " 场（" + result->sqlite.date_min + " ~ " +
              result->sqlite.date_max + "）");
  std::string shown;
  const size_t from = logs.size() > 12 ? logs.size() - 12 : 0;
  for (size_t i = from; i < logs.size(); ++i) shown += (i > from ? "\n" : "") + logs[i];
  QMessageBox::information(this, QStringLiteral("更新完成"), q(shown.empty() ? "已更新。" : shown));
  if (!rows_.empty()) compare_results();
}

void LambdaApp::compare_results() {
  if (rows_.empty()) {
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先分析或打开存档"));
    return;
  }
  const FilterArgs args = filter_args(s(filter_box->currentText()), s(gd_band_edit->text()), s(hc_abs_edit->text()));
  const int n = pick_count(s(pick_n_box->currentText()));
  CompareOutcome outcome;
  try {
    outcome = compare_day(rows_, tickets_, archive_day_, ticket_footer(),
                          [&](const std::vector<MatchRow>& rows) { return generate_all_tickets(rows, n, args); });
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QStringLiteral("错误"), q(std::string("对照失败：") + e.what()));
    return;
  }
  if (outcome.rescored) _fill_table();
  ticket_kind_box->setCurrentText(q(std::string(COMPARE_LABEL)));
  _show_ticket_kind();
  _set_status(outcome.status);
}

// ---- filling the graph ---------------------------------------------------

void LambdaApp::_check_backfill_offer() {
  if (!offer_check_pending_) return;
  offer_check_pending_ = false;
  const std::string today = today_iso();
  if (archive_day_ != today || !team_coverage(rows_).thin() || backfill_offered_on(today)) return;
  // Once a day, whatever the answer: the day is kept before the question is asked.
  mark_backfill_offered(today);
  QTimer::singleShot(0, this, [this] { offer_backfill(); });
}

QDialog* LambdaApp::offer_backfill() {
  if (backfill_offer_) return backfill_offer_;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("backfill_offer"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("补齐图库"));
  dialog->setModal(false);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(16, 14, 16, 12);
  auto* text = new QLabel(q(backfill_question(team_coverage(rows_))), dialog);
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
  connect(dialog, &QObject::destroyed, this, [this] { backfill_offer_ = nullptr; });
  backfill_offer_ = dialog;
  dialog->show();
  return dialog;
}

void LambdaApp::start_backfill() {
  if (_busy) {
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("正在处理，请稍候"));
    return;
  }
  _busy = true;
  _set_status("正在从官网拉取最近 " + std::to_string(BACKFILL_DAYS) + " 天赛果…");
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
    LogFn log = [&](const std::string& line) { channel->post([this, line] { _set_status(line); }); };
    UpdateOptions options;
    options.days = BACKFILL_DAYS;
    options.log = log;
    options.progress = [&](const UpdateProgress& p) { channel->post([this, p] { _backfill_progress(p); }); };
    options.stop = [stop] { return stop->load(); };
    try {
      UpdateResult result = update_results(options);
      const int added = grow_graph(result, log);
      channel->post([this, result, added] { _backfill_done(result, added, std::nullopt); });
    } catch (const std::exception& e) {
      channel->post([this, msg = std::string(e.what())] { _backfill_done(std::nullopt, 0, msg); });
    } catch (...) {
      channel->post([this] { _backfill_done(std::nullopt, 0, std::string("未知错误")); });
    }
  }).detach();
}

void LambdaApp::_backfill_progress(const UpdateProgress& p) {
  if (!backfill_bar_ || (backfill_stop_ && backfill_stop_->load())) return;
  backfill_bar_->setRange(0, std::max(p.chunks, 1));
  backfill_bar_->setValue(p.chunks > 0 ? p.chunks_done : 1);
  std::string text = "已拉取 " + std::to_string(p.chunks_done) + "/" + std::to_string(p.chunks) + " 段，入库 " +
                     std::to_string(p.stored) + " 场完赛";
  if (!p.last.empty()) text += "（到 " + p.last + "）";
  backfill_label_->setText(q(text));
}

void LambdaApp::_backfill_done(std::optional<UpdateResult> result, int added, std::optional<std::string> error) {
  _busy = false;
  if (backfill_dialog_) backfill_dialog_->deleteLater();
  backfill_dialog_ = nullptr;
  backfill_label_ = nullptr;
  backfill_bar_ = nullptr;
  backfill_cancel_ = nullptr;
  if (error || !result) {
    _set_status("补齐图库失败（已拉取的部分已保留）");
    QMessageBox::critical(this, QStringLiteral("更新失败"), q(error.value_or("")));
    return;
  }
  const std::string stored = "写入 " + std::to_string(result->upserted) + " 场完赛，库内共 " +
                             std::to_string(result->sqlite.count) + " 场，图库新增 " + std::to_string(added) + " 场";
  if (result->stopped) {
    _set_status("已取消补齐：" + stored + "。已拉取的部分已保留，运行 corvane --update-results --days " +
                std::to_string(BACKFILL_DAYS) + " 可接着拉取");
    return;
  }
  _set_status("补齐完成：" + stored);
  // The day on screen was read without these matches: read it again.
  if (added > 0) start();
}

// ---- texts and pictures --------------------------------------------------

void LambdaApp::_show_text_dialog(const std::string& title, const std::string& body, int w, int h) {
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
  text->moveCursor(QTextCursor::Start);
  text->setReadOnly(true);
  layout->addWidget(text, 1);
  auto* close = button("关闭", dialog);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  dialog->show();
}

void LambdaApp::show_help() { _show_text_dialog(std::string(TOOL_NAME) + " — 使用说明", help_text(), 840, 820); }

void LambdaApp::show_about() { _show_text_dialog(std::string(TOOL_NAME) + " — 作者与版权", about_text(), 640, 520); }

QDialog* LambdaApp::show_accuracy_chart() {
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(q(std::string(TOOL_NAME) + " — 命中走势"));
  dialog->resize(820, 520);
  dialog->setMinimumSize(560, 420);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(12, 10, 12, 10);
  auto* chart = new AccuracyChart(dialog);
  chart->set_ledger(read_json_file(accuracy_file()));
  layout->addWidget(chart, 1);
  auto* close = button("关闭", dialog);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  dialog->show();
  return dialog;
}

}  // namespace corvane
