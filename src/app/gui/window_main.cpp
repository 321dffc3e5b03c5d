#include "app/gui/window_main.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "app/gui/lambda_app.h"
#include "app/gui/ui_fonts.h"
#include "app/gui/window_texts.h"
#include "base/logging.h"

namespace corvane {

namespace {

int term_pipe[2] = {-1, -1};

extern "C" void on_term(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(term_pipe[1], &byte, 1);
}

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

int run_window(int& argc, char** argv) {
  // Without a display Qt would abort with its own message; say what to do instead.
  if (!env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY") && !env_set("QT_QPA_PLATFORM")) {
    std::cerr << "无法打开窗口：没有可用的图形显示（未设置 DISPLAY / WAYLAND_DISPLAY）。"
                 "请在桌面环境中启动，或用 corvane --cli 在命令行跑完当日分析。"
              << std::endl;
    return 1;
  }
  try {
    setup_logging();
  } catch (const std::exception& e) {
    std::cerr << "日志无法写入（" << e.what() << "），继续运行。" << std::endl;
  }

  QApplication app(argc, argv);
  // Qt has set the C library's numeric locale from the environment; every text
  // the program writes keeps the point (no decimal comma under de_DE).
  std::setlocale(LC_NUMERIC, "C");
  app.setFont(ui_font(9));
  // Qt's own dialogs (file choice, standard buttons) in Chinese where Qt's
  // translations are installed; the window labels its own boxes either way.
  install_qt_chinese(app);
  // Never deleted while a background job may still post to it.
  auto* window = new LambdaApp;
  window->set_lambda_model(lambda_model_setting([](const std::string& line) { std::cerr << line << std::endl; }));
  window->show();

  // A logout or `kill` closes the window as the window manager would: the
  // layout is saved and the program ends with status 0.
  std::unique_ptr<QSocketNotifier> term_notifier;
  if (::pipe(term_pipe) == 0) {
    term_notifier = std::make_unique<QSocketNotifier>(term_pipe[0], QSocketNotifier::Read);
    QObject::connect(term_notifier.get(), &QSocketNotifier::activated, window, [window] {
      char byte;
      [[maybe_unused]] ssize_t n = ::read(term_pipe[0], &byte, 1);
      window->close();
    });
    std::signal(SIGTERM, on_term);
    std::signal(SIGINT, on_term);
  }

  app.exec();
  if (LambdaApp::workers_alive()) {
    // A job still runs: every file is written whole or not at all, so leave
    // without waiting for it and without tearing down what it still uses.
    if (auto logger = spdlog::default_logger()) logger->flush();
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::fflush(nullptr);
    std::_Exit(0);
  }
  term_notifier.reset();
  delete window;
  return 0;
}

}  // namespace corvane
