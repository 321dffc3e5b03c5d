/*
 * Builds texts the window shows and Chinese labels for Qt's own widgets: export and archive file
 * names, a cause-first message for network failures, Chinese text on file dialogs and message box
 * buttons, and Qt's own Chinese translations. Each function stands alone; run_window calls
 * install_qt_chinese once the QApplication exists.
 */
#include "app/gui/window_texts.h"

#include <regex>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include "base/http_client.h"
#include "base/local_time.h"

namespace corvane {

std::string export_file_name(const std::string& day, const std::string& now) {
  // A day that day_compact cannot read is used as given.
  const std::string compact = day_compact(day).value_or(day);
  std::string hhmm;
  // Characters 11–12 and 14–15 of "YYYY-MM-DD HH:MM:SS" are the hour and minute, so "…14:30:…"
  // gives "1430". A shorter `now` falls back to "0000".
  if (now.size() >= 16) hhmm = now.substr(11, 2) + now.substr(14, 2);
  return "lambda_" + compact + "_" + (hhmm.empty() ? "0000" : hhmm) + ".txt";
}

bool is_archive_file_name(const std::string& file_name) {
  // regex_match needs the whole name to match, ignoring case, so an export name with its _HHMM
  // part never counts as an archive.
  static const std::regex archive(R"(lambda_[0-9]{8}\.(json|txt))", std::regex::icase);
  return std::regex_match(file_name, archive);
}

std::string network_failure_text(const std::exception& e) {
  const std::string detail = e.what();
  const auto* http = dynamic_cast<const HttpError*>(&e);
  // Anything other than an HttpError is shown with its own text unchanged.
  if (!http) return detail;
  std::string cause;
  switch (http->kind()) {
    case HttpError::Kind::connection:
      cause = "网络连接失败（连接被拒绝或服务器不可达）";
      break;
    case HttpError::Kind::timeout:
      cause = "网络超时（服务器长时间没有回应）";
      break;
    case HttpError::Kind::status:
      cause = "服务器返回错误的 HTTP 状态";
      break;
    case HttpError::Kind::not_json:
      cause = "服务器的回答不是预期的数据";
      break;
    case HttpError::Kind::too_large:
      cause = "服务器的回答过大";
      break;
    case HttpError::Kind::redirect:
      cause = "服务器重定向过多";
      break;
    case HttpError::Kind::other:
      cause = "网络请求失败";
      break;
  }
  // The client's own Chinese lead-in is said by the cause already.
  std::string rest = detail;
  // Each known lead-in is stripped at most once, in this order, so the cause is not said twice.
  for (const char* lead : {"网络连接失败: ", "请求超时: ", "请求失败: "})
    if (rest.starts_with(lead)) rest = rest.substr(std::string(lead).size());
  return cause + "：" + rest;
}

void label_file_dialog(QFileDialog& dialog) {
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

void name_box_buttons(QMessageBox& box) {
  const std::pair<QMessageBox::StandardButton, const char*> names[] = {
      {QMessageBox::Ok, "确定"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Cancel, "取消"}};
  // button() gives null for a button the box lacks, so only the buttons it has are renamed.
  for (auto [which, text] : names)
    if (QAbstractButton* b = box.button(which)) b->setText(QString::fromUtf8(text));
}

bool install_qt_chinese(QApplication& app) {
  // Parented to the app so it lives as long as the app; a failed load deletes it at once and
  // installs nothing.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QApplication::installTranslator(translator);
  return true;
}

}  // namespace corvane
