// A small host for the plug-in shell: it opens the shell with dlopen and calls its entry with a
// callback, as an audio plug-in host does, with the stand-in helper beside it, in another
// install folder, already loaded, missing, or refusing, and from several threads at once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "plugin/sembro.h"
#include "temp_folder.h"
#include "thread_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuilt = std::string(KEL_BINARY_DIR) + "/plugin";

void *host_callback(void *, int32_t, int32_t, intptr_t, void *, float) { return nullptr; }

// The shell copied into a folder, with the helper (when named) in its support folder.
std::string install(const TempFolder &at, const char *helper) {
  fs::copy_file(kBuilt + "/vrekko.so", at / "vrekko.so");
  if (helper) {
    fs::create_directory(at / "support");
    fs::copy_file(kBuilt + "/support/" + helper, at / "support/sembrolib.so");
  }
  return at / "vrekko.so";
}

struct Shell {
  void *handle = nullptr;
  void *(*entry)(void *) = nullptr;
  explicit Shell(const std::string &path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) entry = (void *(*)(void *))dlsym(handle, "main");
  }
  ~Shell() {
    if (handle) dlclose(handle);
  }
};

// What the call writes on standard error.
struct StderrCapture {
  TempFolder tmp;
  int saved = dup(2);
  StderrCapture() {
    FILE *f = std::fopen((tmp / "err").c_str(), "w");
    dup2(fileno(f), 2);
    std::fclose(f);
  }
  std::string take() {
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(tmp / "err");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST(VrekkoHost, HelperGetsTheCallbackAndTheShellsPath) {
  TempFolder tmp;
  const std::string path = install(tmp, "sembrolib.so");
  Shell shell(path);
  ASSERT_NE(shell.entry, nullptr) << dlerror();
  auto *answer = (t_sembro_answer *)shell.entry((void *)&host_callback);
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(answer->magic, "SEMBRO");
  EXPECT_EQ(answer->callback, (void *)&host_callback);
  EXPECT_EQ(std::string(answer->path), path);
  EXPECT_EQ(answer->a, 0);
  EXPECT_EQ(answer->b, 0);
  // The helper reaches both resources through the shell's accessor.
  EXPECT_EQ(answer->mpf2_size, fs::file_size(kBuilt + "/vrekko.mpf2"));
  EXPECT_EQ(answer->klc_size, fs::file_size(kBuilt + "/vrekko.klc"));
  // A second call gets the helper's answer again.
  EXPECT_EQ(shell.entry(nullptr), answer);
  EXPECT_EQ(answer->callback, nullptr);
}

TEST(VrekkoHost, InstallFolderFromTheEnvironmentLosesOneTrailingSeparator) {
  TempFolder shell_at, helper_at;
  const std::string path = install(shell_at, nullptr);
  fs::create_directory(helper_at / "support");
  fs::copy_file(kBuilt + "/support/sembrolib.so", helper_at / "support/sembrolib.so");
  setenv("VREKKO_INSTALLDIR", (helper_at.path() + "/").c_str(), 1);
  Shell shell(path);
  ASSERT_NE(shell.entry, nullptr) << dlerror();
  auto *answer = (t_sembro_answer *)shell.entry((void *)&host_callback);
  unsetenv("VREKKO_INSTALLDIR");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(std::string(answer->path), path);
}

TEST(VrekkoHost, MissingHelperGivesNullAndAnErrorLine) {
  TempFolder tmp;
  Shell shell(install(tmp, nullptr));
  ASSERT_NE(shell.entry, nullptr) << dlerror();
  StderrCapture err;
  void *answer = shell.entry((void *)&host_callback);
  const std::string said = err.take();
  EXPECT_EQ(answer, nullptr);
  const std::string expected = "vrekko: cannot load the plug-in helper " + tmp.path() + "/support/sembrolib.so: ";
  EXPECT_EQ(said.rfind(expected, 0), 0u) << said;
  EXPECT_EQ(said.back(), '\n');
}

TEST(VrekkoHost, RefusingHelperGivesNullAndAnErrorLine) {
  TempFolder tmp;
  Shell shell(install(tmp, "sembrolib_refuse.so"));
  ASSERT_NE(shell.entry, nullptr) << dlerror();
  StderrCapture err;
  void *answer = shell.entry((void *)&host_callback);
  const std::string said = err.take();
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(said, "vrekko: the plug-in helper " + tmp.path() + "/support/sembrolib.so has no sembro_load\n");
}

// An environment setting for the length of a test, gone again however the test ends.
struct EnvSetting {
  const char *name;
  EnvSetting(const char *n, const std::string &value) : name(n) { setenv(name, value.c_str(), 1); }
  ~EnvSetting() { unsetenv(name); }
};

// The helper is found by its absolute name: the host's search path and environment are not
// touched, however often the entry is called.
TEST(VrekkoHost, HostEnvironmentIsLeftAlone) {
  TempFolder shell_at, helper_at;
  const std::string path = install(shell_at, nullptr);
  fs::create_directory(helper_at / "support");
  fs::copy_file(kBuilt + "/support/sembrolib.so", helper_at / "support/sembrolib.so");
  EnvSetting configured("VREKKO_INSTALLDIR", helper_at.path() + "/");
  auto env = [] {
    std::string all;
    for (const char *name : {"PATH", "path", "LD_LIBRARY_PATH", "VREKKO_INSTALLDIR"}) {
      const char *v = getenv(name);
      all += std::string(name) + "=" + (v ? v : "<unset>") + "\n";
    }
    return all;
  };
  const std::string before = env();
  Shell shell(path);
  ASSERT_NE(shell.entry, nullptr) << dlerror();
  ASSERT_NE(shell.entry((void *)&host_callback), nullptr);
  ASSERT_NE(shell.entry((void *)&host_callback), nullptr);
  EXPECT_EQ(env(), before);
}

// A helper the process has already loaded is the one the shell uses: the install folder is not
// looked up, so a refusing helper there is never seen.
TEST(VrekkoHost, HelperAlreadyLoadedIsUsedWithoutTheInstallFolder) {
  TempFolder shell_at, loaded_at, configured_at;
  const std::string path = install(shell_at, nullptr);
  fs::create_directory(loaded_at / "support");
  fs::copy_file(kBuilt + "/support/sembrolib.so", loaded_at / "support/sembrolib.so");
  fs::create_directory(configured_at / "support");
  fs::copy_file(kBuilt + "/support/sembrolib_refuse.so", configured_at / "support/sembrolib.so");
  struct Loaded {
    void *handle;
    ~Loaded() {
      if (handle) dlclose(handle);
    }
  } loaded{dlopen((loaded_at / "support/sembrolib.so").c_str(), RTLD_NOW | RTLD_LOCAL)};
  ASSERT_NE(loaded.handle, nullptr) << dlerror();
  EnvSetting configured("VREKKO_INSTALLDIR", configured_at.path());
  {
    Shell shell(path);
    ASSERT_NE(shell.entry, nullptr) << dlerror();
    StderrCapture err;
    auto *answer = (t_sembro_answer *)shell.entry((void *)&host_callback);
    EXPECT_EQ(err.take(), "");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer->magic, "SEMBRO");
    EXPECT_EQ(answer->callback, (void *)&host_callback);
    EXPECT_EQ(std::string(answer->path), path);
    // The answer is the loaded helper's own.
    auto entry = (sembro_load_fn)dlsym(loaded.handle, "sembro_load");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(nullptr, "", 0, 0), answer);
  }
}

// The helper is bound on the first call: later calls reach it even when its file has gone. When
// the host unloads the shell, the shell lets go of it, and a shell loaded afterwards looks for
// it again.
TEST(VrekkoHost, HelperIsBoundOnceAndReleasedWithTheShell) {
  TempFolder tmp;
  const std::string path = install(tmp, "sembrolib.so");
  {
    Shell shell(path);
    ASSERT_NE(shell.entry, nullptr) << dlerror();
    ASSERT_NE(shell.entry((void *)&host_callback), nullptr);
    fs::remove(tmp / "support/sembrolib.so");
    auto *again = (t_sembro_answer *)shell.entry(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->path), path);
  }
  Shell shell(path);
  ASSERT_NE(shell.entry, nullptr) << dlerror();
  StderrCapture err;
  EXPECT_EQ(shell.entry((void *)&host_callback), nullptr);
  const std::string said = err.take();
  EXPECT_EQ(said.rfind("vrekko: cannot load the plug-in helper " + tmp.path() + "/support/sembrolib.so: ", 0), 0u)
      << said;
}

// Hosts call the entry from several threads, the first calls among them: each gets the helper's
// answer to its own callback, and the helper is bound once.
KEL_THREAD_TEST(VrekkoHostThreads, EntryCalledFromSeveralThreadsAtOnce) {
  TempFolder tmp;
  const std::string path = install(tmp, "sembrolib.so");
  Shell shell(path);
  ASSERT_NE(shell.entry, nullptr) << dlerror();
  constexpr int kThreads = 8, kCalls = 20;
  std::vector<int> callbacks(kThreads);  // each thread's callback is the address of its slot
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; i++) {
        auto *answer = (t_sembro_answer *)shell.entry(&callbacks[t]);
        if (answer && answer->callback == &callbacks[t] && path == answer->path && answer->mpf2_size > 0 &&
            answer->klc_size > 0)
          good[t]++;
      }
    });
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(good[t], kCalls) << "thread " << t;
}

}  // namespace
