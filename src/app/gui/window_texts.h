#pragma once
// Texts the window shows that are worth keeping apart: export file names,
// network failures in Chinese, and Qt's own dialogs labelled in Chinese.
#include <exception>
#include <string>

class QApplication;
class QFileDialog;
class QMessageBox;

namespace corvane {

// "lambda_YYYYMMDD_HHMM.txt" of the shown day at the time `now` ("YYYY-MM-DD HH:MM:SS"):
// a name no archive file has.
std::string export_file_name(const std::string& day, const std::string& now);
// lambda_YYYYMMDD.json / .txt: a day's archive or its text twin.
bool is_archive_file_name(const std::string& file_name);

// A failure of a results fetch as the window says it: the cause first
// (连接被拒绝 / 超时 / HTTP 状态), the detail after.
std::string network_failure_text(const std::exception& e);

// Chinese labels on a file dialog and on a message box's standard buttons,
// whether or not Qt's translations are installed.
void label_file_dialog(QFileDialog& dialog);
void name_box_buttons(QMessageBox& box);

// Loads Qt's own Chinese translations (Debian: qt6-translations-l10n) when
// they are installed; true when they were.
bool install_qt_chinese(QApplication& app);

}  // namespace corvane
