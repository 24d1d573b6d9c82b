// A small host for the plug-in shell: it opens the shell with dlopen and calls its entry with a
// callback, as an audio plug-in host does, with the stand-in helper beside it, in another
// install folder, missing, or refusing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plugin/sembro.h"
#include "temp_folder.h"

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

}  // namespace
