// A folder of a test's own for documents: written there, loaded by the loader from there (so an
// abstraction beside a document is found by its name), and saved back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher_support.h"
#include "temp_folder.h"

// The folder, the documents loaded from it (freed at the end) and saving into it.
class DocumentFiles {
 protected:
  // The folder's path id; 0, or -1 when the folder has none.
  short open_folder() {
    short path = 0;
    char name[1024];
    if (path_frompathname((dir.path() + "/").c_str(), &path, name) != 0) return -1;
    folder = path;
    return 0;
  }
  void free_loaded() {
    for (t_object *p : made)
      if (object_isvalid(p)) freeobject(p);
  }

  // The document of that name in the folder, loaded as the Open command does; kept to be freed.
  t_patcher *load(const std::string &name) {
    auto *p = (t_patcher *)fileload(name.c_str(), folder);
    if (p) made.push_back((t_object *)p);
    return p;
  }
  t_patcher *load_text(const std::string &text, const std::string &name = "source.pat") {
    dir.write(name, text);
    return load(name);
  }
  // Saves in the given form and answers the file's bytes.
  std::string save(t_patcher *p, const std::string &name, short binary = 0) {
    p->p_wind->w_saveformat = binary;
    EXPECT_EQ(patcher_saveto(p, name.c_str(), folder), 0);
    return dir.read(name);
  }

  TempFolder dir;
  short folder = 0;
  std::vector<t_object *> made;
};

class DocumentFolder : public testing::Test, protected DocumentFiles {
 protected:
  void SetUp() override {
    probe_classes_init();
    probe_log().clear();
    document_kel_receiver();
    kel_doeventtimerproc();  // a new pass of the event timer
    ASSERT_EQ(open_folder(), 0);
  }
  void TearDown() override {
    free_loaded();
    EXPECT_EQ(_sym_P->s_thing, nullptr);
  }
};
