// The Resource Manager: files, the chain, look-ups by id, name and index, string lists,
// the program's swapped types, damaged files, and the program's own compiled resources.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "platform/toolbox/resource_file.h"
#include "tools/resource_text.h"
#include "shell/resource_byteswap.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/palettes.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "param_name.h"

namespace {

const ResType kSTRL = TB_FOURCC('S', 'T', 'R', '#');
const ResType kPREF = TB_FOURCC('P', 'R', 'E', 'F');

// A failed compile or build is reported with EXPECT rather than ASSERT, because ASSERT returns
// without a value and so only works in a void function. After a failure the caller still gets an
// image, possibly an empty one, and its own check on the opened file has to stop the test.
std::vector<uint8_t> compile(const std::string &src) {
  std::vector<tbx::ResourceItem> items;
  std::string err;
  EXPECT_TRUE(tbx::rez_compile(src, &items, &err)) << err;
  std::vector<uint8_t> image;
  EXPECT_TRUE(tbx::resfile_build(items, &image));
  return image;
}

// Reads a Pascal string: the first byte is the length and the text follows without a closing NUL.
// The bytes 5, 'h', 'e', 'l', 'l', 'o' give "hello".
std::string str(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

// Opens compiled source as a file in memory for one test, restoring the current file after.
struct MemFile {
  // Members are initialised in the order they stand here, whatever the constructor's list says.
  // The image must come before ref, which is opened from its bytes, and saved must also come
  // before ref, because opening a file makes it the current one.
  std::vector<uint8_t> image;
  int16_t saved = CurResFile();
  int16_t ref;
  explicit MemFile(const std::string &src) : image(compile(src)), ref(tb_openresmemory(image.data(), Size(image.size()))) {}
  ~MemFile() {
    // The destructor's body runs before the members are destroyed, so the file is closed while its
    // image still exists.
    CloseResFile(ref);
    if (saved) UseResFile(saved);
  }
};

// The raw string passes \xE9 on as four characters for the resource compiler to decode, while the
// ellipsis arrives as UTF-8 and is expected back as the single byte 0xC9. The tests count on the
// order and number here: three types with 'STR#' first, two 'TEXT' resources, and five strings of
// which the third is really empty.
const char *kSource = R"(
  resource 'STR#' 200 "list" { strings "one" "two" "" "caf\xE9" "…" }
  resource 'TEXT' 128 "hello" { text "Hello" }
  resource 'TEXT' 129 { text "second" }
  resource 'PREF' 333 { text "kel setslop 25;" }
)";

TEST(ResourceManager, FindsByTypeIdAndName) {
  MemFile f(kSource);
  ASSERT_GT(f.ref, 0);
  Handle h = GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 128);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 5);
  EXPECT_EQ(std::memcmp(*h, "Hello", 5), 0);
  // A second look-up must return the handle already loaded, not a fresh copy, so changes made
  // through one are seen through the other.
  EXPECT_EQ(GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 128), h) << "one handle per resource";
  Str255 name;
  int16_t id;
  ResType type;
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(id, 128);
  EXPECT_EQ(type, TB_FOURCC('T', 'E', 'X', 'T'));
  EXPECT_EQ(str(name), "hello");
  // The length byte is written as a hex escape, which takes in every hex digit that follows. It
  // ends here because 'h' is not one; a name beginning with a to f would need its literal split
  // after the length.
  EXPECT_EQ(GetNamedResource(TB_FOURCC('T', 'E', 'X', 'T'), (const uint8_t *)"\x05hello"), h);
  EXPECT_EQ(GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 999), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(Count1Resources(TB_FOURCC('T', 'E', 'X', 'T')), 2);
  // Indexes count from 1, so 2 is the last 'TEXT' resource, "second", with 6 bytes.
  Handle second = Get1IndResource(TB_FOURCC('T', 'E', 'X', 'T'), 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetHandleSize(second), 6);
  EXPECT_EQ(Count1Types(), 3);
  ResType t;
  Get1IndType(&t, 1);
  EXPECT_EQ(t, kSTRL);
}

struct IndCase {
  int16_t list, index;
  std::string expected;
};

class GetIndStringTest : public testing::TestWithParam<IndCase> {};

TEST_P(GetIndStringTest, ItemOrEmpty) {
  MemFile f(kSource);
  Str255 s;
  // Puts a false length in the buffer first. An empty result then proves that GetIndString wrote a
  // zero length itself, and did not just leave the buffer alone.
  s[0] = 99;
  GetIndString(s, GetParam().list, GetParam().index);
  EXPECT_EQ(str(s), GetParam().expected);
}

// List 200 has five strings. Item 3 exists and is empty, items 6, 0 and -1 lie outside the list,
// and list 201 does not exist; all of these must read as an empty string.
INSTANTIATE_TEST_SUITE_P(Items, GetIndStringTest,
                         testing::Values(IndCase{200, 1, "one"}, IndCase{200, 2, "two"}, IndCase{200, 3, ""},
                                         IndCase{200, 4, "caf\xE9"}, IndCase{200, 5, "\xC9"}, IndCase{200, 6, ""},
                                         IndCase{200, 0, ""}, IndCase{200, -1, ""}, IndCase{201, 1, ""}),
                         [](const testing::TestParamInfo<IndCase> &i) {
                           // Googletest takes only letters, digits and underscores in a test name,
                           // so the minus sign of index -1 cannot go in as it is.
                           return "List" + param_number(i.param.list) + "Item" + param_number(i.param.index);
                         });

TEST(ResourceManager, ChainSearchesDownFromTheCurrentFile) {
  // The file opened last is searched first. At the end of the test upper is destroyed before
  // lower, so each one puts back the file that was current when it was opened.
  MemFile lower(R"(resource 'TEXT' 1 { text "low" } resource 'TEXT' 2 { text "low2" })");
  MemFile upper(R"(resource 'TEXT' 1 { text "up" })");
  EXPECT_EQ(CurResFile(), upper.ref);
  Handle h = GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, 2), "up");
  EXPECT_NE(GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 2), nullptr) << "found further down";
  EXPECT_EQ(Get1Resource(TB_FOURCC('T', 'E', 'X', 'T'), 2), nullptr) << "only the current file";
  // The search starts at the current file and goes on only to files opened before it. With lower
  // current, upper's own 'TEXT' 1 is passed over and "low" is found.
  UseResFile(lower.ref);
  h = GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 1);
  EXPECT_EQ(std::string(*h, 3), "low");
  UseResFile(upper.ref);
  // An unknown reference number sets an error and leaves the current file as it was, so later
  // look-ups still start at upper.
  UseResFile(12345);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), upper.ref);
}

TEST(ResourceManager, DetachedHandlesBelongToTheCaller) {
  MemFile f(kSource);
  Handle h = GetResource(kPREF, 333);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(HGetState(h) & kHandleResourceBit);
  DetachResource(h);
  EXPECT_FALSE(HGetState(h) & kHandleResourceBit);
  // The detached handle is still allocated at this point, so a different handle can only mean that
  // the resource was loaded afresh.
  Handle again = GetResource(kPREF, 333);
  EXPECT_NE(again, h);
  // After DetachResource the caller frees the handle with DisposeHandle. A handle that still
  // belongs to the file goes back through ReleaseResource, as the next line does.
  DisposeHandle(h);
  ReleaseResource(again);
  EXPECT_FALSE(tb_handle_isvalid(again));
  // Releasing drops only the loaded copy. The resource stays in the file and can be loaded again.
  EXPECT_NE(GetResource(kPREF, 333), nullptr);
}

TEST(ResourceManager, HandlesDisposedByTheCallerAreNotHandedOutAgain) {
  // Declared outside the inner block so that it outlives the file, and the checks after the block
  // can show that closing left it alone.
  Handle other = nullptr;
  {
    MemFile f(kSource);
    Handle h = GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 128);
    ASSERT_NE(h, nullptr);
    DisposeHandle(h);             // wrongly, instead of ReleaseResource
    // The 7 bytes differ from the 5 of "Hello", so a mix-up of the two handles also shows in the
    // sizes checked below.
    other = NewHandle(7);         // may well get the freed handle's place
    Handle again = GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 128);
    ASSERT_TRUE(tb_handle_isvalid(again));
    EXPECT_NE(again, other);
    ASSERT_EQ(GetHandleSize(again), 5);
    EXPECT_EQ(std::memcmp(*again, "Hello", 5), 0);
    ReleaseResource(other);  // not a resource
    EXPECT_EQ(ResError(), resNotFound);
  }
  // Closing the file disposed only its own handles.
  EXPECT_TRUE(tb_handle_isvalid(other));
  EXPECT_EQ(GetHandleSize(other), 7);
  DisposeHandle(other);
}

// Swaps 'Rect' resources of the program as the registered procedure does.
TEST(ResourceManager, ProgramTypesComeOutInTheProcessorsOrder) {
  // The swap procedure is shared by all open files, so it is set before anything is loaded and
  // cleared at the end; otherwise later tests would get their resources swapped too.
  tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
  MemFile f(R"(resource 'Rect' 128 { rect 1 2 3 4 } resource 'TEXT' 5 { word 0x0102 })");
  Handle h = GetResource(TB_FOURCC('R', 'e', 'c', 't'), 128);
  ASSERT_NE(h, nullptr);
  Rect r;
  // The source gives the four words in the order top, left, bottom, right. Each is stored high
  // byte first, so without the swap a top of 1 would read as 256 on a little-endian processor.
  std::memcpy(&r, *h, 8);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 3);
  EXPECT_EQ(r.right, 4);
  Handle t = GetResource(TB_FOURCC('T', 'E', 'X', 'T'), 5);
  // The word 0x0102 is stored as the bytes 1 and 2. A swap would have put 2 first.
  EXPECT_EQ(uint8_t((*t)[0]), 1) << "other types stay in file order";
  tb_resource_setswapproc(nullptr, nullptr);
}

TEST(ResourceManager, WrittenFilesReadBackWithTheirResources) {
  // The process id keeps test runs going on at the same time from using each other's file.
  std::string path = std::string(KEL_BINARY_DIR) + "/resource_test_" + std::to_string(getpid()) + ".rsrc";
  std::remove(path.c_str());
  int16_t saved = CurResFile();
  ASSERT_EQ(tb_createresfile(path.c_str()), noErr);
  EXPECT_EQ(tb_createresfile(path.c_str()), dupFNErr);
  int16_t ref = tb_openresfile(path.c_str(), fsRdWrPerm);
  ASSERT_GT(ref, 0);
  Handle h = NewHandle(3);
  std::memcpy(*h, "abc", 3);
  // The file is still empty, so the check on the next line tests the lowest id UniqueID hands out
  // rather than one picked to avoid others.
  int16_t id = UniqueID(TB_FOURCC('D', 'A', 'T', 'A'));
  EXPECT_GE(id, 128);
  AddResource(h, TB_FOURCC('D', 'A', 'T', 'A'), id, (const uint8_t *)"\x04name");
  EXPECT_EQ(ResError(), noErr);
  // The refused call must leave the first registration intact: the handle is looked up by its name
  // after the file is reopened.
  AddResource(h, TB_FOURCC('D', 'A', 'T', 'A'), 7, nullptr);
  EXPECT_EQ(ResError(), addResFailed) << "a handle is one resource";
  SetHandleSize(h, 4);
  (*h)[3] = 'd';
  // The handle grew from 3 to 4 bytes after it was added. What reaches the disk must be its size
  // and contents at the time of writing, so "abcd" is expected back and not "abc".
  ChangedResource(h);
  CloseResFile(ref);
  // Reopening forces the data to come from the disk; the handle used so far belonged to the closed
  // file.
  ref = tb_openresfile(path.c_str(), fsRdPerm);
  ASSERT_GT(ref, 0);
  Handle back = Get1NamedResource(TB_FOURCC('D', 'A', 'T', 'A'), (const uint8_t *)"\x04name");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(*back, 4), "abcd");
  EXPECT_EQ(GetResourceSizeOnDisk(back), 4);
  CloseResFile(ref);
  if (saved) UseResFile(saved);
  std::remove(path.c_str());
  EXPECT_EQ(tb_openresfile("/nonexistent/none.rsrc", fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
}

// Returns the whole file, or an empty vector if it cannot be opened, so a missing file and an
// empty one look the same to the caller. The extra parentheses around the first iterator keep the
// line from being parsed as a function declaration.
std::vector<uint8_t> file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ResourceManager, WritesThatFailSaySoAndLeaveTheFileAsItWas) {
  std::string path = std::string(KEL_BINARY_DIR) + "/resource_full_" + std::to_string(getpid()) + ".rsrc";
  std::remove(path.c_str());
  // The data go out when the file is closed, so only closing can tell that they did not fit.
  OSErr created = noErr;
  // Even a resource file without resources takes more than 100 bytes, so creating one has to fail
  // under this limit.
  with_file_size_limit(100, [&] { created = tb_createresfile(path.c_str()); });
  EXPECT_EQ(created, ioErr);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "no cut file is left behind";

  int16_t saved = CurResFile();
  ASSERT_EQ(tb_createresfile(path.c_str()), noErr);
  const std::vector<uint8_t> before = file_bytes(path);
  int16_t ref = tb_openresfile(path.c_str(), fsRdWrPerm);
  ASSERT_GT(ref, 0);
  Handle h = NewHandleClear(300);  // a small file, written in one piece when closed
  AddResource(h, TB_FOURCC('D', 'A', 'T', 'A'), 128, nullptr);
  OSErr updated = noErr;
  // The limit leaves 100 bytes beyond the old size, while the new resource alone needs 300. The
  // old file would fit and the new one cannot.
  with_file_size_limit(before.size() + 100, [&] {
    UpdateResFile(ref);
    updated = ResError();
  });
  EXPECT_EQ(updated, ioErr);
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_TRUE(file_bytes(path + ".tmp").empty()) << "no half-written file is left behind";
  // Nothing is marked as changed again before this call. A failed update must therefore keep the
  // resource pending, or this second attempt would have nothing to write.
  UpdateResFile(ref);  // room again
  EXPECT_EQ(ResError(), noErr);
  // The growth is more than the 300 data bytes because the file also has to store the resource's
  // length and its entries in the map.
  EXPECT_GT(file_bytes(path).size(), before.size() + 300);
  CloseResFile(ref);
  if (saved) UseResFile(saved);
  std::remove(path.c_str());
}

// Closing a file whose write fails says so, and the file on disk stays the old one.
TEST(ResourceManager, ClosingReportsAFailedWrite) {
  std::string path = std::string(KEL_BINARY_DIR) + "/resource_close_" + std::to_string(getpid()) + ".rsrc";
  std::remove(path.c_str());
  int16_t saved = CurResFile();
  ASSERT_EQ(tb_createresfile(path.c_str()), noErr);
  const std::vector<uint8_t> before = file_bytes(path);
  int16_t ref = tb_openresfile(path.c_str(), fsRdWrPerm);
  ASSERT_GT(ref, 0);
  // From here the open file owns the new handle, so the test keeps no pointer to it. Its 4000
  // bytes are far beyond the 100 allowed below.
  AddResource(NewHandleClear(4000), TB_FOURCC('D', 'A', 'T', 'A'), 128, nullptr);
  OSErr closed = noErr;
  with_file_size_limit(before.size() + 100, [&] {
    CloseResFile(ref);
    // The error is read straight after closing, before another Resource Manager call can replace
    // it.
    closed = ResError();
  });
  EXPECT_NE(closed, noErr);
  EXPECT_EQ(file_bytes(path), before);
  ref = tb_openresfile(path.c_str(), fsRdPerm);
  ASSERT_GT(ref, 0) << "the old file is whole";
  // The file was created without resources, so a count of zero types shows that nothing of the
  // failed write got in.
  EXPECT_EQ(Count1Types(), 0);
  CloseResFile(ref);
  if (saved) UseResFile(saved);
  std::remove(path.c_str());
}

// A resource file is written the way the file layer replaces files: under a private name that
// nothing planted can redirect, synced, renamed over the old file with its permissions; a file
// reached through a link is written through to the link's target.
TEST(ResourceManager, WritesReplaceTheFileSafely) {
  std::string dir = std::string(KEL_BINARY_DIR) + "/resource_safe_" + std::to_string(getpid());
  // Clears what an earlier run may have left, since symlink fails if its name already exists.
  std::string cmd = "rm -rf " + dir + " && mkdir -p " + dir;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string path = dir + "/r.rsrc", victim = dir + "/victim", target = dir + "/target.rsrc";
  { std::ofstream(victim) << "keep me"; }
  ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);  // a name the old writer used
  int16_t saved = CurResFile();
  ASSERT_EQ(tb_createresfile(path.c_str()), noErr);
  // A newly written file would get its mode from the process's defaults. Setting 0640 first shows
  // whether the replacement takes over the old file's permissions.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(tb_createresfile(target.c_str()), noErr);
  ASSERT_EQ(symlink(target.c_str(), (dir + "/link.rsrc").c_str()), 0);
  // The same write is made once through the plain path and once through the link, so both ways of
  // reaching a file are covered.
  for (std::string name : {path, dir + "/link.rsrc"}) {
    int16_t ref = tb_openresfile(name.c_str(), fsRdWrPerm);
    ASSERT_GT(ref, 0) << name;
    AddResource(NewHandleClear(10), TB_FOURCC('D', 'A', 'T', 'A'), 128, nullptr);
    CloseResFile(ref);
    EXPECT_EQ(ResError(), noErr) << name;
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_GT(st.st_size, 256);
  // The bytes are unchanged, so the write did not pass through the link planted at the ".tmp"
  // name.
  EXPECT_EQ(file_bytes(victim), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  // lstat describes the link itself, where stat would follow it and report the target.
  ASSERT_EQ(lstat((dir + "/link.rsrc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  // Opened by its own name rather than through the link, which shows where the data really went.
  int16_t ref = tb_openresfile(target.c_str(), fsRdPerm);
  ASSERT_GT(ref, 0);
  EXPECT_NE(Get1Resource(TB_FOURCC('D', 'A', 'T', 'A'), 128), nullptr) << "written through the link";
  CloseResFile(ref);
  if (saved) UseResFile(saved);
  cmd = "rm -rf " + dir;
  std::system(cmd.c_str());
}

// Readers of outside files refuse what is not a regular file at once: a named pipe would keep
// them waiting for a writer that never comes.
TEST(ResourceManager, NamedPipesAreRefusedNotWaitedOn) {
  std::string pipe = std::string(KEL_BINARY_DIR) + "/resource_pipe_" + std::to_string(getpid());
  std::remove(pipe.c_str());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  int16_t saved = CurResFile();
  EXPECT_EQ(tb_openresfile(pipe.c_str(), fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
  EXPECT_EQ(tb_font_loadmap(pipe.c_str()), -1);
  std::string out = pipe + ".rsrc";
  // The resource compiler is a separate program, so its refusal is seen from its exit status and
  // from the output file that must not appear.
  std::string cmd = std::string(KEL_BINARY_DIR) + "/kel_rez " + pipe + " " + out + " 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  // None of the failed opens may change which file is current.
  EXPECT_EQ(CurResFile(), saved);
  std::remove(pipe.c_str());
}

// The fuzz target's seed files hold what they are there for: colour tables, palettes,
// pictures and the program's own types, all readable.
TEST(ResourceFile, FuzzSeedsHoldWhatTheyAreFor) {
  std::string tests = KEL_FIXTURES;
  // The last part of the fixtures path is cut off, so the seeds are looked for in a fuzz folder
  // beside it.
  std::string dir = tests.substr(0, tests.rfind('/')) + "/fuzz/seeds/resfile/";
  int16_t saved = CurResFile();
  tb_resource_setswapproc(resource_byteswap, resource_swaptypes);
  std::vector<uint8_t> colours = file_bytes(dir + "colours_palettes_pictures.rsrc");
  int16_t ref = tb_openresmemory(colours.data(), Size(colours.size()));
  ASSERT_GT(ref, 0);
  CTabHandle table = GetCTable(128);
  ASSERT_NE(table, nullptr);
  // ctSize is the index of the last colour, not their number, so 3 means four colours.
  EXPECT_EQ((*table)->ctSize, 3);
  DisposeCTable(table);
  PaletteHandle palette = GetNewPalette(128);
  ASSERT_NE(palette, nullptr);
  DisposePalette(palette);
  for (int16_t id = 128; id <= 131; ++id) EXPECT_NE(GetPicture(id), nullptr) << id;
  CloseResFile(ref);
  std::vector<uint8_t> program = file_bytes(dir + "program_types.rsrc");
  ref = tb_openresmemory(program.data(), Size(program.size()));
  ASSERT_GT(ref, 0);
  Handle pinf = Get1Resource(TB_FOURCC('P', 'i', 'n', 'f'), 128);
  ASSERT_NE(pinf, nullptr);
  int16_t first;
  std::memcpy(&first, *pinf, 2);
  // The file stores this word as the bytes 0 and 1. Left unswapped, it would read as 256 on a
  // little-endian processor.
  EXPECT_EQ(first, 1) << "in the processor's order";
  CloseResFile(ref);
  tb_resource_setswapproc(nullptr, nullptr);
  if (saved) UseResFile(saved);
}

TEST(ResourceText, CompilerFailsWhenItsOutputCannotBeWritten) {
  std::string base = std::string(KEL_BINARY_DIR) + "/rez_full_" + std::to_string(getpid());
  {
    std::ofstream src(base + ".txt");
    src << "resource 'TEXT' 128 { text \"hello\" }\n";
  }
  int rc = 0;
  std::string cmd = std::string(KEL_BINARY_DIR) + "/kel_rez " + base + ".txt " + base + ".rsrc 2>/dev/null";
  with_file_size_limit(100, [&] { rc = std::system(cmd.c_str()); });
  EXPECT_NE(rc, 0);
  EXPECT_NE(access((base + ".rsrc").c_str(), F_OK), 0) << "no cut file is left behind";
  // The same command is run again without the limit. Its success shows that the first failure came
  // from the lack of room and not from the source or the command line.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::remove((base + ".txt").c_str());
  std::remove((base + ".rsrc").c_str());
}

TEST(ResourceFile, DamagedImagesAreRefusedWhole) {
  std::vector<uint8_t> good = compile(kSource);
  int16_t saved = CurResFile();
  // Cut short at every length, and with each header word made huge: never opened, never read past.
  for (size_t n = 0; n < good.size(); n += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_EQ(tb_openresmemory(cut.data(), Size(cut.size())), -1) << n;
  }
  for (int word = 0; word < 4; ++word) {
    std::vector<uint8_t> bad = good;
    // The header is four words of 4 bytes, high byte first. A first byte of 0x7F makes the word at
    // least 2130706432, far beyond the image yet still positive as a signed number, so a test for
    // negative values alone would not catch it.
    bad[size_t(word) * 4] = 0x7F;
    EXPECT_EQ(tb_openresmemory(bad.data(), Size(bad.size())), -1) << word;
    EXPECT_EQ(ResError(), mapReadErr);
  }
  EXPECT_EQ(CurResFile(), saved);
}

// A hand-made file whose types all point at one reference list.
std::vector<uint8_t> shared_refs_file(int types) {
  std::vector<uint8_t> f;
  // Resource files store numbers high byte first, so both helpers append the upper half before the
  // lower.
  auto w16 = [&](uint16_t x) { f.push_back(uint8_t(x >> 8)), f.push_back(uint8_t(x)); };
  auto w32 = [&](uint32_t x) { w16(uint16_t(x >> 16)), w16(uint16_t(x)); };
  // The data part is a 4-byte length plus "abc", 7 bytes in all. The map is a 28-byte head, the
  // type list (a 2-byte count and 8 bytes per type) and one 12-byte reference. One type gives 10
  // type bytes and a map of 50; forty give 322 and 362.
  const uint32_t dataLen = 7, typeBytes = 2 + 8 * uint32_t(types), mapLen = 28 + typeBytes + 12;
  // The header gives the data offset, map offset, data length and map length. For one type these
  // are 16, 23, 7 and 50.
  w32(16), w32(16 + dataLen), w32(dataLen), w32(mapLen);
  w32(3), f.push_back('a'), f.push_back('b'), f.push_back('c');
  // The map begins with a copy of the 16 header bytes.
  for (int i = 0; i < 16; ++i) f.push_back(f[size_t(i)]);
  // These 12 bytes complete the map's head of 28. The type list therefore starts at 28, and the
  // name list is placed at the map's very end, where it is empty.
  w32(0), w16(0), w16(0), w16(28), w16(uint16_t(mapLen));
  // Counts are stored less one, here and for each type below, where 0 means one resource.
  w16(uint16_t(types - 1));
  // Each type gets its own last character but the same list offset, measured from the start of the
  // type list. With one type that offset is 10, just past its single entry; with forty it is 322
  // for all of them.
  for (int t = 0; t < types; ++t) w32(TB_FOURCC('T', 'X', 'T', '0' + t)), w16(0), w16(uint16_t(typeBytes));
  // The single reference: id 1, 0xFFFF for no name, then zero attributes with data offset 0, and 4
  // bytes reserved for a handle.
  w16(1), w16(0xFFFF), w32(0), w32(0);
  return f;
}

TEST(ResourceFile, SharedReferenceListsAreRefused) {
  int16_t saved = CurResFile();
  // With one type the file is well formed and must open. This shows that the refusal of forty
  // types below comes from the sharing and not from a slip in the hand-made layout.
  std::vector<uint8_t> one = shared_refs_file(1);
  int16_t ref = tb_openresmemory(one.data(), Size(one.size()));
  ASSERT_GT(ref, 0);
  Handle h = Get1Resource(TB_FOURCC('T', 'X', 'T', '0'), 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, 3), "abc");
  CloseResFile(ref);
  std::vector<uint8_t> many = shared_refs_file(40);
  EXPECT_EQ(tb_openresmemory(many.data(), Size(many.size())), -1);
  EXPECT_EQ(ResError(), mapReadErr);
  if (saved) UseResFile(saved);
}

TEST(ResourceFile, ReferencesStayPositiveOverManyOpens) {
  std::vector<uint8_t> image = compile(R"(resource 'TEXT' 1 { text "x" })");
  int16_t saved = CurResFile();
  // An int16_t ends at 32767, so 33000 opens cannot each get a new number. Numbers have to come
  // round again without turning zero or negative, which callers would take for a failed open.
  for (int i = 0; i < 33000; ++i) {
    int16_t ref = tb_openresmemory(image.data(), Size(image.size()));
    ASSERT_GT(ref, 0) << "open " << i;
    CloseResFile(ref);
  }
  EXPECT_EQ(CurResFile(), saved);
}

TEST(ResourceText, ErrorsNameTheLine) {
  std::vector<tbx::ResourceItem> items;
  std::string err;
  EXPECT_FALSE(tbx::rez_compile("resource 'STR#' 1 {\n  strings 5\n}", &items, &err));
  EXPECT_EQ(err, "line 2: strings takes strings");
  // These four fail for different reasons: a type of two characters, an odd number of hex digits,
  // a string that is never closed, and too few marks for a 2 by 2 picture.
  EXPECT_FALSE(tbx::rez_compile("resource 'AB' 1 {}", &items, &err));
  EXPECT_FALSE(tbx::rez_compile("resource 'ABCD' 1 { hex \"ABC\" }", &items, &err));
  EXPECT_FALSE(tbx::rez_compile("resource 'ABCD' 1 { text \"open", &items, &err));
  EXPECT_FALSE(tbx::rez_compile("resource 'PICT' 1 { pictbits 2 2 \"##\" }", &items, &err));
  // A source holding only a comment is valid. The list is still empty although five failed
  // compiles were given the same vector, so none of them left a partial item in it.
  EXPECT_TRUE(tbx::rez_compile("# nothing\n", &items, &err));
  EXPECT_TRUE(items.empty());
}

// A second resource of one type and id, and a value too wide for its field, are refused with
// the line they stand on; values that fit, signed or unsigned, are taken.
TEST(ResourceText, DuplicatesAndValuesOutOfRangeAreRefused) {
  // Byte, word and long fields take the signed and unsigned ranges together, so a byte may be -128
  // to 255 and a word -32768 to 65535. The cases sit on both sides of these ends. A colour channel
  // takes no negative values. Only type and id together must be unique: 'TEXT' 1 and 'DATA' 1 may
  // stand side by side.
  struct Case {
    const char *source;
    const char *error;  // null: compiles
  } cases[] = {
      {"resource 'TEXT' 1 { text \"a\" }\n\nresource 'TEXT' 1 { text \"b\" }", "line 3: a second resource 'TEXT' 1"},
      {"resource 'TEXT' 1 { text \"a\" }\nresource 'TEXT' 2 { }\nresource 'DATA' 1 { }", nullptr},
      {"resource 'DATA' 1 {\n byte 256\n}", "line 2: 256 does not fit a byte"},
      {"resource 'DATA' 1 { byte -129 }", "line 1: -129 does not fit a byte"},
      {"resource 'DATA' 1 { byte -128 255 }", nullptr},
      {"resource 'DATA' 1 {\n word 1\n   65536 }", "line 3: 65536 does not fit a word"},
      {"resource 'DATA' 1 { word -32768 65535 }", nullptr},
      {"resource 'DATA' 1 { long 4294967296 }", "line 1: 4294967296 does not fit a long"},
      {"resource 'DATA' 1 { long -2147483648 4294967295 'ABCD' }", nullptr},
      {"resource 'DATA' 1 { rect 0 0 70000 10 }", "line 1: 70000 does not fit a rect's word"},
      {"resource 'pltt' 1 { palette 65536 0 0 }", "line 1: 65536 does not fit a colour channel (0 to 65535)"},
      {"resource 'clut' 1 { clut 0 -1 0 }", "line 1: -1 does not fit a colour channel (0 to 65535)"},
      {"resource 'MENU' 1 { menu 70000 \"m\" \"a\" }", "line 1: 70000 does not fit a menu id"},
      {"resource 'DITL' 1 { ditem 300 0 0 10 10 \"x\" }", "line 1: 300 does not fit a dialog item's type"},
  };
  // Each case gets its own item list and message, so a message left from one case cannot satisfy
  // the next.
  for (const auto &c : cases) {
    std::vector<tbx::ResourceItem> items;
    std::string err;
    EXPECT_EQ(tbx::rez_compile(c.source, &items, &err), c.error == nullptr) << c.source;
    if (c.error) {
      EXPECT_EQ(err, c.error) << c.source;
    }
  }
}

// The program's own resources, compiled at build time into the support folder.
class ProgramResources : public testing::Test {
 protected:
  void SetUp() override {
    // The current file is noted before InitResources opens another, and the support folder is set
    // before that call because the program's resources are found there. A fatal failure here skips
    // the test's body, but TearDown still runs.
    saved_ = CurResFile();
    tb_set_support_folder(KEL_BINARY_DIR "/support");
    ref_ = InitResources();
    ASSERT_NE(ref_, 0) << "support/kel.rsrc is built with the program";
  }
  void TearDown() override {
    CloseResFile(ref_);
    if (saved_) UseResFile(saved_);
  }
  int16_t saved_ = 0, ref_ = 0;
};

TEST_F(ProgramResources, StringsAndDefaultsArePresent) {
  Str255 s;
  GetIndString(s, 4009, 1);
  EXPECT_NE(str(s).find("%s"), std::string::npos);
  Handle name = GetString(2176);
  ASSERT_NE(name, nullptr);
  // A 'STR ' resource holds a Pascal string, so it is read through its length byte. The 'PREF'
  // text below has none and is compared from its first byte.
  EXPECT_EQ(str(reinterpret_cast<uint8_t *>(*name)), "Kel");
  EXPECT_EQ(GetString(2052), nullptr) << "absent, as the program's table has it";
  Handle pref = Get1Resource(kPREF, 333);
  ASSERT_NE(pref, nullptr);
  EXPECT_EQ(std::string(*pref, 4), "kel ");
  EXPECT_NE(Get1Resource(kPREF, 334), nullptr);
}

TEST_F(ProgramResources, PicturesHaveTheirCellSizes) {
  struct {
    int16_t id, width, height;
  } pics[] = {{8900, 45, 9}, {8901, 10, 11}, {4212, 9, 8}};
  // A picture's size is the difference between the edges of its frame, so the check does not
  // depend on where the frame starts. Picture 8900 must be 45 wide and 9 high.
  for (auto p : pics) {
    PicHandle h = GetPicture(p.id);
    ASSERT_NE(h, nullptr) << p.id;
    Rect frame = (*h)->picFrame;
    EXPECT_EQ(frame.bottom - frame.top, p.height) << p.id;
    EXPECT_EQ(frame.right - frame.left, p.width) << p.id;
  }
}

TEST_F(ProgramResources, SystemPatterns) {
  Pattern p;
  GetIndPattern(&p, 0, 1);
  for (uint8_t b : p.pat) EXPECT_EQ(b, 0xFF);
  // 0xAA is 10101010 and 0x55 is 01010101, so rows that alternate between them form a
  // checkerboard.
  GetIndPattern(&p, 0, 4);
  EXPECT_EQ(p.pat[0], 0xAA);
  EXPECT_EQ(p.pat[1], 0x55);
  GetIndPattern(&p, 0, 20);
  EXPECT_EQ(p.pat[0], 0x88);
  // For an index with no pattern, GetIndPattern must leave the caller's 8 bytes alone, so p still
  // has to hold pattern 20.
  Pattern unchanged = p;
  GetIndPattern(&p, 0, 39);
  EXPECT_EQ(std::memcmp(&p, &unchanged, 8), 0);
}

TEST_F(ProgramResources, PaletteAndCursors) {
  Handle pal = GetResource(TB_FOURCC('p', 'l', 't', 't'), 9997);
  ASSERT_NE(pal, nullptr);
  const uint8_t *b = reinterpret_cast<const uint8_t *>(*pal);
  EXPECT_GE(b[0] << 8 | b[1], 27);
  // The first word is the number of entries, high byte first. A header of 16 bytes and 16 for each
  // entry follow from it, so 27 entries make 448 bytes.
  EXPECT_EQ(GetHandleSize(pal), 16 + 16 * (b[0] << 8 | b[1]));
  PaletteHandle p = GetNewPalette(9997);
  ASSERT_NE(p, nullptr);
  RGBColor c;
  GetEntryColor(p, 0, &c);
  EXPECT_EQ(c.red, 0xFFFF) << "entry 0 is the light background";
  GetEntryColor(p, 1, &c);
  EXPECT_EQ(c.green, 0) << "entry 1 is the dark text";
  GetEntryColor(p, 999, &c);
  EXPECT_EQ(c.blue, 0);
  DisposePalette(p);
  CTabHandle table = GetCTable(9999);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((*table)->ctSize, 15);
  // With ctSize 15 the table has sixteen colours, and index 15 is the last of them.
  EXPECT_EQ((*table)->ctTable[15].rgb.red, 0);
  // The palette takes its colours from the table in order, so entry 0 must be the table's first
  // colour. Palette and table are disposed separately.
  PaletteHandle fromTable = NewPalette(16, table, pmTolerant, 0x5000);
  GetEntryColor(fromTable, 0, &c);
  EXPECT_EQ(c.red, 0xFFFF);
  DisposePalette(fromTable);
  DisposeCTable(table);
  EXPECT_EQ(GetCTable(1), nullptr);
  for (int16_t id : {1, 2, 4, 1000, 1001}) {
    Handle c = GetResource(TB_FOURCC('C', 'U', 'R', 'S'), id);
    ASSERT_NE(c, nullptr) << id;
    // A cursor is 32 bytes of image, 32 of mask and 4 for the hot spot, 68 in all.
    EXPECT_EQ(GetHandleSize(c), 68) << id;
  }
}

TEST_F(ProgramResources, MenusCarryTheItemNumbersOfTheCommands) {
  Handle m = GetResource(TB_FOURCC('M', 'E', 'N', 'U'), 329);
  ASSERT_NE(m, nullptr);
  const uint8_t *b = reinterpret_cast<const uint8_t *>(*m);
  Size size = GetHandleSize(m);
  EXPECT_EQ(b[0] << 8 | b[1], 329);
  // Bit n of these flags stands for item n, counted from 1, and bit 0 for the menu as a whole. A
  // separator cannot be chosen, so bit 4 is clear, while bit 10 is set for Quit.
  uint32_t enabled = uint32_t(b[10]) << 24 | uint32_t(b[11]) << 16 | uint32_t(b[12]) << 8 | b[13];
  EXPECT_FALSE(enabled & (1u << 4)) << "item 4 is a separator";
  EXPECT_TRUE(enabled & (1u << 10));
  // The title follows the 14 fixed bytes. "File" takes its length byte and 4 characters, so the
  // first item starts at 19.
  Size at = 14;
  EXPECT_EQ(str(b + at), "File");
  at += 1 + b[at];
  std::vector<std::string> items;
  std::vector<uint8_t> keys;
  // An item is a Pascal string followed by 4 bytes: icon, command key, mark and style. The key is
  // thus the second byte after the text, and "Quit" takes 9 bytes in all. A zero length ends the
  // list, and the size check stops the walk if that byte never comes.
  while (at < size && b[at]) {
    items.push_back(str(b + at));
    keys.push_back(b[at + 1 + b[at] + 1]);
    at += 1 + b[at] + 4;
  }
  // The vector counts from 0 and the menu from 1, so items[9] is item 10.
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[1], "Open\xC9");
  EXPECT_EQ(items[9], "Quit");
  EXPECT_EQ(keys[9], 'Q');
  Handle edit = GetResource(TB_FOURCC('M', 'E', 'N', 'U'), 330);
  ASSERT_NE(edit, nullptr);
  Handle ditl = GetResource(TB_FOURCC('D', 'I', 'T', 'L'), 1301);
  ASSERT_NE(ditl, nullptr);
  // A dialog item list begins with a word holding the number of items less one. This reads its low
  // byte.
  EXPECT_EQ((*ditl)[1], 1) << "two items";
  EXPECT_NE(GetResource(TB_FOURCC('A', 'L', 'R', 'T'), 1300), nullptr);
}

}  // namespace
