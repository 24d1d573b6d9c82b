// The tests' virtual X server: a server that ends at once, because another one took its
// display meanwhile, leaves that display alone, even though a socket for it exists.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "xvfb.h"

namespace {

TEST(XvfbStart, AServerThatEndsLeavesAnotherServersDisplay) {
  // An "Xvfb" first on the search path that stands for a server losing the race: the other
  // server's socket appears, and this one ends.
  TempFolder bin;
  const std::string fake = bin.path() + "/Xvfb";
  FILE *f = fopen(fake.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "#!/bin/sh\n: > \"/tmp/.X11-unix/X${1#:}\"\necho \"$1\" >> '%s/made'\nexit 1\n", bin.path().c_str());
  fclose(f);
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  mkdir("/tmp/.X11-unix", 01777);
  const char *path = getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", (bin.path() + ":" + saved).c_str(), 1);
  bool running;
  {
    Xvfb x("640x480x24");
    running = x.running();
  }
  setenv("PATH", saved.c_str(), 1);
  // The sockets it stood in for go again.
  std::vector<std::string> made;
  if (FILE *m = fopen((bin.path() + "/made").c_str(), "r")) {
    char name[64];
    while (fscanf(m, "%63s", name) == 1) made.push_back(name);
    fclose(m);
  }
  for (const std::string &d : made) remove(("/tmp/.X11-unix/X" + d.substr(1)).c_str());
  EXPECT_FALSE(made.empty());
  EXPECT_FALSE(running) << "took the display of a server that is not its own";
}

}  // namespace
