// Preference files: messages to kel written as text and replaced whole, read back from the
// preferences folder with the default path kept, the 'PREF' default text when a file is
// missing; and the file usage messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "binbuf_text.h"
#include "file_size_limit.h"
#include "kel/kel_filedialog.h"
#include "platform/toolbox/resource_file.h"
#include "toolbox/resources.h"

namespace {

// Stands in for the kel receiver: records the messages that reach it.
std::vector<std::string> received;

void *record(t_object *, t_symbol *s, long argc, t_atom *argv) {
  std::string line = s->s_name;
  for (long i = 0; i < argc; i++) {
    line += ' ';
    if (argv[i].a_type == A_LONG) line += std::to_string(argv[i].a_w.w_long);
    if (argv[i].a_type == A_SYM) line += argv[i].a_w.w_sym->s_name;
  }
  received.push_back(line);
  return nullptr;
}

class Preferences : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    tmp.mkdir("config");
    start();
    static t_class *c = [] {
      t_class *k = class_new("preftest.kel", nullptr, nullptr, sizeof(t_object), nullptr, 0);
      class_addmethod(k, (method)record, "anything", A_GIMME, 0);
      class_register(gensym("nobox"), k);
      return k;
    }();
    receiver = (t_object *)object_alloc(c);
    saved = gensym("kel")->s_thing;
    gensym("kel")->s_thing = receiver;
    received.clear();
    ASSERT_EQ(preferences_path(nullptr, 0, &folder), 0);
  }
  void TearDown() override {
    gensym("kel")->s_thing = saved;
    freeobject(receiver);
    AppFolderTest::TearDown();
  }
  std::string file(const std::string &name) { return tmp.read(prefs() + name); }
  // The preferences folder, relative to the test's folder, with a trailing separator.
  std::string prefs() { return name_of(folder).substr(tmp.path().size() + 1); }

  t_object *receiver = nullptr;
  t_object *saved = nullptr;
  short folder = 0;
};

TEST_F(Preferences, WrittenMessagesAreReadBackToKel) {
  t_binbuf *b = preferences_open();
  preferences_add(b, "ls", (t_atom_long)3, gensym("three"));
  preferences_addrect(b, "setkelwindowsize", 10, 20, 300, 70000);
  preferences_addoption(b, "sl", gensym("overdrive"), (t_atom_long)1);
  ASSERT_EQ(preferences_close(b, "t.txt", folder), 0);
  EXPECT_EQ(file("t.txt"), "kel 3 three;\r\nkel setkelwindowsize 10 20 300 4464;\r\nkel setoption overdrive 1;\r\n");

  const short before = path_getdefault();
  EXPECT_EQ(preferences_read("t.txt", 0, 0), 0);
  EXPECT_EQ(received, (std::vector<std::string>{"list 3 three", "setkelwindowsize 10 20 300 4464", "setoption overdrive 1"}));
  EXPECT_EQ(path_getdefault(), before);

  // Only the preferences folder is read.
  received.clear();
  EXPECT_EQ(preferences_read("t.txt", folder, 0), 0);
  EXPECT_TRUE(received.empty());
}

TEST_F(Preferences, AFailedWriteKeepsTheOldFile) {
  t_binbuf *b = preferences_open();
  preferences_add(b, "s", gensym("first"));
  ASSERT_EQ(preferences_close(b, "keep.txt", folder), 0);
  // A disk that takes no more than a few bytes: the write fails, the file is never emptied.
  b = preferences_open();
  preferences_add(b, "s", gensym("second, and longer than the disk takes"));
  ConsoleCapture cap;
  with_file_size_limit(8, [&] { EXPECT_NE(preferences_close(b, "keep.txt", folder), 0); });
  EXPECT_FALSE(cap.lines().empty());
  EXPECT_EQ(file("keep.txt"), "kel first;\r\n");
}

TEST_F(Preferences, AMissingFileFallsBackToTheDefaultText) {
  // A resource file holding the default text 'PREF' 333, and one that does not parse.
  const std::string text = "kel setslop 25;\nkel v2;\n";
  std::vector<tbx::ResourceItem> items{
      {TB_FOURCC('P', 'R', 'E', 'F'), 333, false, "", 0, std::vector<uint8_t>(text.begin(), text.end())},
      {TB_FOURCC('P', 'R', 'E', 'F'), 334, false, "", 0, {'k', 'e', 'l', ' ', '"'}}};
  std::vector<uint8_t> image;
  ASSERT_TRUE(tbx::resfile_build(items, &image));
  const int16_t before = CurResFile();
  int16_t ref = tb_openresmemory(image.data(), Size(image.size()));
  ASSERT_GT(ref, 0);
  EXPECT_EQ(preferences_read("missing.txt", 0, 0), -1);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(preferences_read("missing.txt", 0, 333), 0);
  EXPECT_EQ(received, (std::vector<std::string>{"setslop 25", "v2"}));
  EXPECT_EQ(preferences_default(31000), 0);  // no such resource: nothing done
  CloseResFile(ref);
  UseResFile(before);
}

TEST_F(Preferences, AMissingDataFolderGivesNoPreferencesFolder) {
  // The user's configuration folder does not exist: nothing is made anywhere.
  for (const char *missing : {"nowhere/config", "missing"}) {
    setenv("XDG_CONFIG_HOME", (tmp / missing).c_str(), 1);
    short id = 0;
    EXPECT_EQ(preferences_path(nullptr, 0, &id), -1) << missing;
    EXPECT_FALSE(tmp.exists(missing));
    EXPECT_FALSE(tmp.exists("Orrelwick")) << "made in the folder above " << missing;
  }
  EXPECT_EQ(preferences_read("keloptions.txt", 0, 0), -1);
}

TEST(FileUsage, MessagesAppendedToABuffer) {
  t_binbuf *b = binbuf_new();
  fileusage_addfile(b, 3, "a.pat", 70000);
  fileusage_addfilename(b, 1, "b.pat");
  fileusage_addpathname(b, 2, "/x/c.pat");
  fileusage_copyfolder(b, "media", 4);
  fileusage_makefolder(b, "out");
  EXPECT_EQ(binbuf_gettext(b), "#CX addfile 3 a.pat 4464;\r\n#CX addfilename 1 b.pat;\r\n#CX addpathname 2 /x/c.pat;\r\n"
                               "#CX copyfolder media 4;\r\n#CX makefolder out;\r\n");
  freeobject((t_object *)b);
}

}  // namespace
