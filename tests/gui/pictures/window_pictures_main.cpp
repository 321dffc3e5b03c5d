// Renders the real window to PNG files for the README, under the offscreen
// platform: a sample day (the test fixture day, served by the stand-in
// lottery server) analysed, its results brought in and compared, and three
// compared days in the accuracy chart. Usage: window-pictures [OUT_DIR [WxH …]]
#include <filesystem>
#include <iostream>

#include <QApplication>
#include <QDialog>

#include "app/compare_action.h"
#include "app/ticket_choice.h"
#include "gui/gui_world.h"
#include "review/archive_store.h"

using namespace corvane;
using namespace corvane::gui_test;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const fs::path out = fs::absolute(argc > 1 ? argv[1] : "docs");
  fs::create_directories(out);

  GuiWorld world;
  auto w = world.open();
  if (!GuiWorld::settled(*w, 180000)) {
    std::cerr << "the sample day did not load: " << w->status_text() << std::endl;
    return 1;
  }

  // Two earlier days, each judged against its own results, then today through the window's button.
  const std::vector<std::vector<std::string>> results = {
      {"1:0", "0:0", "1:3", "2:0", "2:2", "1:1", "0:1", "0:2", "1:0", "2:1", "4:1", "1:1"},
      {"3:1", "2:1", "0:1", "1:1", "1:0", "0:0", "1:1", "2:2", "3:0", "0:0", "2:0", "0:2"},
      DAY_SCORES};
  for (int d = 0; d < 2; ++d) {
    const std::string day = *add_days(today_iso(), d - 2);
    world.server.set_results({});
    add_day_results(world.server, results[static_cast<size_t>(d)]);
    // Each made-up day stands alone: the same matches with other scores.
    fs::remove(world.root.path() / "data" / "jcw_history.db");
    update_recent(14);
    ArchivePayload p;
    p.rows = w->rows();
    p.tickets = w->tickets();
    save_archive(p, day);
    compare_day(p.rows, p.tickets, day, ticket_footer(), [](const std::vector<MatchRow>& rows) {
      return generate_all_tickets(rows, 3, filter_args("全部", "0.35", "2"));
    });
  }
  world.server.set_results({});
  add_day_results(world.server, results[2]);
  fs::remove(world.root.path() / "data" / "jcw_history.db");
  world.boxes.answers = {QMessageBox::Yes};
  w->update_recent_results();
  if (!wait_until([&] { return w->ticket_kind_box->currentText() == "赛果对照"; }, 60000)) {
    std::cerr << "the comparison did not finish: " << w->status_text() << std::endl;
    return 1;
  }

  // The heat map shows the first match that has λ.
  for (int i : w->shown_rows()) {
    if (w->rows()[static_cast<size_t>(i)].summary) {
      w->select_rows({i});
      break;
    }
  }
  // The README's picture: a 1366 x 768 screen's worth.
  const QSize usual = w->size();
  w->resize(1366, 768);
  QTest::qWait(200);
  bool ok_window = w->grab().save(QString::fromStdString((out / "window.png").string()));
  // Further sizes asked for on the command line (WxH), each as window_WxH.png;
  // the window never shrinks below its minimum size.
  for (int i = 2; i < argc; ++i) {
    const QStringList wh = QString(argv[i]).split('x');
    if (wh.size() != 2 || wh[0].toInt() <= 0 || wh[1].toInt() <= 0) {
      std::cerr << "size as WxH: " << argv[i] << std::endl;
      return 2;
    }
    w->resize(wh[0].toInt(), wh[1].toInt());
    QTest::qWait(200);
    const fs::path file = out / ("window_" + std::string(argv[i]) + ".png");
    ok_window = w->grab().save(QString::fromStdString(file.string())) && ok_window;
    std::cout << file.string() << " (" << w->width() << "x" << w->height() << ")\n";
  }
  w->resize(usual);
  QDialog* chart = w->show_accuracy_chart();
  QTest::qWait(100);
  const bool ok_chart = chart->grab().save(QString::fromStdString((out / "accuracy.png").string()));
  if (!ok_window || !ok_chart) {
    std::cerr << "could not write the pictures into " << out << std::endl;
    return 1;
  }
  std::cout << (out / "window.png").string() << "\n" << (out / "accuracy.png").string() << std::endl;
  return 0;
}
