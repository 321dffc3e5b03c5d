// Files a user names: inputs are regular files or refused at once, outputs are
// written through a link or refused, never renamed over what is not a file.
#include "base/plain_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/paths_detail.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A listening-less Unix socket file at `path`; the descriptor is left open for the test's life.
void make_socket(const fs::path& path) {
  // Binding is what creates the socket file at the path. The length check keeps strcpy inside
  // sun_path.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
}

}  // namespace

TEST(PlainFiles, InputsThatAreNoRegularFileAreRefusedWithoutWaiting) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo", folder = dir.path() / "folder", file = dir.path() / "file.txt";
  // A blocking open for reading would wait here forever for a writer, so the refusal must come
  // before any such open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody ever writes it
  fs::create_directory(folder);
  std::ofstream(file) << "abc";
  // A link must be judged by what it points to, so it is refused just like the FIFO itself.
  fs::create_symlink(fifo, dir.path() / "link-to-fifo");

  struct Case {
    fs::path path;
    const char* problem;
  };
  // For each path the open must fail, the problem text must match exactly, and read_text_file must
  // give no value.
  for (const Case& c :
       {Case{fifo, "是管道（FIFO），不是普通文件"}, Case{dir.path() / "link-to-fifo", "是管道（FIFO），不是普通文件"},
        Case{folder, "是文件夹"}, Case{dir.path() / "missing", "不存在"}}) {
    InputFile in = open_input_file(c.path);
    EXPECT_FALSE(in.ok()) << c.path;
    EXPECT_EQ(in.problem(), c.problem) << c.path;
    EXPECT_FALSE(read_text_file(c.path)) << c.path;
  }
  // A folder is also reported through is_folder, so callers can tell it apart from the other
  // refusals.
  EXPECT_TRUE(open_input_file(folder).is_folder());
  InputFile in = open_input_file(file);
  ASSERT_TRUE(in.ok()) << in.problem();
  EXPECT_EQ(in.size(), 3u);
  EXPECT_EQ(read_text_file(file), "abc");
}

TEST(PlainFiles, AChosenOutputIsWrittenThroughLinksAndNothingElseIsReplaced) {
  TempDir dir;
  const fs::path d = dir.path();
  const fs::path target = d / "target.csv", fifo = d / "fifo", folder = d / "folder", sock = d / "sock";
  // The target is given mode 0600 so that the check below can show the write kept the existing
  // mode.
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0600);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  make_socket(sock);
  fs::create_symlink(target, d / "link.csv");
  fs::create_symlink("target.csv", d / "relative-link.csv");
  fs::create_symlink(fifo, d / "link-to-fifo");  // what /dev/null behind a link looks like
  // Two links pointing at each other never resolve, which makes the write fail with too many link
  // levels.
  fs::create_symlink("loop-b", d / "loop-a");
  fs::create_symlink("loop-a", d / "loop-b");

  struct Case {
    fs::path path;
    const char* refused;  // nullptr: written
  };
  const Case cases[] = {
      {d / "new.csv", nullptr},
      {target, nullptr},
      {d / "link.csv", nullptr},
      {d / "relative-link.csv", nullptr},
      {fifo, "是管道（FIFO），不是普通文件"},
      {d / "link-to-fifo", "是管道（FIFO），不是普通文件"},
      {folder, "是文件夹"},
      {sock, "是套接字，不是普通文件"},
      {d / "loop-a", "符号链接层数过多"},
  };
  // Each case either writes without an exception or throws a runtime_error whose text contains the
  // expected refusal.
  for (const Case& c : cases) {
    try {
      write_user_file(c.path, "new text");
      EXPECT_FALSE(c.refused) << c.path;
    } catch (const std::runtime_error& e) {
      ASSERT_TRUE(c.refused) << c.path << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    }
  }
  // Links stay links, the target took the text and kept its mode; the rest is as it was.
  EXPECT_TRUE(fs::is_symlink(d / "link.csv"));
  EXPECT_TRUE(fs::is_symlink(d / "relative-link.csv"));
  EXPECT_EQ(bytes_of(target), "new text");
  EXPECT_EQ(bytes_of(d / "new.csv"), "new text");
  // Only owner read and write may remain, matching the 0600 set before the write.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(d / "link-to-fifo"));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(fs::is_socket(sock));
  // No leftover name containing ".tmp-" may remain, whether the write was refused or finished.
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(PlainFiles, TheFallbackHomeIsUsedOnlyWhenPrivate) {
  TempDir dir;
  const uid_t me = ::getuid();
  // The expected fallback is "corvane-" followed by the numeric user id, placed inside the given
  // base folder.
  const fs::path home = dir.path() / ("corvane-" + std::to_string(me));

  // Missing: made private, whatever the umask.
  const mode_t old_mask = ::umask(0);
  // The umask is 0 during creation, so the 0700 result below cannot come from the umask.
  EXPECT_EQ(detail::private_temp_home(dir.path(), me), home);
  ::umask(old_mask);
  EXPECT_EQ(fs::status(home).permissions() & fs::perms::all, fs::perms::owner_all);
  // A folder that already exists and is private is accepted and its path returned again.
  EXPECT_EQ(detail::private_temp_home(dir.path(), me), home);  // and used again

  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const fs::path mine = dir.path() / "mine";
  fs::create_directory(mine);
  ::chmod(mine.c_str(), 0700);
  // Each case starts from a fresh 0700 folder and then spoils it one way: group or world access, a
  // link (even one to a folder that is itself 0700), or a plain file. Every case must throw with
  // the same message.
  const Case cases[] = {
      {"open to everyone", [&] { ::chmod(home.c_str(), 0777); }},
      {"open to the group", [&] { ::chmod(home.c_str(), 0750); }},
      {"a link to a private folder",
       [&] {
         fs::remove_all(home);
         fs::create_directory_symlink(mine, home);
       }},
      {"a file",
       [&] {
         fs::remove_all(home);
         std::ofstream(home) << "x";
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(home);
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    c.make();
    try {
      detail::private_temp_home(dir.path(), me);
      ADD_FAILURE() << "used when " << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("不是当前用户独有的文件夹"), std::string::npos) << e.what();
    }
  }
  // Made beforehand by another user (only root can stage that here).
  if (::geteuid() == 0) {
    fs::remove_all(home);
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    ASSERT_EQ(::chown(home.c_str(), me + 4242, me + 4242), 0);
    EXPECT_THROW(detail::private_temp_home(dir.path(), me), std::runtime_error);
  }
}
