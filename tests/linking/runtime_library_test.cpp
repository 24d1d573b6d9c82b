// The runtime as one shared library: the program's calls and an external's reach the same
// runtime, and a runtime function named like a C library function never stands in for it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console_capture.h"
#include "kel/kel.h"
#include "patcher/patcher_internal.h"

namespace {

const std::string kBuilt = std::string(KEL_BINARY_DIR) + "/tests/linking/";

std::string file_of(const void *address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "";
  return info.dli_fname;
}

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The API the test program calls lives in the runtime library, not in the program.
TEST(RuntimeLibrary, TheApiLivesInTheRuntimeLibrary) {
  EXPECT_TRUE(ends_with(file_of((const void *)&gensym), "/libkel.so")) << file_of((const void *)&gensym);
  EXPECT_TRUE(ends_with(file_of((const void *)&error), "/libkel.so")) << file_of((const void *)&error);
}

// A library that calls the C library's error(3) gets the C library's, with its arguments: the
// runtime's console function of the same name, loaded earlier, is not the one it reaches.
TEST(RuntimeLibrary, CLibraryErrorStaysTheCLibrarys) {
  ConsoleCapture cap;
  void *lib = dlopen((kBuilt + "libc_error_user.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto report = reinterpret_cast<unsigned (*)(void)>(dlsym(lib, "libc_error_user_report"));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report(), 1u);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  dlclose(lib);
}

// An external's error reaches the runtime's console, the one the program reads.
TEST(RuntimeLibrary, AnExternalsErrorReachesTheConsole) {
  ConsoleCapture cap;
  char name[512];
  short path = 0;
  ASSERT_EQ(path_frompathname((kBuilt + "linkprobe.kle").c_str(), &path, name), 0);
  ASSERT_EQ(loader_loadexternal(name, path, gensym("linkprobe")), 0) << cap.text();
  EXPECT_TRUE(cap.has(error_line("linkprobe: reached the runtime's console"))) << cap.text();
}

}  // namespace
