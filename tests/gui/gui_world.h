#pragma once
// A temporary program folder, the fake lottery server, and helpers to drive
// the real window: wait for conditions and answer its message boxes.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTableView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/gui/lambda_app.h"
#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "history/results_updater.h"
#include "support/day_fixture.h"
#include "support/fake_lottery_server.h"
#include "support/temp_dir.h"

namespace corvane::gui_test {

namespace fs = std::filesystem;

// Keeps polling until `done` holds or `ms` pass; events run meanwhile.
inline bool wait_until(const std::function<bool()>& done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(10);
  }
  return true;
}

struct SeenBox {
  std::string title;
  std::string text;
};

// Answers every modal message box as it appears and keeps its title and text.
// Question boxes take the queued answers (Yes when none is queued).
class BoxWatcher {
 public:
  BoxWatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  std::vector<SeenBox> seen;
  std::deque<QMessageBox::StandardButton> answers;

  bool saw(const std::string& title, const std::string& text) const {
    for (const auto& b : seen)
      if (b.title == title && b.text == text) return true;
    return false;
  }

 private:
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    seen.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
    QAbstractButton* press = nullptr;
    if (box->button(QMessageBox::Yes)) {
      QMessageBox::StandardButton a = QMessageBox::Yes;
      if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
      }
      press = box->button(a);
    }
    if (!press) press = box->buttons().isEmpty() ? nullptr : box->buttons().front();
    if (press) press->click();
  }
  QTimer timer_;
};

// A program folder with the fixture graph and a fake lottery server serving the day.
struct GuiWorld {
  TempDir root;
  FakeLotteryServer server{false};
  ScopedEnv env_root{"CORVANE_ROOT", root.path().string()};
  ScopedEnv env_res{"CORVANE_RESOURCES", (root.path() / "resources").string()};
  ScopedEnv env_api{"CORVANE_API_HOST", server.base_url()};
  ScopedEnv env_site{"CORVANE_SITE_HOST", server.base_url()};
  BoxWatcher boxes;

  explicit GuiWorld(bool serve_day = true) {
    set_results_wait([](double) {});
    if (serve_day) serve_shifted_day(server);
    fs::copy_file(DAY_DIR / "graph_db_data.json", root.path() / "graph_db_data.json");
  }
  fs::path reports() const { return root.path() / "exports" / "lambda_reports"; }
  fs::path archive(const std::string& day = today_iso()) const {
    return reports() / ("lambda_" + *day_compact(day) + ".json");
  }

  // The window as a user gets it: shown, its layout restored.
  std::unique_ptr<LambdaApp> open() {
    auto w = std::make_unique<LambdaApp>();
    w->show();
    activate(*w);
    return w;
  }
  // Shortcuts go to the active window, as on a desktop (a message box, once
  // closed, leaves none active under the offscreen platform).
  static void activate(LambdaApp& w) {
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QApplication::setActiveWindow(&w);
#else
    w.activateWindow();
#endif
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&w, 2000);
  }
  // Runs 对照赛果 and waits for its job on the worker to end.
  static bool compare_and_wait(LambdaApp& w, int ms = 30000) {
    w.compare_results();
    return wait_until([&] { return !w.busy(); }, ms);
  }
  // Waits until the window is idle with rows on screen (autoload or a run done).
  static bool settled(const LambdaApp& w, int ms = 30000) {
    return wait_until([&] { return !w.busy() && !w.rows().empty(); }, ms);
  }
};

}  // namespace corvane::gui_test
