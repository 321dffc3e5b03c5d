/*
 * Reads small JSON object files through a chain of checks, each failure becoming a damaged result
 * with a Chinese reason, and moves a damaged file aside under a time-stamped name before anything
 * replaces it. read_small_json_object checks existence, type and size from the file's metadata
 * before reading a byte, then nesting depth before parsing, so an oversized or deeply nested file
 * is refused cheaply. keep_bad_file throws instead of returning when it cannot keep the file, and
 * tells what it kept through warn_file_problem.
 */
#include "base/damaged_file.h"

#include <ctime>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "base/local_time.h"
#include "base/logging.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// A damaged result keeps value as the empty object, so a caller that ignores state still sees an
// object.
SmallJsonFile damaged(std::string problem) {
  SmallJsonFile f;
  f.state = SmallJsonFile::State::damaged;
  f.problem = std::move(problem);
  return f;
}

}  // namespace

SmallJsonFile read_small_json_object(const fs::path& path, std::uintmax_t max_bytes) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  // An error while getting the status leaves an unknown type, which exists() also treats as
  // absent, so such a path reads as missing, not damaged.
  if (!fs::exists(st)) return SmallJsonFile{};
  if (!fs::is_regular_file(st)) return damaged("不是普通文件");
  std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return damaged("无法读取");
  // The size comes from metadata, so with the 16 MiB default a 20 MiB file is refused without
  // being read.
  if (size > max_bytes)
    return damaged("大小 " + std::to_string(size) + " 字节，超过上限 " + std::to_string(max_bytes) + " 字节");
  auto text = read_text_file(path);
  if (!text) return damaged("无法读取");
  if (text->empty()) return damaged("文件是空的");
  if (!json_depth_within(*text)) return damaged("嵌套超过 " + std::to_string(JSON_MAX_DEPTH) + " 层");
  auto value = parse_json_text(*text);
  if (!value) return damaged("不是有效的 JSON（截断、二进制内容或非 UTF-8 文本）");
  if (!value->is_object()) return damaged("顶层不是 JSON 对象");
  SmallJsonFile f;
  f.state = SmallJsonFile::State::ok;
  f.value = std::move(*value);
  return f;
}

fs::path keep_bad_file(const fs::path& path, std::string_view what, std::string_view problem, std::string_view then,
                       const std::string& logger) {
  std::error_code ec;
  // A folder (or a device) where the file belongs is no damaged file to move: leave it and write nothing.
  if (!fs::is_regular_file(path, ec))
    throw std::runtime_error(std::string(what) + " " + path.string() + " 不是普通文件，不能用新文件替换它");
  const std::string stamp = format_local(std::time(nullptr), "%Y%m%d-%H%M%S");
  fs::path kept = path;
  kept += ".bad-" + stamp;
  // Stamps have one-second precision, so a second damaged copy within the same second becomes
  // ".bad-<stamp>-2", then "-3"; symlink_status counts even a dangling link as taken.
  for (int n = 2; fs::symlink_status(kept, ec).type() != fs::file_type::not_found; ++n) {
    kept = path;
    kept += ".bad-" + stamp + "-" + std::to_string(n);
  }
  fs::rename(path, kept, ec);
  if (ec) {
    throw std::runtime_error(std::string(what) + " " + path.string() + " 已损坏（" + std::string(problem) +
                             "），但无法另存（" + ec.message() + "），为保护原文件不写入新文件");
  }
  const std::string message = std::string(what) + " " + path.string() + " 已损坏（" + std::string(problem) +
                              "），已另存为 " + kept.string() + "，" + std::string(then);
  warn_file_problem(logger, message);
  return kept;
}

void warn_file_problem(const std::string& logger, const std::string& message) {
  get_logger(logger)->warn("{}", message);  // the console copy is on standard error
}

}  // namespace corvane
