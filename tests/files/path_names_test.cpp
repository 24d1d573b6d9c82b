// Path names: every spelling the conversions take, names to file specs and back, separators.
#include <cstring>
#include <string>

#include "app_fixture.h"

namespace {

// The folders are made before start(), which records the support folder as it runs. support ends
// in a slash, as app does, so names can be joined straight onto either.
class PathNames : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    support = tmp.mkdir("app/Orrelwick") + "/";
    tmp.mkdir("app/patches");
    start();
  }
  std::string support;
};

// Works on its own copy, so the caller's string keeps its slashes.
std::string backslashed(std::string s) {
  for (char &c : s)
    if (c == '/') c = '\\';
  return s;
}

TEST_F(PathNames, ConformTable) {
  // Many rows are built from this folder, so a wrong one stops the test here instead of failing
  // them one by one.
  ASSERT_EQ(name_of(path_getsupportpath()), support);
  // Style picks the separator: 2 colon, 3 slash, 4 backslash. Type picks what the name is relative
  // to, as the groups below say. With colons, a leading ':' means relative and '^' the root, so
  // ":a:b" becomes "./a/b" and "^:x:y" becomes "/x/y". The rows that fail expect an empty result.
  struct Case {
    long style, type;
    std::string in, out;
    short result;
  } cases[] = {
      // Keeping the kind, changing the separators.
      {3, 0, "C:\\a\\b.txt", "C:/a/b.txt", 0},
      {3, 0, ":a:b", "./a/b", 0},
      {3, 0, "^x", "/x", 0},
      {3, 0, "^:x:y", "/x/y", 0},
      {2, 0, "C:/a/b", "C:a:b", 0},
      {4, 0, "C:/a/b", "C:\\a\\b", 0},
      {3, 0, "abc", "abc:/", 0},  // a bare name is a volume name
      {3, 0, "", "", 0},
      {1, 0, "C:\\x", "C:/x", 0},  // native is slash here
      {9, 0, ":x", "./x", 0},      // unknown styles are slash
      {2, 0, "/home/u/x", "^:home:u:x", 0},
      {3, 0, "/home/u/x", "/home/u/x", 0},  // a POSIX path passes unchanged
      {3, 0, "Q52:\\lib\\x", "Q52:/lib/x", 0},
      // Absolute.
      {3, 1, "./x/y", app + "x/y", 0},
      {3, 1, ":x:y", app + "x/y", 0},
      {4, 1, "./x/y", backslashed(app) + "x\\y", 0},
      {3, 1, "/home/u/a.pat", "/home/u/a.pat", 0},
      {3, 1, "C:/x", "C:/x", 0},
      {3, 1, "Q52:/lib/x", support + "lib/x", 0},
      {3, 1, "q52:/lib/x", support + "lib/x", 0},  // either case of the Q
      // Relative to the application folder.
      {3, 2, app + "patches/a.pat", "./patches/a.pat", 0},
      {3, 2, "./already", "./already", 0},
      {3, 2, "/elsewhere/x", "", -1},
      {3, 2, "Q52:/x", "", -1},
      {2, 2, app + "p/a", ":p:a", 0},
      // Boot-relative: the root is the boot volume.
      {3, 3, "/home/u/x", "/home/u/x", 0},
      {3, 3, "./x", app + "x", 0},
      {3, 3, "C:/x", "", -1},
      // Relative to the support folder.
      {3, 4, support + "lib/x", "Q52:/lib/x", 0},
      {2, 4, support + "lib/x", "Q52:lib:x", 0},
      {3, 4, "Q52:/lib/x", "Q52:/lib/x", 0},
      {3, 4, "./x", "", -1},
      {3, 4, "/not/support/x", "", -1},
  };
  for (const auto &c : cases) {
    char out[KEL_MAX_PATH];
    // Old contents show that a failing call empties the buffer and does not leave it as it was.
    std::strcpy(out, "junk");
    short r = path_nameconform(c.in.c_str(), out, c.style, c.type);
    EXPECT_EQ(r, c.result) << c.in << " style " << c.style << " type " << c.type;
    EXPECT_EQ(std::string(out), c.out) << c.in << " style " << c.style << " type " << c.type;
  }
  char out[8];
  EXPECT_EQ(path_nameconform(nullptr, out, 3, 0), -1);
  EXPECT_EQ(path_nameconform("x", nullptr, 3, 0), -1);
  // A result longer than the destination is an error, never an overflow.
  char small[8] = "1234567";
  // The name needs 13 bytes with its end mark and the buffer has 8. The call fails and leaves an
  // empty string, not a cut-off name.
  EXPECT_EQ(path_nameconform_n("/a/long/name", small, sizeof small, 3, 0), -1);
  EXPECT_EQ(small[0], 0);
}

TEST_F(PathNames, SupportRelativeFailsWithoutASupportFolder) {
  path_reset();  // no support folder recorded
  char out[KEL_MAX_PATH];
  // This name converts in the table above, so the failure comes from the lost support folder
  // alone.
  EXPECT_EQ(path_nameconform((support + "lib/x").c_str(), out, 3, 4), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(path_nameconform("Q52:/x", out, 3, 1), -1);
  EXPECT_EQ(path_nameconform("./x", out, 3, 1), -1);  // nor an application folder
}

TEST_F(PathNames, SeparatorsAndKinds) {
  // Having a separator and being path-like are separate answers: "sub/x.pat" has one but counts as
  // a plain name, while "a\\b" is path-like. relkind is 1 for a leading colon, 2 for a leading dot
  // and 0 for a name that is not relative.
  struct {
    const char *name;
    char sep;
    short has, pathlike, relkind;
  } cases[] = {
      {"C:\\x", '\\', 1, 1, 0}, {"C:/x", '/', 1, 1, 0}, {"vol:x", ':', 1, 1, 0}, {"abc", 0, 0, 0, 0},
      {"/a", '/', 1, 1, 0},     {"sub/x.pat", '/', 1, 0, 0}, {":a:b", ':', 1, 1, 1}, {"./a", '/', 1, 1, 2},
      {".\\a", '\\', 1, 1, 2},  {"a\\b", '\\', 1, 1, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(path_getseparator(c.name), c.sep) << c.name;
    // 7 is no valid answer, so both values must be written even for a name without a separator.
    short pathlike = 7, kind = 7;
    EXPECT_EQ(path_namehasseparator(c.name, &pathlike), c.has) << c.name;
    EXPECT_EQ(pathlike, c.pathlike) << c.name;
    EXPECT_EQ(path_nameisrelative(c.name, &kind), c.relkind != 0) << c.name;
    EXPECT_EQ(kind, c.relkind) << c.name;
  }
}

TEST_F(PathNames, NamesToSpecs) {
  tmp.write("app/patches/a.pat", "x");
  FSSpec spec;
  short isfile = 9;
  ASSERT_EQ(path_nametospec((app + "patches").c_str(), &spec, &isfile), 0);
  EXPECT_EQ(isfile, 0);
  // A folder's spec has an empty name, and genpath then gives the folder itself. For the file
  // below, genpath gives the same id because the file lies in that folder.
  EXPECT_EQ(spec.name[0], 0);
  short patches = genpath(&spec);
  EXPECT_EQ(name_of(patches), app + "patches/");
  ASSERT_EQ(path_nametospec("./patches/a.pat", &spec, &isfile), 0);
  EXPECT_EQ(isfile, 1);
  EXPECT_EQ(genpath(&spec), patches);
  ASSERT_EQ(path_nametospec((app + "patches/new.pat").c_str(), &spec, &isfile), 0);  // a file still to be made
  EXPECT_EQ(isfile, 1);
  EXPECT_EQ(std::string((char *)spec.name + 1, spec.name[0]), "new.pat");
  ASSERT_EQ(path_nametospec("/", &spec, &isfile), 0);
  EXPECT_EQ(spec.parID, fsRtDirID);
  // Names that cannot be had fail cleanly.
  EXPECT_EQ(path_nametospec("C:/x/y", &spec, &isfile), -1);  // a drive of another system
  EXPECT_EQ(path_nametospec("abc", &spec, &isfile), -1);     // an unknown volume
  // A missing file is accepted, as new.pat shows, but the folder it would lie in has to exist.
  EXPECT_EQ(path_nametospec((app + "nofolder/x").c_str(), &spec, &isfile), -1);
  // 300 characters do not fit the spec's name, whose length byte ends at 255.
  EXPECT_EQ(path_nametospec((app + std::string(300, 'n')).c_str(), &spec, &isfile), -1);
  EXPECT_EQ(path_nametospec((app + "x.LNK").c_str(), &spec, &isfile), 0);  // no shortcut: the name stays
}

TEST_F(PathNames, PathIdsToNamesAndBack) {
  tmp.mkdir("app/patches/sub");
  tmp.write("app/patches/a.pat", "x");
  tmp.mkdir("real");
  tmp.write("real/t.pat", "x");
  tmp.link(tmp / "real/t.pat", "app/patches/s.pat");
  short id = -999;
  char file[KEL_MAX_FILENAME];
  ASSERT_EQ(path_frompathname((app + "patches").c_str(), &id, file), 0);
  EXPECT_STREQ(file, "");
  short patches = id;
  ASSERT_EQ(path_frompathname((app + "patches/missing.pat").c_str(), &id, file), 0);
  EXPECT_EQ(id, patches);
  EXPECT_STREQ(file, "missing.pat");
  // Upper and lower case are taken as equal here, unlike in the look-up of folder names, and the
  // answer gives the spelling on disk.
  ASSERT_EQ(path_frompathname((app + "PATCHES/A.PAT").c_str(), &id, file), 0);
  EXPECT_EQ(id, patches);
  EXPECT_STREQ(file, "a.pat");  // the stored spelling
  ASSERT_EQ(path_frompathname((app + "patches/s.pat").c_str(), &id, file), 0);
  EXPECT_EQ(name_of(id), tmp / "real/");  // a link is followed to its target
  EXPECT_STREQ(file, "t.pat");

  char name[KEL_MAX_PATH];
  // The last argument asks whether the file must exist. With 0 the missing b.pat still gets a
  // name, while path_topathname refuses it.
  EXPECT_EQ(path_topotentialname(patches, "a.pat", name, 1), 0);
  EXPECT_EQ(std::string(name), app + "patches/a.pat");
  EXPECT_EQ(path_topotentialname(patches, "b.pat", name, 0), 0);
  EXPECT_EQ(std::string(name), app + "patches/b.pat");
  EXPECT_EQ(path_topathname(patches, "b.pat", name), -1);
  // An empty file name asks for the folder itself, whose name ends in a slash.
  EXPECT_EQ(path_topathname(patches, "", name), 0);
  EXPECT_EQ(std::string(name), app + "patches/");
  EXPECT_EQ(path_topathname(12, "a.pat", name), -1);     // no collective is open
  EXPECT_EQ(path_topathname(-3000, "a.pat", name), -1);  // no such id

  ConsoleCapture guard;
  path_pathtest(gensym((app + "patches/a.pat").c_str()));
  path_pathtest(gensym("/no/such/file"));
  // A path that is found posts its result and its full name; one that fails posts the result line
  // alone.
  EXPECT_EQ(guard.lines(), (std::vector<std::string>{"result is 0", "filename is " + app + "patches/a.pat and vol is 0",
                                                      "result is -1"}));
}

}  // namespace
