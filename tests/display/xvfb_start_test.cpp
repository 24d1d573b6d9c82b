// The tests' virtual X server: the display is the one the server reports; a server that ends
// without reporting one is not used, and one that reports a display is.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "temp_folder.h"
#include "xvfb.h"

namespace {

// Runs the Xvfb class with a stand-in "Xvfb" first on the search path; the stand-in's body is
// a shell script given the real server's arguments.
bool start_with(const std::string &script, std::string *name) {
  TempFolder bin;
  const std::string fake = bin.path() + "/Xvfb";
  FILE *f = fopen(fake.c_str(), "w");
  if (!f) return false;
  fprintf(f, "#!/bin/sh\n%s\n", script.c_str());
  fclose(f);
  chmod(fake.c_str(), 0755);
  const char *path = getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", (bin.path() + ":" + saved).c_str(), 1);
  bool running;
  {
    Xvfb x("640x480x24");
    running = x.running();
    *name = x.name();
  }
  setenv("PATH", saved.c_str(), 1);
  return running;
}

TEST(XvfbStart, TheDisplayIsTheOneTheServerReports) {
  std::string name;
  // "-displayfd N": the number goes to descriptor N; the stand-in then waits to be stopped.
  EXPECT_TRUE(start_with("eval \"echo 123 >&$2\"; exec sleep 30", &name));
  EXPECT_EQ(name, ":123");
}

TEST(XvfbStart, AServerThatEndsWithoutADisplayIsNotUsed) {
  std::string name;
  EXPECT_FALSE(start_with("exit 1", &name));
  EXPECT_FALSE(start_with("eval \"echo nonsense >&$2\"; exec sleep 30", &name));
  EXPECT_EQ(name, "");
}

}  // namespace
