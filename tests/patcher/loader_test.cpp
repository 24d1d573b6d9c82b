// The loader on files: binary documents read and evaluated in one pass, documents and
// collectives loaded by name, and patchers that keep the collective they were opened from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../files/app_fixture.h"
#include "../files/collective_writer.h"
#include "console_capture.h"
#include "files/xpcoll.h"
#include "kel/kel_binfile.h"
#include "kel/kel_loader.h"
#include "patcher_support.h"
#include "toolbox/memory.h"

namespace {

// The "$1" after tprobe makes each log line tell how the document was loaded: without arguments
// the probe logs "loadbang #1", with the argument "given" it logs "loadbang given".
const char kDocument[] =
    "#N vpatcher 10 10 200 200;\n"
    "#P newex 20 20 40 196617 tprobe $1 1 1;\n"
    "#P pop;\n";

class Loader : public DocsFolderTest {
 protected:
  void SetUp() override {
    DocsFolderTest::SetUp();
    probe_classes_init();
    probe_log().clear();
    // Collective numbers start afresh for each test. The tests count on this: they look up the
    // first collective they open as 10 and the second as 11.
    xpcoll_reset();
    xpcoll_init();
    xpcoll_setdocumentopener(loader_opencollectivedocument);
  }
  void TearDown() override {
    xpcoll_reset();
    // The opener is global and several tests replace it with open_and_keep, so the loader's own is
    // put back here.
    xpcoll_setdocumentopener(loader_opencollectivedocument);
    DocsFolderTest::TearDown();
  }
  // The document's text written in the binary form.
  void write_binary(const char *name, const std::string &text) {
    t_binbuf *b = binbuf_new();
    Handle h = NewHandle((Size)text.size());
    std::memcpy(*h, text.data(), text.size());
    ASSERT_EQ(binbuf_text(b, h, (t_atom_long)text.size()), 0);
    DisposeHandle(h);
    ASSERT_EQ(binbuf_write(b, name, docs, 1), 0);
    freeobject((t_object *)b);
  }
};

// The opener takes no user argument, so what it opened is kept in a global. A test clears the list
// before its load and frees the patchers in it afterwards.
std::vector<void *> collective_patchers;

// Builds the document as the loader does and notes the result. A null result is noted too, so the
// list's size counts calls, not successes.
void *open_and_keep(const char *name, short path, t_fourcc type) {
  void *p = loader_opencollectivedocument(name, path, type);
  collective_patchers.push_back(p);
  return p;
}

TEST_F(Loader, BinaryDocumentsAreReadAndBuilt) {
  write_binary("bin.klb", kDocument);
  // The length 4 is given because the bytes hold zeros: built from the literal alone, the string
  // would end after the first byte.
  ASSERT_EQ(tmp.read("docs/bin.klb").substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  t_object *p = fileload("bin.klb", docs);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(ispatcher(p));
  EXPECT_EQ(probe_log(), std::vector<std::string>{"loadbang #1"});
  freeobject(p);
}

TEST_F(Loader, BrokenBinaryDocumentsBuildNothing) {
  write_binary("bin.klb", kDocument);
  const std::string bytes = tmp.read("docs/bin.klb");
  std::string old = bytes;
  // Only the fourth byte changes, from 0 to 1, so the start reads 02 00 00 01 and the rest of the
  // document stays whole.
  old[3] = 1;  // the older binary form
  tmp.write("docs/old.klb", old);
  tmp.write("docs/cut.klb", bytes.substr(0, bytes.size() / 2));
  // Three bytes end inside the four-byte start.
  tmp.write("docs/head.klb", bytes.substr(0, 3));
  for (const char *name : {"old.klb", "cut.klb", "head.klb"}) {
    // A new capture for each name, so that one file's message can't count for the next.
    ConsoleCapture cap;
    EXPECT_EQ(fileload_type(name, docs, FILETYPE_KELB), nullptr) << name;
    EXPECT_FALSE(cap.lines().empty()) << name << ": the reader says why";
  }
  EXPECT_TRUE(probe_log().empty());
}

TEST_F(Loader, DocumentsAndCollectivesByName) {
  tmp.write("docs/byname.pat", kDocument);
  tmp.write("docs/bundle.klf", coll::file({{"inside.pat", "TEXT", kDocument, 1}}));
  // loader_loadbyname is given no folder, so the documents' folder has to be on the search path
  // first.
  path_addnamed(PATH_LIST_SEARCH, (tmp / "docs").c_str(), 0, 0);
  t_atom arg;
  atom_setsym(&arg, gensym("given"));
  // err starts with a value other than the expected one before each call, which shows that the
  // call wrote it: 1 before an expected 0, 0 before an expected -1.
  short err = 1;
  void *p = loader_loadbyname("byname.pat", 1, &arg, 1, &err);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"loadbang given"});

  // A collective by name is opened and loaded; its documents get the default arguments.
  collective_patchers.clear();
  xpcoll_setdocumentopener(open_and_keep);
  err = 1;
  // Null is the answer for a collective even when it loads. Only err tells this from a failure: 0
  // here, -1 for the missing file below.
  EXPECT_EQ(loader_loadbyname("bundle.klf", 0, nullptr, 0, &err), nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(probe_log(), (std::vector<std::string>{"loadbang given", "loadbang #1"}));

  err = 0;
  EXPECT_EQ(loader_loadbyname("missing.pat", 0, nullptr, 0, &err), nullptr);
  EXPECT_EQ(err, -1);
  freeobject((t_object *)p);
  ASSERT_EQ(collective_patchers.size(), 1u);
  freeobject((t_object *)collective_patchers[0]);
}

TEST_F(Loader, APatcherKeepsItsCollectiveOpenWhileItLives) {
  tmp.write("docs/c.klf", coll::file({{"one.pat", "TEXT", kDocument, 1}, {"two.pat", "TEXT", kDocument, 1}}));
  collective_patchers.clear();
  xpcoll_setdocumentopener(open_and_keep);
  t_xpcoll *c = xpcoll_open("c.klf", docs, FILETYPE_COLLECTIVE, 1, 0, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(collective_patchers.size(), 2u);
  EXPECT_EQ(probe_log().size(), 2u);
  EXPECT_EQ(xpcoll_find(10), c) << "each patcher holds a reference";
  // Two patchers hold the collective. Freeing the first leaves one reference and number 10 is
  // still found; freeing the second closes it.
  freeobject((t_object *)collective_patchers[0]);
  EXPECT_EQ(xpcoll_find(10), c);
  freeobject((t_object *)collective_patchers[1]);
  EXPECT_EQ(xpcoll_find(10), nullptr) << "closed with its last patcher";

  // Loaded without patchers to keep it, a collective closes at the end of its load.
  tmp.write("docs/none.klf", coll::file({{"notes.txt", "TEXT", "just text", 1}}));
  // The pointer is only compared with null: the collective is already closed when the call
  // returns, so it must not be used.
  EXPECT_NE(xpcoll_open("none.klf", docs, FILETYPE_COLLECTIVE, 1, 0, nullptr), nullptr);
  EXPECT_EQ(xpcoll_find(11), nullptr);
}

TEST_F(Loader, OnecopyLinesRecordTheirDocument) {
  tmp.write("docs/single.pat", "#N vpatcher 10 10 200 200;\n#N onecopy;\n#P pop;\n");
  // The count is compared with its value before the load, since records made earlier in the same
  // run may be in it.
  const int before = onecopy_count();
  ConsoleCapture cap;
  t_object *p = fileload("single.pat", docs);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  EXPECT_EQ(onecopy_count(), before + 1);
  freeobject(p);
}

// The Open command's dialog answered by the test: a collective, a cancel.
std::string dialog_choice;
// Answers 0 with the path in chosen, or 1 for a cancel. A path as long as size is refused as well,
// because the terminating zero needs a byte: with size 256 the longest that fits has 255
// characters.
short dialog_answer(short, const char *, const char *, short, const char *, char *chosen, size_t size) {
  if (dialog_choice.empty() || dialog_choice.size() >= size) return 1;
  std::strcpy(chosen, dialog_choice.c_str());
  return 0;
}

TEST_F(Loader, TheOpenCommandOpensCollectives) {
  tmp.write("docs/chosen.klf", coll::file({{"inside.pat", "TEXT", kDocument, 1}}));
  filedialog_setanswer(dialog_answer);
  collective_patchers.clear();
  xpcoll_setdocumentopener(open_and_keep);
  dialog_choice = tmp / "docs/chosen.klf";
  EXPECT_EQ(loader_opendialog(), 0);
  ASSERT_EQ(collective_patchers.size(), 1u);
  EXPECT_NE(xpcoll_find(10), nullptr);
  EXPECT_EQ(probe_log(), std::vector<std::string>{"loadbang #1"});
  freeobject((t_object *)collective_patchers[0]);
  // An empty choice makes dialog_answer return 1, which the Open command hands on as its own
  // result.
  dialog_choice = "";
  EXPECT_EQ(loader_opendialog(), 1);
  filedialog_setanswer(nullptr);
}

}  // namespace
