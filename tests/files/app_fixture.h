// A test's own application folder: a program file in a temporary folder, the path table started
// from it, and the user's folders pointed into the temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "kel/kel.h"
#include "kel/kel_fileformat.h"
#include "kel/kel_path.h"
#include "files/files_internal.h"
#include "console_capture.h"
#include "temp_folder.h"

class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", tmp.mkdir("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tmp.mkdir("config").c_str(), 1);
    app = tmp.mkdir("app") + "/";
    tmp.write("app/KelRT", "");
    path_reset();
    fileformat_reset();
  }
  void TearDown() override {
    path_deletetempfiles();
    locatefile_setcollectiveonly(0);
    path_reset();
    path_setstartup(nullptr, 0);
    fileformat_reset();
  }
  // Starts the path table as the runtime does, with the test's program.
  void start(short standalone = 0) {
    FSSpec program;
    ASSERT_EQ(ASI_FullPathToFSSpec((app + "KelRT").c_str(), &program), noErr);
    path_setstartup(&program, standalone);
    path_init();
  }
  short folder_id(const std::string &path) {
    short id = 0;
    char file[KEL_MAX_FILENAME];
    EXPECT_EQ(path_frompathname(path.c_str(), &id, file), 0) << path;
    return id;
  }
  std::string name_of(short id) {
    char buf[KEL_MAX_PATH];
    if (path_topathname(id, "", buf)) return "?";
    return buf;
  }

  TempFolder tmp;
  std::string app;  // with a trailing separator
};

// The application folder started, and a "docs" folder beside it for a test's own files.
class DocsFolderTest : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    tmp.mkdir("docs");
    start();
    docs = folder_id(tmp / "docs");
  }
  short docs = 0;
};
