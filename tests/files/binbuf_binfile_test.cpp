// Binary files of message buffers: byte-exact files, the replacing save, protected documents,
// refused headers, the older form and files cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "binbuf_text.h"
#include "files/files_internal.h"
#include "kel/kel_binbuf.h"
#include "kel/kel_binfile.h"
#include "toolbox/memory.h"

namespace {

// Saves and loads message buffers in the binary form and compares files, return values and console
// lines. One buffer serves both directions: a test saves it or lays down bytes by hand, then reads
// into the same buffer and looks at its text. Protection travels through two global flags, one set
// before a save and one left by a read, and the teardown clears both so that no test inherits
// them. The loading tests go further and evaluate the file, with a small object bound to a symbol
// to show whether its message arrived.
class BinaryFileTest : public AppFolderTest {
 protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    start();
    docs = tmp.mkdir("docs");
    path = folder_id(docs + "/");
  }
  void TearDown() override {
    freeobject(b);
    bf_protectedsave = 0;
    bf_protecteddocument = 0;
    AppFolderTest::TearDown();
  }
  void set_text(const std::string &text) { binbuf_settext(b, text); }
  std::string text() { return binbuf_gettext(b); }
  // The names come in the directory's own order, so the tests compare the list only where one name
  // is expected and otherwise just its size.
  std::vector<std::string> folder_names() {
    std::vector<std::string> out;
    for (auto &e : std::filesystem::directory_iterator(docs)) out.push_back(e.path().filename().string());
    return out;
  }

  t_binbuf *b = binbuf_new();
  std::string docs;
  short path = 0;
};

// The length is given because the bytes contain zeros, at which a plain C string would end.
const std::string kKelGo("\x02\x00\x00\x00\x70kel\x00\x71go\x00\xA0", 14);

TEST_F(BinaryFileTest, SavesByteExactThroughATemporaryFile) {
  tmp.write("docs/patch", "old contents");
  set_text("kel go;");
  ConsoleCapture console;
  ASSERT_EQ(binbuf_write(b, "patch", path, 1), 0);
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(tmp.read("docs/patch"), kKelGo);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"patch"});  // the temporary file is gone
  // Different text goes in first, so the text found below can only have come from the file.
  set_text("other;");
  ASSERT_EQ(binbuf_read(b, "patch", path, 1), 0);
  EXPECT_EQ(text(), "kel go;\r\n");
}

TEST_F(BinaryFileTest, TheTemporaryNameNeverTakesAnExistingFile) {
  // Two neighbours with names of the document's own plus a number. After three saves they must be
  // unchanged, and a count of three files shows that no temporary file stayed behind.
  tmp.write("docs/patch61", "keep 61");
  tmp.write("docs/patch62", "keep 62");
  set_text("kel go;");
  for (int i = 0; i < 3; i++) ASSERT_EQ(binbuf_write(b, "patch", path, 1), 0);
  EXPECT_EQ(tmp.read("docs/patch61"), "keep 61");
  EXPECT_EQ(tmp.read("docs/patch62"), "keep 62");
  EXPECT_EQ(tmp.read("docs/patch"), kKelGo);
  EXPECT_EQ(folder_names().size(), 3u);
}

TEST_F(BinaryFileTest, ProtectedSaveAndReadFlag) {
  set_text("kel go;");
  bf_protectedsave = 1;
  ASSERT_EQ(binbuf_write(b, "prot", path, 1), 0);
  // Cleared before the reads, so the flag they leave behind comes from the file's first byte: 3
  // here, 2 in a plain save.
  bf_protectedsave = 0;
  EXPECT_EQ(tmp.read("docs/prot")[0], 3);
  ASSERT_EQ(binbuf_read(b, "prot", path, 1), 0);
  EXPECT_EQ(bf_protecteddocument, 1);
  ASSERT_EQ(binbuf_write(b, "plain", path, 1), 0);
  // Reading a plain file must also set the flag back to 0, since the read before left it at 1.
  ASSERT_EQ(binbuf_read(b, "plain", path, 1), 0);
  EXPECT_EQ(bf_protecteddocument, 0);
}

TEST_F(BinaryFileTest, AFailedSaveIsReportedAndLeavesTheDocumentWhole) {
  // A temporary name beside this document cannot be made: the save fails before writing.
  std::string longname(254, 'd');
  tmp.write("docs/" + longname, "precious");
  set_text("kel go;");
  ConsoleCapture console;
  EXPECT_EQ(binbuf_write(b, longname.c_str(), path, 1), 1);
  EXPECT_TRUE(console.text().find(longname + ": error") != std::string::npos) << console.text();
  EXPECT_EQ(tmp.read("docs/" + longname), "precious");
  // A folder where nothing can be created.
  short proc = folder_id("/proc/");
  ConsoleCapture again;
  EXPECT_EQ(binbuf_write(b, "nothere", proc, 1), 1);
  EXPECT_TRUE(again.text().find("nothere: error") != std::string::npos) << again.text();
}

TEST_F(BinaryFileTest, RefusedFiles) {
  // A first byte that is not recognised returns -1, while old, shortened and damaged files return
  // 1. In the last case the byte 0x40 stands where a record should start and is reported in
  // decimal, as 64.
  struct {
    const char *name;
    std::string bytes;
    short result;
    std::string line;
  } cases[] = {
      {"old", std::string("\x02\x00\x00\x01\x57", 5), 1, "old: can't read old format files"},
      {"four", std::string("\x04\x00\x00\x00\x57", 5), -1, "four: bad magic number"},
      {"six", std::string("\x06\x00\x00\x00", 4), -1, "six: bad magic number"},
      {"short", std::string("\x02\x00", 2), 1, "short: error -39 reading file"},
      {"cut", std::string("\x02\x00\x00\x00\x70kel\x00\x14\x01\x02", 11), 1, "cut: error reading file"},
      {"bad", std::string("\x02\x00\x00\x00\x57\x40\x57", 7), 1, "bad file byte 64"},
  };
  for (auto &c : cases) {
    tmp.write(std::string("docs/") + c.name, c.bytes);
    // Text is put in before each read, because a refused file must leave the buffer empty and not
    // with its former contents.
    set_text("left over;");
    ConsoleCapture console;
    EXPECT_EQ(binbuf_read(b, c.name, path, 1), c.result) << c.name;
    EXPECT_TRUE(console.has(error_line(c.line))) << c.name << ": " << console.text();
    EXPECT_EQ(text(), "") << c.name;
  }
  ConsoleCapture console;
  EXPECT_EQ(binbuf_read(b, "absent", path, 1), 1);
  EXPECT_TRUE(console.has(error_line("absent: error -1 opening file"))) << console.text();
  // A first byte of 5 is accepted, though its neighbours 4 and 6 are refused above.
  tmp.write("docs/five", std::string("\x05\x00\x00\x00\x70kel\x00\xA0", 10));
  EXPECT_EQ(binbuf_read(b, "five", path, 1), 0);
  EXPECT_EQ(text(), "kel;\r\n");
}

TEST_F(BinaryFileTest, ProbeTellsTheForms) {
  tmp.write("docs/cur", kKelGo);
  tmp.write("docs/old", std::string("\x02\x00\x00\x01", 4));
  tmp.write("docs/tiny", "ab");
  // Starts at neither answer, so a probe that failed to set it would show.
  short current = -1;
  EXPECT_EQ(bf_probefile("cur", path, &current), 0);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(bf_probefile("old", path, &current), 0);
  EXPECT_EQ(current, 0);
  ConsoleCapture console;
  EXPECT_NE(bf_probefile("tiny", path, &current), 0);
  EXPECT_NE(bf_probefile("absent", path, &current), 0);
  EXPECT_TRUE(console.has(error_line("absent: error -1 opening file"))) << console.text();
}

}  // namespace

namespace {

// The object header comes first, so that a pointer to this struct can be used as a t_object
// pointer.
struct Target {
  t_object ob;
  t_atom_long got;
};

// The class is made on the first call and kept for later ones. The new object is bound to its
// symbol, so a message addressed to that name reaches it; the caller unbinds it before freeing it.
Target *target() {
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("bftarget", nullptr, nullptr, sizeof(Target), nullptr, 0);
    // The plus sign turns the lambda into a plain function pointer, which the cast to method
    // needs.
    class_addmethod(
        c, (method) + [](Target *x, long n) -> void * { return x->got = (t_atom_long)n, nullptr; }, "go", A_LONG, 0);
  }
  auto *x = (Target *)object_alloc(c);
  x->got = 0;
  gensym("bftarget")->s_thing = (t_object *)x;
  return x;
}

// ; bftarget go 7 ;
const std::string kSend("\x02\x00\x00\x00\xA0\x70" "bftarget\x00\x71go\x00\x57\xA0", 21);

TEST_F(BinaryFileTest, LoadingEvaluatesOnlyWholeDocuments) {
  Target *t = target();
  tmp.write("docs/send", kSend);
  bf_loadfile(path, "send", 1, 0, nullptr);
  EXPECT_EQ(t->got, 7);
  t->got = 0;
  tmp.write("docs/cut", kSend.substr(0, 18) + "\x12");  // the last record cut short
  ConsoleCapture console;
  EXPECT_EQ(bf_loadfile(path, "cut", 1, 0, nullptr), nullptr);
  // The message was not sent even in part: a file with a broken end has none of its earlier
  // records evaluated.
  EXPECT_EQ(t->got, 0);
  EXPECT_TRUE(console.has(error_line("cut: error reading file"))) << console.text();
  tmp.write("docs/hdr", std::string("\x07\x00\x00\x00", 4));
  EXPECT_EQ(bf_loadfile(path, "hdr", 1, 0, nullptr), nullptr);
  EXPECT_TRUE(console.has(error_line("hdr: can't open, bad header."))) << console.text();
  EXPECT_EQ(bf_loadfile(path, "absent", 1, 0, nullptr), nullptr);
  EXPECT_TRUE(console.has(error_line("absent: can't open, error -1"))) << console.text();
  // From memory.
  Handle h = NewHandle((Size)kSend.size());
  std::memcpy(*h, kSend.data(), kSend.size());
  bf_singlefast(h, (t_atom_long)kSend.size(), 0, nullptr);
  EXPECT_EQ(t->got, 7);
  t->got = 0;
  // Three bytes are fewer than the four of the header, so nothing is evaluated.
  EXPECT_EQ(bf_singlefast(h, 3, 0, nullptr), nullptr);
  bf_singlefast(h, 1000, 0, nullptr);  // a length past the block reads only the block
  EXPECT_EQ(t->got, 7);
  DisposeHandle(h);
  // Unbound before the object is freed, or the symbol would go on pointing at released memory.
  gensym("bftarget")->s_thing = nullptr;
  freeobject(t);
}

}  // namespace
