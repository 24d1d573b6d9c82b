// File operations on path ids: information, creating files and folders, copying, temporary
// copies, replacing documents, folder iteration and dates.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "file_size_limit.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

// Fixture for calls that take a path id and a name. `folder` is the id of the temporary folder, so
// a test can put files on disk through `tmp`, run the call with `folder`, and then check both the
// returned code and what is really on disk.
class FileOps : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    folder = folder_id(tmp.path());
  }
  short folder = 0;
};

TEST_F(FileOps, InformationOfFilesFoldersAndLinks) {
  tmp.write("foo.pat", "#N vpatcher 10 10;");
  // The length 9 has to be given: the bytes contain zeros, and a string built from the bare
  // literal would end after the first byte.
  tmp.write("bin.pat", std::string("\x02\x00\x00\x00pkel\x00", 9));
  tmp.mkdir("sub");
  tmp.link(tmp / "foo.pat", "alias.pat");
  // `name` goes in and `spelling` is what the buffer must hold afterwards. The first row differs
  // only in case, so it passes only if the name is matched without regard to case and then
  // rewritten.
  struct {
    const char *name, *spelling;
    short sniff;
    t_fourcc type;
    uint32_t flags;
  } cases[] = {
      {"FOO.PAT", "foo.pat", 1, FILETYPE_TEXT, 0},  // stored spelling; sniffed as text
      {"bin.pat", "bin.pat", 1, FILETYPE_KELB, 0},
      {"bin.pat", "bin.pat", 0, FILETYPE_KELB, 0},  // no sniffing: the suffix's first type
      {"sub", "sub", 1, FILETYPE_FOLDER, PATH_FILEINFO_FOLDER},
      {"alias.pat", "alias.pat", 1, FILETYPE_TEXT, PATH_FILEINFO_ALIAS},
  };
  for (const auto &c : cases) {
    char name[KEL_MAX_FILENAME];
    // The call writes the stored spelling back into its argument, so each case needs a writable
    // buffer of full size instead of the literal.
    std::strcpy(name, c.name);
    // The marker in the third member lets the last check of the loop see whether the call wrote to
    // `unused`.
    t_fileinfo info{0, 0, 0xdeadbeef, 0};
    ASSERT_EQ(path_extendedfileinfo(name, folder, &info, nullptr, 0, c.sniff), 0) << c.name;
    EXPECT_STREQ(name, c.spelling);
    EXPECT_EQ(info.type, c.type) << c.name;
    EXPECT_EQ(info.flags, c.flags) << c.name;
    EXPECT_EQ(info.unused, 0xdeadbeefu) << "left untouched";
  }
  t_fileinfo info;
  // A missing name in a valid folder gives the File Manager's fnfErr, while a path id that stands
  // for no folder gives a plain -1. Callers can tell the two apart.
  EXPECT_EQ(path_fileinfo("missing", folder, &info), fnfErr);
  EXPECT_EQ(path_fileinfo("foo.pat", 12, &info), -1);  // no collective is open
  EXPECT_EQ(path_fileinfo("foo.pat", -4000, &info), -1);
}

TEST_F(FileOps, CreatingFilesKeepsWhatIsThere) {
  tmp.write("old.txt", std::string(100, 'k'));
  short ref = 0;
  // Creating over an existing file succeeds and hands back an open reference, which the test must
  // close. The 100 bytes written above would be gone if the call truncated.
  ASSERT_EQ(path_createfile("old.txt", folder, FILETYPE_TEXT, &ref), 0);
  FSClose(ref);
  EXPECT_EQ(tmp.read("old.txt"), std::string(100, 'k'));  // not truncated
  ASSERT_EQ(path_createfile("new.txt", folder, FILETYPE_TEXT, &ref), 0);
  // FSWrite takes the byte count by pointer and stores there how many bytes were written, so a
  // variable is needed.
  int32_t n = 3;
  FSWrite(ref, &n, "abc");
  FSClose(ref);
  EXPECT_EQ(tmp.read("new.txt"), "abc");
  // With a default folder set, path id 0 leads there: the file created below with path 0 turns up
  // in the temporary folder.
  path_setdefault(folder, 0);
  ASSERT_EQ(path_createfile("viadefault.txt", 0, 0, &ref), 0);
  FSClose(ref);
  EXPECT_TRUE(tmp.exists("viadefault.txt"));
  EXPECT_EQ(path_createfile("x", -4000, 0, &ref), -1);

  // Where the file system keeps types, "notypeinfo" makes files without one.
  uint8_t probe[4] = {1, 2, 3, 4};
  // Tries a user attribute on a file in the same folder. Where that fails the test ends here as
  // skipped; the checks above have already run by then.
  if (setxattr((tmp / "old.txt").c_str(), "user.kel.probe", probe, 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  FSSpec spec;
  FInfo fi;
  path_tospec(folder, "new.txt", &spec);
  ASSERT_EQ(FSpGetFInfo(&spec, &fi), noErr);
  EXPECT_EQ(fi.fdType, FILETYPE_TEXT);
  EXPECT_EQ(fi.fdCreator, TB_FOURCC('k', 'e', 'l', '2'));
  // The setting is not tied to a file or folder, so it stays on until cleared. It is switched back
  // right after the one file that needs it, or files created later would lose their type too.
  path_setnotypeinfo(1);
  ASSERT_EQ(path_createfile("untyped.txt", folder, FILETYPE_TEXT, &ref), 0);
  FSClose(ref);
  path_setnotypeinfo(0);
  path_tospec(folder, "untyped.txt", &spec);
  ASSERT_EQ(FSpGetFInfo(&spec, &fi), noErr);
  EXPECT_EQ(fi.fdType, 0u);
}

TEST_F(FileOps, CreatingFoldersNeverDeletesAFile) {
  short made = 0;
  ASSERT_EQ(path_createfolder(folder, "f", &made), 0);
  EXPECT_EQ(name_of(made), tmp / "f/");
  short again = 0;
  // Asking for a folder that exists is a success and yields the same id as the first call, so
  // callers need not look before creating.
  ASSERT_EQ(path_createfolder(folder, "f", &again), 0);
  EXPECT_EQ(again, made);
  tmp.write("doc.pat", "precious");
  // Here the name belongs to a file. The call fails and also resets `again`, which still held the
  // id of "f", so a caller that ignores the error is not left with the id of another folder.
  EXPECT_EQ(path_createfolder(folder, "doc.pat", &again), dupFNErr);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(tmp.read("doc.pat"), "precious");
  // A name of 300 characters is longer than the usual limit of 255 bytes for one file name. It
  // gets the same error as an empty name.
  EXPECT_EQ(path_createfolder(folder, std::string(300, 'n').c_str(), &again), bdNamErr);
  EXPECT_EQ(path_createfolder(folder, "", &again), bdNamErr);
  EXPECT_EQ(path_createfolder(-4000, "x", &again), -1);
}

TEST_F(FileOps, OpeningAndCreatingSysfiles) {
  t_sysfile *f = nullptr;
  // Opening for writing does not create: the missing file gives -1 and the pointer stays null.
  EXPECT_EQ(path_opensysfile("missing.txt", folder, &f, PATH_WRITE_PERM), -1);
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(path_createsysfile("made.txt", folder, FILETYPE_TEXT, &f), 0);
  t_atom_long n = 4;
  sysfile_write(f, &n, "made");
  sysfile_close(f);
  ASSERT_EQ(path_createsysfile("made.txt", folder, FILETYPE_TEXT, &f), 0);  // kept, not emptied
  // The length tells whether the second create emptied the file: 4 means that "made" is still
  // there, 0 would mean it was truncated.
  t_atom_long len;
  sysfile_geteof(f, &len);
  EXPECT_EQ(len, 4);
  sysfile_close(f);
  ASSERT_EQ(path_opensysfile("MADE.TXT", folder, &f, PATH_READ_PERM), 0);
  sysfile_close(f);
  EXPECT_EQ(path_opensysfile("x", 12, &f, PATH_READ_PERM), -1);
  EXPECT_EQ(path_createressysfile("x", folder, 0, &f), -1);
  EXPECT_EQ(path_openressysfile("x", folder, &f, 1), -1);
  short ref;
  // The file exists but holds plain text, so the error is about the resource map and not fnfErr.
  // The reference is set to -1 and must not be closed.
  EXPECT_EQ(path_openresfile("made.txt", folder, &ref, 1), mapReadErr);  // not a resource file
  EXPECT_EQ(ref, -1);
  ASSERT_EQ(path_openfile("made.txt", folder, &ref, fsRdPerm), 0);
  EXPECT_GT(ref, 0);
  FSClose(ref);
  EXPECT_EQ(path_openfile("missing", folder, &ref, fsRdPerm), fnfErr);
}

// Resource files by name and path id go to the Resource Manager: made (an old one replaced by
// an empty one), opened, and refused when they are no resource file or no regular file.
TEST_F(FileOps, ResourceFilesByPathId) {
  const ResType kData = TB_FOURCC('D', 'A', 'T', 'A');
  // Creating and opening resource files changes the current one, which is global to the process.
  // It is remembered here and put back at the end of the test.
  int16_t saved = CurResFile();
  short ref = 0;
  ASSERT_EQ(path_createresfile("r.rsrc", folder, FILETYPE_TEXT, &ref), 0);
  ASSERT_GT(ref, 0);
  Handle h = NewHandle(3);
  std::memcpy(*h, "abc", 3);
  // AddResource works on the current resource file, so this also relies on path_createresfile
  // having made the new file current. Afterwards the handle belongs to the Resource Manager:
  // CloseResFile writes it out and releases it, and the test must not dispose of it.
  AddResource(h, kData, 128, nullptr);
  ASSERT_EQ(ResError(), noErr);
  CloseResFile(ref);
  ASSERT_EQ(ResError(), noErr);
  t_fileinfo info;
  ASSERT_EQ(path_fileinfo("r.rsrc", folder, &info), 0);
  EXPECT_EQ(info.creator, TB_FOURCC('k', 'e', 'l', '2'));

  ASSERT_EQ(path_openresfile("R.RSRC", folder, &ref, fsRdPerm), 0);
  // Get1Resource looks in the current resource file alone, so finding the data proves that it came
  // from the file just opened.
  Handle back = Get1Resource(kData, 128);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(*back, 3), "abc");
  CloseResFile(ref);

  ASSERT_EQ(path_createresfile("r.rsrc", folder, FILETYPE_TEXT, &ref), 0);  // made anew, empty
  // Count1Types also looks only at the current file. The DATA resource stored earlier would make
  // this 1 if the old contents had survived.
  EXPECT_EQ(Count1Types(), 0);
  CloseResFile(ref);

  tmp.write("plain.txt", "not a resource file");
  // A plain open for reading on a pipe blocks until a writer appears. A missing check for regular
  // files would therefore hang the test instead of failing it.
  ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0600), 0);
  struct Case {
    const char *name;
    short path;
    short expected;
  } refusals[] = {
      {"missing.rsrc", folder, fnfErr},
      {"plain.txt", folder, mapReadErr},
      {"pipe", folder, fnfErr},  // refused at once, not waited on
      {"r.rsrc", 4000, -1},
  };
  for (const auto &c : refusals) {
    // Cleared before each case, so the -1 expected below must have been written by this very call.
    ref = 0;
    EXPECT_EQ(path_openresfile(c.name, c.path, &ref, fsRdPerm), c.expected) << c.name;
    EXPECT_EQ(ref, -1) << c.name;
  }
  EXPECT_EQ(path_createresfile("x.rsrc", 4000, 0, &ref), -1);
  if (saved) UseResFile(saved);
}

TEST_F(FileOps, CopyingReplacesInOneStep) {
  tmp.mkdir("to");
  short to = folder_id(tmp / "to");
  tmp.write("a.txt", "new contents");
  tmp.write("to/b.txt", "old");
  // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so permissions
  // taken from a fresh copy would show up in the check below.
  chmod((tmp / "to/b.txt").c_str(), 0640);
  EXPECT_EQ(path_copyfile(folder, "a.txt", to, "b.txt"), 0);
  EXPECT_EQ(tmp.read("to/b.txt"), "new contents");
  struct stat st;
  ASSERT_EQ(stat((tmp / "to/b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's permissions stay";
  // An empty destination name means the source's own name, so the copy arrives as to/a.txt.
  EXPECT_EQ(path_copyfile(folder, "a.txt", to, ""), 0);
  EXPECT_EQ(tmp.read("to/a.txt"), "new contents");
  EXPECT_EQ(path_copyfile(folder, "missing", to, "b.txt"), fnfErr);
  EXPECT_EQ(tmp.read("to/b.txt"), "new contents");
  std::vector<std::string> left;
  // Directory iteration has no fixed order, hence the sort before comparing. Comparing the whole
  // list makes a leftover file under whatever name fail the test.
  for (auto &e : std::filesystem::directory_iterator(tmp / "to")) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "b.txt"})) << "no temporary copies left behind";

  ASSERT_EQ(path_deletefile("a.txt", to), 0);
  EXPECT_FALSE(tmp.exists("to/a.txt"));
  EXPECT_EQ(path_deletefile("a.txt", to), fnfErr);
}

TEST_F(FileOps, TemporaryCopiesArePrivateAndGoAtQuit) {
  tmp.write("x.aif", "sound");
  // Moves the system's temporary folder into the test's own, so the place of the copies can be
  // checked. It has to be set before the first copy is made, and it is removed at the end because
  // the environment is shared by the whole process.
  setenv("TMPDIR", tmp.mkdir("systemp").c_str(), 1);
  short id1 = 0, id2 = 0;
  char n1[KEL_MAX_FILENAME], n2[KEL_MAX_FILENAME];
  ASSERT_EQ(path_copytotempfile(folder, "x.aif", &id1, n1), 0);
  ASSERT_EQ(path_copytotempfile(folder, "x.aif", &id2, n2), 0);
  EXPECT_STRNE(n1, n2);
  // Both copies of the same file share one private folder and are told apart by name alone.
  EXPECT_EQ(id1, id2);
  for (const char *n : {n1, n2}) {
    std::string s = n;
    EXPECT_EQ(s[0], 'u');
    EXPECT_EQ(s.substr(s.size() - 4), ".aif");
  }
  // Kept as a string because `id1` is passed to further calls below, and the folder has to be
  // checked once more after the deletion.
  std::string where = name_of(id1);
  EXPECT_EQ(where.substr(0, (tmp / "systemp/").size()), tmp / "systemp/");
  struct stat st;
  ASSERT_EQ(stat(where.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  t_sysfile *f;
  ASSERT_EQ(path_opensysfile(n1, id1, &f, PATH_READ_PERM), 0);
  Handle h;
  // The call allocates the handle, and the caller owns it and disposes of it.
  sysfile_readtohandle(f, &h);
  EXPECT_EQ(std::string(*h, (size_t)GetHandleSize(h)), "sound");
  DisposeHandle(h);
  sysfile_close(f);
  EXPECT_EQ(path_copytotempfile(folder, "missing.aif", &id1, n1), -1);
  // A name reaching into a subfolder whose name has a dot: the suffix is the file's own.
  tmp.mkdir("sounds.d");
  tmp.write("sounds.d/y", "sub");
  char n3[KEL_MAX_FILENAME];
  ASSERT_EQ(path_copytotempfile(folder, "sounds.d/y", &id1, n3), 0);
  // Taking the suffix from the first dot of "sounds.d/y" would give ".d/y" and put a slash into
  // the new name, pointing into a folder that does not exist.
  EXPECT_EQ(std::strchr(n3, '/'), nullptr) << n3;
  EXPECT_EQ(std::strchr(n3, '.'), nullptr) << n3;
  std::ifstream copy(where + n3, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "sub");
  path_deletetempfiles();
  EXPECT_NE(stat((where + n2).c_str(), &st), 0);
  EXPECT_NE(stat(where.c_str(), &st), 0) << "the private folder goes once empty";
  unsetenv("TMPDIR");
}

TEST_F(FileOps, ReplacingADocumentNeverLosesIt) {
  tmp.write("doc.pat", "old document");
  tmp.write("doc.pat61", "new document");
  ConsoleCapture console;
  EXPECT_EQ(path_renamebycopy("doc.pat61", "doc.pat", folder, FILETYPE_KELB), 0);
  EXPECT_EQ(tmp.read("doc.pat"), "new document");
  EXPECT_EQ(tmp.read("doc.pat61"), "new document");  // the source stays
  // No file called "same" was written, so the 0 shows that equal names return before the source is
  // looked at.
  EXPECT_EQ(path_renamebycopy("same", "same", folder, 0), 0);
  // A source that cannot be read: the document stays whole and the error is reported.
  EXPECT_EQ(path_renamebycopy("gone.pat61", "doc.pat", folder, FILETYPE_KELB), fnfErr);
  EXPECT_EQ(tmp.read("doc.pat"), "new document");
  EXPECT_TRUE(console.has(error_line("gone.pat61: error -43 renaming file")));
}

// Failures say what failed in the system's own words: reading the source, making the
// destination, or copying the data; the document stays whole in each case.
TEST_F(FileOps, ReplacingADocumentReportsWhatFailed) {
  tmp.write("doc.pat", "old document");
  tmp.write("new.pat", std::string(100000, 'x'));
  tmp.mkdir("folder.pat");
  const std::string longname = std::string(300, 'n') + ".pat";
  // The line names the file at fault: the source when reading it fails, the destination when it
  // cannot be made. The numbers are File Manager codes, -43 being fnfErr and -37 bdNamErr.
  struct Case {
    std::string src, dst, line;
  } cases[] = {
      {"missing.pat", "doc.pat", "missing.pat: error -43 renaming file"},
      {"new.pat", longname, longname + ": error -37 creating file"},
      {"new.pat", "folder.pat", "folder.pat: error -38 creating file"},
  };
  for (const auto &c : cases) {
    // A new capture for each case, so a message from an earlier one cannot satisfy the check.
    ConsoleCapture console;
    EXPECT_NE(path_renamebycopy(c.src.c_str(), c.dst.c_str(), folder, FILETYPE_KELB), 0) << c.line;
    EXPECT_TRUE(console.has(error_line(c.line))) << c.line;
  }
  // The data do not fit: the copy fails on the way.
  ConsoleCapture console;
  short err = 0;
  // The limit covers only this call. new.pat has 100000 bytes and 1000 may be written, so the copy
  // breaks off after it has started. The old document can only survive if the partial data did not
  // go straight into it.
  with_file_size_limit(1000, [&] { err = path_renamebycopy("new.pat", "doc.pat", folder, FILETYPE_KELB); });
  EXPECT_EQ(err, ioErr);
  EXPECT_TRUE(console.has(error_line("new.pat: error -36 renaming file")));
  EXPECT_EQ(tmp.read("doc.pat"), "old document");
}

// Copying onto a link writes through to the link's target: the link stays, the target gets
// the new contents.
TEST_F(FileOps, CopyingOntoALinkWritesThroughIt) {
  tmp.mkdir("elsewhere");
  tmp.write("elsewhere/target.txt", "stale");
  tmp.link(tmp / "elsewhere/target.txt", "link.txt");
  tmp.write("a.txt", "fresh");
  ASSERT_EQ(path_copyfile(folder, "a.txt", folder, "link.txt"), 0);
  // is_symlink looks at the entry itself. Had the copy been moved over the link's name, the
  // contents would read the same through that name, but a regular file would stand here and the
  // target would still be stale.
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.txt"));
  EXPECT_EQ(tmp.read("elsewhere/target.txt"), "fresh");
  tmp.write("b.txt", "renamed");
  ASSERT_EQ(path_renamebycopy("b.txt", "link.txt", folder, FILETYPE_TEXT), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.txt"));
  EXPECT_EQ(tmp.read("elsewhere/target.txt"), "renamed");
  tmp.link(tmp / "nowhere.txt", "dangling.txt");
  // A link without a target is refused, and the missing target is not created on the way.
  EXPECT_EQ(path_copyfile(folder, "a.txt", folder, "dangling.txt"), fnfErr);
  EXPECT_FALSE(tmp.exists("nowhere.txt"));
}

TEST_F(FileOps, IteratingAFolder) {
  tmp.mkdir("it");
  tmp.write("it/b.xyz", "");
  tmp.write("it/a.txt", "");
  tmp.mkdir("it/s");
  tmp.write("it/C.pat", "");
  void *it = path_openfolder(folder_id(tmp / "it"));
  ASSERT_NE(it, nullptr);
  std::vector<std::pair<t_fourcc, std::string>> seen;
  t_fourcc type;
  char name[KEL_MAX_FILENAME];
  // Each call fills in type and name for one entry and gives 0 at the end. The files are empty, so
  // the types can come only from the suffixes: "C.pat" is listed as kelb and the unknown ".xyz" as
  // 0.
  while (path_foldernextfile(it, &type, name)) {
    seen.emplace_back(type, name);
    if (std::string(name) == "s") {
      FSSpec spec;
      // The spec belongs to the entry returned last, so it has to be fetched inside the loop,
      // before the next step.
      ASSERT_EQ(path_foldergetspec(it, &spec, 1), 0);
      EXPECT_EQ(genpath(&spec), folder_id(tmp / "it/s"));
    }
  }
  // The order ignores case: by byte value the capital C of "C.pat" would come before "a.txt".
  EXPECT_EQ(seen, (std::vector<std::pair<t_fourcc, std::string>>{
                      {FILETYPE_TEXT, "a.txt"}, {0, "b.xyz"}, {FILETYPE_KELB, "C.pat"}, {FILETYPE_FOLDER, "s"}}));
  EXPECT_EQ(path_foldernextfile(it, &type, name), 0);
  path_closefolder(it);
  EXPECT_EQ(path_openfolder(10), nullptr);
  EXPECT_EQ(path_openfolder(-4000), nullptr);
}

// Dates are the Toolbox's seconds from 1904 in local time, whole seconds cut from the file's
// time. Each case sets the file's time and the time zone, so the answer is exact.
TEST_F(FileOps, ModificationDates) {
  // The pointer from getenv may go stale once setenv runs, so the value is copied before the loop
  // changes it.
  const char *saved = getenv("TZ");
  std::string oldtz = saved ? saved : "";
  // 2082844800 is the number of seconds from 1904 to 1970: 66 years with 17 leap days are 24107
  // days of 86400 seconds. The first row gives 3782844800, which fits an unsigned 32-bit number
  // but not a signed one. The other zones add or subtract their offset, such as 3600 for CET in
  // winter.
  struct Case {
    const char *tz;
    time_t when;  // UTC seconds from 1970
    long nanos;
    uint32_t expected;
  } cases[] = {
      {"UTC0", 1700000000, 0, 1700000000u + 2082844800u},
      {"UTC0", 1700000000, 999999999, 1700000000u + 2082844800u},  // cut, never rounded up
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1700000000, 500000000, 1700000000u + 3600u + 2082844800u},  // winter
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1690000000, 0, 1690000000u + 7200u + 2082844800u},          // summer
      {"EST5EDT,M3.2.0,M11.1.0", 1700000000, 0, 1700000000u - 18000u + 2082844800u},
  };
  tmp.write("f", "x");
  tmp.mkdir("d");
  short sub = folder_id(tmp / "d");
  for (const auto &c : cases) {
    setenv("TZ", c.tz, 1);
    // Makes the C library take up the new TZ before the dates are converted.
    tzset();
    struct timespec times[2] = {{c.when, c.nanos}, {c.when, c.nanos}};
    ASSERT_EQ(utimensat(AT_FDCWD, (tmp / "f").c_str(), times, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (tmp / "d").c_str(), times, 0), 0);
    uint32_t date = 0;
    ASSERT_EQ(path_getfilemoddate("f", folder, &date), 0);
    EXPECT_EQ(date, c.expected) << c.tz << " " << c.when;
    // Cleared so that the folder's check cannot pass on the answer left by the file's.
    date = 0;
    ASSERT_EQ(path_getmoddate(sub, &date), 0);
    EXPECT_EQ(date, c.expected) << c.tz << " " << c.when;
  }
  // An unset TZ is not the same as an empty one, so it is removed again instead of being set to
  // "".
  if (saved)
    setenv("TZ", oldtz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  uint32_t date = 0;
  EXPECT_EQ(path_getfilemoddate("f", -4000, &date), -1);
  EXPECT_EQ(path_getfilemoddate("missing", folder, &date), fnfErr);
}

}  // namespace
