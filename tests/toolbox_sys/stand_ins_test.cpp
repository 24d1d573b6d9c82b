// The Linux stand-ins: the registry store, the hand-over socket, the crash report and the
// launcher, each in a temporary folder of its own.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platsys/clock.h"
#include "platsys/crash.h"
#include "platsys/folders.h"
#include "platsys/handover.h"
#include "platsys/launch.h"
#include "platsys/registry.h"
#include "platsys/thread.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A temporary folder, with the XDG folders pointed into it for the test.
class StandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kel-standins-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir;
};

TEST_F(StandIns, RegistryValuesRoundTripAndTheFileIsReplacedWhole) {
  const char *key = "Kel/Dwe Runtime";
  uint32_t v = 0;
  EXPECT_EQ(sysreg_get_dword(key, "FrameLeft", &v), -1);
  EXPECT_EQ(sysreg_set_dword(key, "FrameLeft", 120), 0);
  EXPECT_EQ(sysreg_set_dword(key, "FrameTop", 4000000000u), 0);
  EXPECT_EQ(sysreg_set_dword(key, "FrameLeft", 7), 0);
  ASSERT_EQ(sysreg_get_dword(key, "FrameLeft", &v), 0);
  EXPECT_EQ(v, 7u);
  ASSERT_EQ(sysreg_get_dword(key, "FrameTop", &v), 0);
  EXPECT_EQ(v, 4000000000u);
  for (const char *bad : {"", "a=b", "two\nlines"}) EXPECT_EQ(sysreg_set_dword(key, bad, 1), -1) << bad;

  char path[4096];
  ASSERT_EQ(sysreg_path(key, path, sizeof path), 0);
  EXPECT_EQ(std::string(path), dir + "/Orrelwick/Kel-Dwe Runtime Preferences/registry.txt");
  EXPECT_EQ(slurp(path), "FrameLeft=7\nFrameTop=4000000000\n");
  // No temporary file is left beside it.
  std::string folder = std::string(path).substr(0, std::string(path).rfind('/'));
  int entries = 0;
  DIR *d = opendir(folder.c_str());
  while (dirent *e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);
  // A damaged file gives up only its damaged lines.
  std::ofstream(path) << "FrameLeft=12\ngarbage\nX=99999999999\n=5\nY=-3\nFrameTop=3";
  ASSERT_EQ(sysreg_get_dword(key, "FrameLeft", &v), 0);
  EXPECT_EQ(v, 12u);
  ASSERT_EQ(sysreg_get_dword(key, "FrameTop", &v), 0);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(sysreg_get_dword(key, "X", &v), -1);
  EXPECT_EQ(sysreg_get_dword(key, "Y", &v), -1);
}

std::vector<std::string> received;
void receive(const char *m, void *) { received.emplace_back(m); }

KEL_THREAD_TEST_F(StandIns, HandOverDeliversCommandLinesOfTheSameUserOnly) {
  const char *app = "Kel/Dwe Runtime";
  received.clear();
  int fd = syshandover_listen(app);
  ASSERT_GE(fd, 0);
  char path[4096];
  ASSERT_EQ(syshandover_path(app, path, sizeof path), 0);
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(syshandover_listen(app), -2);  // a second instance hands over instead

  EXPECT_EQ(syshandover_send(app, "\"/home/me/a patch.kel\""), 0);
  EXPECT_EQ(syshandover_send(app, ""), 0);  // an empty command line still raises the frame
  EXPECT_EQ(syshandover_send(app, std::string(kHandoverMaxMessage + 1, 'x').c_str()), -1);
  EXPECT_EQ(syshandover_poll(fd, receive, nullptr), 2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], "\"/home/me/a patch.kel\"");
  EXPECT_EQ(received[1], "");

  // A sender claiming more than the limit, or stopping short, is dropped without a hang.
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strcpy(sa.sun_path, path);
  for (const std::string &raw : {std::string("\x00\x01\x00\x01", 4), std::string("\x00\x00\x00\x09short", 9)}) {
    int c = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(write(c, raw.data(), raw.size()), ssize_t(raw.size()));
    shutdown(c, SHUT_WR);
    EXPECT_EQ(syshandover_poll(fd, receive, nullptr), 0);
    close(c);
  }

  // A peer that trickles its message, a byte every 200 ms, is cut off once its second is up
  // rather than holding the running instance for as long as it likes: its message of 20 bytes
  // (4 seconds) is never delivered, and the peer finds its socket closed before it is done.
  {
    int c = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    std::atomic<int> sent{0};
    std::thread peer([&] {
      const std::string raw = std::string("\x00\x00\x00\x10", 4) + std::string(16, 'x');
      for (char ch : raw) {
        if (send(c, &ch, 1, MSG_NOSIGNAL) != 1) break;
        ++sent;
        usleep(200000);
      }
    });
    EXPECT_EQ(syshandover_poll(fd, receive, nullptr), 0);
    peer.join();
    close(c);
    EXPECT_LT(sent.load(), 20);
    EXPECT_EQ(received.size(), 2u);
  }

  // Another user cannot hand over, even through a socket opened up to everyone.
  if (getuid() == 0) {
    chmod(path, 0666);
    chmod(dir.c_str(), 0755);
    pid_t child = fork();
    if (child == 0) {
      if (setuid(65534) != 0) _exit(2);
      _exit(syshandover_send(app, "/tmp/evil.kel") == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(syshandover_poll(fd, receive, nullptr), 0);
    EXPECT_EQ(received.size(), 2u);
  }
  syshandover_close(fd, app);
  EXPECT_NE(access(path, F_OK), 0);

  // A socket left by an instance that ended is replaced.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  close(stale);
  fd = syshandover_listen(app);
  EXPECT_GE(fd, 0);
  syshandover_close(fd, app);
}

TEST_F(StandIns, CrashReportIsWrittenAndTheSignalStillEndsTheProcess) {
  const std::string report = dir + "/Logs/Kel.dmp";
  const std::string marker = dir + "/quit-task-ran";
  pid_t child = fork();
  if (child == 0) {
    if (syscrash_install(report.c_str()) != 0) _exit(3);
    // Stands for a quit task: it must not run after a crash.
    static std::string m = marker;
    std::atexit([] { close(open(m.c_str(), O_CREAT | O_WRONLY, 0600)); });
    raise(SIGSEGV);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string text = slurp(report);
  EXPECT_NE(text.find("Kel crashed: SIGSEGV (signal 11)"), std::string::npos) << text.substr(0, 200);
  EXPECT_NE(text.find("backtrace:"), std::string::npos);
  EXPECT_NE(text.find("[stack]"), std::string::npos);  // the memory map
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  struct stat st;
  ASSERT_EQ(stat(report.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Recurses until the thread's stack is gone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int deep(int n) {
  volatile char pad[512];
  pad[0] = char(n);
  return deep(n + 1) + pad[0];
}
#pragma GCC diagnostic pop

void *overflow_main(void *) { return reinterpret_cast<void *>(intptr_t(deep(0))); }

// A thread that overflows its stack still gets its report: each thread the program starts has
// a signal stack of its own. The report's folders are made, as on a fresh account.
TEST_F(StandIns, AStackOverflowOnAThreadIsReportedInFoldersMadeAtTheCrash) {
  const std::string report = dir + "/fresh/Orrelwick/Logs/Kel.dmp";
  pid_t child = fork();
  if (child == 0) {
    if (syscrash_install(report.c_str()) != 0) _exit(3);
    uint32_t id = 0;
    if (platsys_thread_start(overflow_main, nullptr, 256 * 1024, &id) != 0) _exit(5);
    platsys_thread_join(id, nullptr);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_NE(slurp(report).find("Kel crashed: SIGSEGV"), std::string::npos);
}

// Private temporary folders left by processes that are gone are removed; nothing else is: not
// a live process's, not another name, not through a link.
TEST_F(StandIns, StaleTemporaryFoldersOfEndedProcessesAreRemoved) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string tmp = dir + "/tmp", kept = dir + "/kept";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
  std::ofstream(kept + "/precious") << "x";
  const std::string g = std::to_string(gone);
  const std::string stale = tmp + "/kel-" + g + "-a1B2c3";
  ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
  std::ofstream(stale + "/lib.so") << "x";
  const std::string live = tmp + "/kel-1-a1B2c3", own = tmp + "/kel-" + std::to_string(getpid()) + "-a1B2c3",
                    other = tmp + "/kel-" + g + "-short", link = tmp + "/kel-" + g + "-zzzzzz";
  for (const std::string &f : {live, own, other}) ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
  ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
  setenv("TMPDIR", tmp.c_str(), 1);
  EXPECT_EQ(sysfolders_removestaletemp(), 1);
  unsetenv("TMPDIR");
  EXPECT_NE(access(stale.c_str(), F_OK), 0);
  for (const std::string &f : {live, own, other, link, kept + "/precious"}) EXPECT_EQ(access(f.c_str(), F_OK), 0) << f;
}

TEST_F(StandIns, LauncherPassesOneArgumentAndNeverAShell) {
  // A stand-in opener that writes its arguments, one a line.
  const std::string opener = dir + "/opener", out = dir + "/opener.out";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << out << ".tmp\" && mv \"" << out
                        << ".tmp\" \"" << out << "\"\n";
  chmod(opener.c_str(), 0755);
  syslaunch_set_program(opener.c_str());
  const std::string url = "https://example.org/?q=a;touch${IFS}" + dir + "/pwned&x=$(touch${IFS}" + dir + "/pwned)";
  ASSERT_EQ(syslaunch_open(url.c_str()), kLaunchStarted);
  const uint64_t deadline = sysclock_ns() + 10000000000ull;
  while (access(out.c_str(), F_OK) != 0 && sysclock_ns() < deadline) usleep(10000);
  EXPECT_EQ(slurp(out), "1\n" + url + "\n");
  EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);

  syslaunch_set_program("true");  // the rest only check what is let through
  const std::string doc = dir + "/notes.txt";
  std::ofstream(doc) << "hello";
  struct Case {
    std::string target;
    int result;
  } cases[] = {
      {"mailto:someone@example.org", kLaunchStarted},
      {doc, kLaunchStarted},
      {opener, kLaunchRefused},  // a program
      {dir, kLaunchRefused},     // a folder
      {"notes.txt", kLaunchRefused},
      {"file:///etc/passwd", kLaunchRefused},
      {"javascript:alert(1)", kLaunchRefused},
      {"https://a b", kLaunchRefused},
      {"https://x\n", kLaunchRefused},
      {"", kLaunchRefused},
  };
  for (const Case &c : cases) EXPECT_EQ(syslaunch_open(c.target.c_str()), c.result) << c.target;
  syslaunch_set_program(dir.c_str());  // not a program: fails to start
  EXPECT_EQ(syslaunch_open("https://example.org"), kLaunchFailed);
  syslaunch_set_program(nullptr);
}

}  // namespace
