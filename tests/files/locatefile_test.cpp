// Finding files by name along the default and search lists: precedence, types, the suffix
// rule, links, the collective-only flag and names too long for the caller's buffer.
#include <cstring>
#include <string>

#include "app_fixture.h"

namespace {

const t_fourcc kDocs[2] = {FILETYPE_KELB, FILETYPE_TEXT};

class Locate : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    tmp.mkdir("app/patches");
    tmp.mkdir("app/lib");
    tmp.mkdir("docs");
    start();
    docs = folder_id(tmp / "docs");
    path_setdefault(docs, 0);  // the folder of the document being worked on
    patches = folder_id(app + "patches");
  }
  short docs = 0, patches = 0;
};

// A name typed or read from a document is Mac Roman; the file on disk has its UTF-8 name.
TEST_F(Locate, AccentedNamesFindTheirFilesOnDisk) {
  tmp.write("app/patches/caf\xC3\xA9.pat", "#N vpatcher;");
  char name[KEL_MAX_PATH] = "CAF\x83";  // upper-case E-acute, no suffix
  short path = 0;
  t_fourcc type = 0;
  ASSERT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);
  EXPECT_EQ(path, patches);
  EXPECT_STREQ(name, "caf\x8E.pat");  // the stored spelling, in the system's text
  EXPECT_EQ(type, FILETYPE_TEXT);
  short bin = 0;
  EXPECT_EQ(locatefile("caf\x8E.pat", &path, &bin), 0);
}

TEST_F(Locate, DefaultFolderBeforeSearchFolders) {
  tmp.write("app/patches/x.pat", "#N vpatcher;");
  short path = 0, bin = 7;
  ASSERT_EQ(locatefile("x.pat", &path, &bin), 0);
  EXPECT_EQ(path, patches);
  EXPECT_EQ(bin, 0);
  tmp.write("docs/x.pat", std::string("\x03\x00\x00\x00pkel\x00", 9));
  ASSERT_EQ(locatefile("x.pat", &path, &bin), 0);
  EXPECT_EQ(path, docs);
  EXPECT_EQ(bin, 1);
  EXPECT_EQ(locatefile("nothing.pat", &path, &bin), 1);

  tmp.write("app/lib/data.bin", std::string("\xff\xfe", 2));
  EXPECT_EQ(locatefile("data.bin", &path, &bin), 1);  // neither kelb nor TEXT
  ASSERT_EQ(locatefiletype("data.bin", &path, 0, 0), 0);
  EXPECT_EQ(locatefiletype("x.pat", &path, FILETYPE_EXTERNAL, 0), 1);
  t_fourcc type = 0;
  char name[KEL_MAX_FILENAME] = "x.pat";
  ASSERT_EQ(locatefilelist(name, &path, &type, kDocs, 2), 0);
  EXPECT_EQ(path, docs);
  EXPECT_EQ(type, FILETYPE_KELB);
}

TEST_F(Locate, TheSuffixRule) {
  tmp.write("app/patches/foo.pat", "#N vpatcher;");
  tmp.write("app/patches/helper.help", "#N vpatcher;");
  char name[KEL_MAX_FILENAME] = "foo";
  short path = 0;
  t_fourcc type = 0;
  ASSERT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);
  EXPECT_STREQ(name, "foo.pat");
  EXPECT_EQ(path, patches);
  EXPECT_EQ(type, FILETYPE_TEXT);  // sniffed: the suffix is shared by kelb and TEXT

  std::strcpy(name, "FOO");  // a document made where names ignore case
  ASSERT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);
  EXPECT_STREQ(name, "foo.pat");

  std::strcpy(name, "bar.pat");  // ends in a wanted suffix: not tried as bar.pat.pat
  tmp.write("app/patches/bar.pat.pat", "#N vpatcher;");
  EXPECT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 1);
  EXPECT_STREQ(name, "bar.pat");

  std::strcpy(name, "helper");  // .help is never appended
  EXPECT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 1);
  EXPECT_STREQ(name, "helper");
  std::strcpy(name, "helper.help");
  EXPECT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);

  std::strcpy(name, "foo");
  EXPECT_EQ(locatefile_extended(name, &path, &type, nullptr, 0), 1);  // no types: no suffix rule
}

TEST_F(Locate, LinksAreFollowedOnlyByTheExtendedSearch) {
  tmp.mkdir("real");
  tmp.write("real/t.pat", "#N vpatcher;");
  tmp.link(tmp / "real/t.pat", "app/patches/s.pat");
  char name[KEL_MAX_FILENAME] = "s.pat";
  short path = 0, bin = 0;
  t_fourcc type = 0;
  ASSERT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);
  EXPECT_STREQ(name, "t.pat");
  EXPECT_EQ(name_of(path), tmp / "real/");
  EXPECT_EQ(locatefile("s.pat", &path, &bin), 1);
  std::strcpy(name, "s.pat");
  EXPECT_EQ(locatefilelist(name, &path, &type, kDocs, 2), 1);

  std::strcpy(name, "s");
  ASSERT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);  // suffix rule, then the link
  EXPECT_STREQ(name, "t.pat");

  short target = 0;
  char resolved[KEL_MAX_FILENAME] = "s.pat";
  ASSERT_EQ(path_resolvefile(resolved, patches, &target), 0);
  EXPECT_STREQ(resolved, "t.pat");
  std::strcpy(resolved, "lib");  // a plain entry resolves to itself; a folder gives no name
  ASSERT_EQ(path_resolvefile(resolved, path_getapppath(), &target), 0);
  EXPECT_STREQ(resolved, "");
  EXPECT_EQ(target, folder_id(app + "lib"));
}

TEST_F(Locate, NamesWithSeparatorsAreTriedAsPathsFirst) {
  tmp.mkdir("elsewhere");
  tmp.write("elsewhere/e.pat", "#N vpatcher;");
  tmp.write("app/patches/e.pat", "#N vpatcher;");
  std::string full = tmp / "elsewhere/e.pat";
  char name[KEL_MAX_FILENAME];
  std::strcpy(name, full.c_str());
  short path = 0;
  t_fourcc type = 0;
  ASSERT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);
  EXPECT_EQ(path, folder_id(tmp / "elsewhere"));
  EXPECT_STREQ(name, "e.pat");
  // A missing absolute name: only the collectives are asked for its last part.
  std::strcpy(name, (tmp / "gone/e.pat").c_str());
  EXPECT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 1);
  EXPECT_EQ(std::string(name), tmp / "gone/e.pat");
  // A relative name is searched for by the rest of the steps.
  std::strcpy(name, "./patches/e.pat");
  ASSERT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 0);
  EXPECT_EQ(path, patches);
}

TEST_F(Locate, CollectiveOnlyMode) {
  tmp.write("app/patches/y.pat", "#N vpatcher;");
  locatefile_setcollectiveonly(1);
  ConsoleCapture console;
  char name[KEL_MAX_FILENAME] = "y.pat";
  short path = 0, bin = 0;
  t_fourcc type = 0;
  EXPECT_EQ(locatefile_extended(name, &path, &type, kDocs, 2), 1);
  EXPECT_EQ(locatefile("y.pat", &path, &bin), 1);
  EXPECT_EQ(locatefiletype("y.pat", &path, FILETYPE_TEXT, 0), 1);
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"y.pat: no such file in collective", "y.pat: can't find in collective"}));
  locatefile_setcollectiveonly(0);
  EXPECT_EQ(locatefile("y.pat", &path, &bin), 0);
}

TEST_F(Locate, LongNamesNeverOverflowTheBuffer) {
  struct Buffer {
    char name[KEL_MAX_FILENAME];
    char canary[16];
  } b;
  std::memset(b.canary, 'C', sizeof b.canary);
  std::string stem(252, 's');  // with ".pat" it would need 257 bytes
  tmp.write("app/patches/" + stem.substr(0, 200) + ".pat", "#N vpatcher;");
  std::strcpy(b.name, stem.c_str());
  short path = 0;
  t_fourcc type = 0;
  EXPECT_EQ(locatefile_extended(b.name, &path, &type, kDocs, 2), 1);
  EXPECT_EQ(std::string(b.name), stem);
  for (char c : b.canary) EXPECT_EQ(c, 'C');
  std::string toolong(300, 'n');
  short bin;
  EXPECT_EQ(locatefile(toolong.c_str(), &path, &bin), 1);
}

}  // namespace
