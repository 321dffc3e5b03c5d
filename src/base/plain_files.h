#pragma once
// Files a user names, to read or to write. An input is opened without blocking
// and checked to be a regular file before a byte is read (a FIFO nobody writes
// or a device would stall the command for ever). An output the user chose is
// never renamed over blindly: a symbolic link is followed, a device, FIFO,
// socket or folder is refused, and standard output is written in place.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

// A file opened for reading; closed with the object.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uintmax_t size() const { return size_; }  // at opening
  bool is_folder() const { return folder_; }
  // Why it could not be opened, in Chinese ("不存在", "是文件夹", ...); empty when ok.
  const std::string& problem() const { return problem_; }
  // Up to `n` bytes; 0 at the end; -1 on a read error (errno set).
  long read(char* buf, std::size_t n);

  friend InputFile open_input_file(const std::filesystem::path& path);

 private:
  int fd_ = -1;
  std::uintmax_t size_ = 0;
  bool folder_ = false;
  std::string problem_;
};

// Opens `path` (symbolic links followed) with O_NONBLOCK, checks with fstat
// that it is a regular file, then clears O_NONBLOCK. Never blocks, never throws.
InputFile open_input_file(const std::filesystem::path& path);

// The one atomic write of the program (write_text_atomic is this with 0644):
// a temporary file beside `path`, flushed, renamed over `path`; missing parent
// folders made; temporaries of killed writes of `path` removed first. The new
// file gets `mode` (less the umask). Throws std::runtime_error naming the path
// and the reason ("超出文件大小限制", "磁盘空间不足", ...); the old file is then untouched.
void write_file_atomic(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644);

// Writes `content` to a path the user chose: a regular file (or a new one) is
// replaced atomically, keeping its permission bits; a symbolic link is followed
// and its target written, the link kept; the open file of standard output
// ("-", /dev/stdout, or any path naming the same file) is written in place;
// anything else that is not a regular file is refused. Throws
// std::runtime_error with a Chinese message; nothing is changed then.
void write_user_file(const std::filesystem::path& path, std::string_view content);

// The file that a write of the user's `path` replaces: its symbolic links
// followed one by one to the file they name, which may not exist yet. Throws
// std::runtime_error with a Chinese message when a link cannot be read, the
// links loop, or their end exists and is not a regular file.
std::filesystem::path user_file_target(const std::filesystem::path& path);

// A Chinese reading of an errno value of a failed read or write ("超出文件大小限制", ...).
std::string io_error_text(int err);

}  // namespace corvane
