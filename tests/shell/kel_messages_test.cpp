// The kel receiver's messages: the getters' replies after their setters, every word of its
// table understood, the diagnostics' console lines, the option switches, the opener's
// addresses and reference pages, and patchers opened by name and closed from anywhere, even
// from one of their own boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console_capture.h"
#include "files/files_internal.h"
#include "message_text.h"
#include "objects/objects_internal.h"
#include "platsys/launch.h"
#include "shell/shell_internal.h"
#include "temp_folder.h"
#include "toolbox/fonts.h"

namespace {

// A receiver bound to "kelmsgtest" that keeps every message as text.
std::vector<std::string> &received() {
  // The log is a function-local static, so the recorder's methods and the tests share one vector.
  // It outlives each test, which is why SetUp clears it.
  static std::vector<std::string> log;
  return log;
}

void *recorder_anything(t_object *, t_symbol *s, long argc, t_atom *argv) {
  received().push_back(message_text(s, argc, argv));
  return nullptr;
}
void *recorder_int(t_object *, t_atom_long n) {
  received().push_back("int " + std::to_string(n));
  return nullptr;
}
// std::to_string writes six decimals, so 0.5 is kept as "float 0.500000".
void *recorder_float(t_object *, double f) {
  received().push_back("float " + std::to_string(f));
  return nullptr;
}

// The class and its one object are made on the first call and reused for the rest of the process.
// Binding the object to its name is left to SetUp and TearDown.
t_object *recorder() {
  static t_object *x = nullptr;
  if (!x) {
    t_class *c = class_new("kelmsgtest_recorder", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, (method)recorder_anything, "anything", A_GIMME, 0);
    class_addmethod(c, (method)recorder_anything, "list", A_GIMME, 0);
    class_addmethod(c, (method)recorder_int, "int", A_LONG, 0);
    class_addmethod(c, (method)recorder_float, "float", A_FLOAT, 0);
    x = object_alloc(c);
  }
  return x;
}

// Sends kel a message written as text: "selector args...".
void to_kel(const std::string &text) {
  // Parsing through a binbuf gives the atoms the types that patch text would give them: in
  // "boxcolor 3 10 20 30 0" the first atom is a symbol and the other five are numbers.
  t_binbuf *b = binbuf_new();
  std::string line = text;
  char *h = line.data();
  binbuf_text(b, &h, (t_atom_long)line.size());
  // t and v hold the read position between calls of binbuf_getatom; its first nonzero return ends
  // the loop.
  t_atom_long t = 0, v = 0;
  std::vector<t_atom> atoms;
  t_atom a;
  while (!binbuf_getatom(b, &t, &v, &a)) atoms.push_back(a);
  // The atoms are already copied into the vector, so the binbuf is freed here, before the
  // assertions below, which can return early.
  freeobject((t_object *)b);
  if (!atoms.empty() && atoms.back().a_type == A_SEMI) atoms.pop_back();
  // A failed ASSERT returns from this helper only. The calling test records the failure and
  // carries on with its next statement.
  ASSERT_FALSE(atoms.empty());
  ASSERT_EQ(atoms[0].a_type, A_SYM) << text;
  // The first atom is the selector and is not counted: "preempt 1" is sent with a count of 1,
  // "clean" with 0.
  typedmess(gensym("kel")->s_thing, atoms[0].a_w.w_sym, (short)(atoms.size() - 1), atoms.data() + 1);
}

// Visits the queue until qelem_run returns 0, so work queued by an earlier item is run as well.
void run_queue() {
  while (qelem_run()) {
  }
}

class KelMessages : public testing::Test {
 protected:
  void SetUp() override {
    // to_kel sends to whatever the symbol "kel" is bound to without checking it, so the receiver
    // has to exist before a test's first message.
    kel_new();
    message_classinit();
    gensym("kelmsgtest")->s_thing = recorder();
    received().clear();
    // Known starting sizes: the "TooSmall" exchanges expect exactly these values back when a
    // setter is refused.
    patcher_defaultwidth = 600;
    patcher_defaultheight = 400;
  }
  void TearDown() override {
    // The queue is emptied while the recorder is still bound, so no waiting work is left over for
    // the next test.
    run_queue();
    gensym("kelmsgtest")->s_thing = nullptr;
    kel_settings.overdrive = 0;
  }
};

struct Exchange {
  // Also becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char *name;
  std::vector<const char *> messages;  // sent in order; the last is a getter naming kelmsgtest
  const char *reply;                   // what kelmsgtest received, "" for nothing
};

// googletest finds this overload by argument type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const Exchange &e, std::ostream *os) { *os << e.name; }

class KelGetters : public KelMessages, public testing::WithParamInterface<Exchange> {};

TEST_P(KelGetters, AnswerWhatTheSettersLeft) {
  // Colour 3 is the table entry that an exchange really changes. The checks below are EXPECTs,
  // which do not return, so the restoring call at the end is reached even after a mismatch.
  RGBColor saved;
  box_getcolor(nullptr, 3, &saved);
  for (const char *m : GetParam().messages) {
    to_kel(m);
    run_queue();
  }
  // An empty log reads as "", which is how an exchange states that no reply may come, as for
  // colour 16.
  const std::string reply = received().empty() ? "" : received().back();
  EXPECT_EQ(reply, GetParam().reply);
  // Comparing the last entry alone would miss a setter that also answered; at most one message may
  // have arrived in the whole exchange.
  EXPECT_LE(received().size(), 1u);
  boxcolor_set(3, &saved);
}

// A refused value leaves the old one in place: width 100 still reads 600, and height 90 still
// reads 400. "system windows" passes on the message that follows it, so the sleep becomes 1;
// "system other" drops it, so the 2 set before stays.
const Exchange kExchanges[] = {
    {"PatcherWidth", {"setdefaultpatcherwidth 300", "getdefaultpatcherwidth kelmsgtest"}, "int 300"},
    {"PatcherWidthTooSmall", {"setdefaultpatcherwidth 100", "getdefaultpatcherwidth kelmsgtest"}, "int 600"},
    {"PatcherHeight", {"setdefaultpatcherheight 250", "getdefaultpatcherheight kelmsgtest"}, "int 250"},
    {"PatcherHeightTooSmall", {"setdefaultpatcherheight 90", "getdefaultpatcherheight kelmsgtest"}, "int 400"},
    {"BoxColor", {"boxcolor 3 10 20 30 0", "getboxcolor 3 kelmsgtest"}, "list 10 20 30"},
    {"BoxColorZeroIsFixed", {"boxcolor 0 1 2 3 0", "getboxcolor 0 kelmsgtest"}, "list 170 170 170"},
    {"BoxColorPastTheTable", {"boxcolor 16 1 2 3 0", "getboxcolor 16 kelmsgtest"}, ""},
    {"PreemptOn", {"preempt 1", "preempt 1", "checkpreempt kelmsgtest"}, "int 1"},
    {"PreemptOnThenOff", {"preempt 1", "preempt 0", "checkpreempt kelmsgtest"}, "int 0"},
    {"SystemWindows", {"system windows setsleep 1", "getsleep kelmsgtest"}, "int 1"},
    {"SystemOther", {"setsleep 2", "system other setsleep 1", "getsleep kelmsgtest"}, "int 2"},
    {"System", {"getsystem kelmsgtest"}, "windows"},
};

INSTANTIATE_TEST_SUITE_P(Messages, KelGetters, testing::ValuesIn(kExchanges),
                         [](const testing::TestParamInfo<Exchange> &info) { return std::string(info.param.name); });

// Every word of the table reaches a method: none is refused as not understood.
TEST_F(KelMessages, EveryWordOfTheTableIsUnderstood) {
  // Getters here name targets ending in ".nobody", which the fixture binds to nothing. Words with
  // optional arguments appear in more than one form, such as "movecursor" with and without a
  // position.
  const char *messages[] = {
      "v2", "stop", "write", "start", "granularity 1", "enabledspstatus 1", "timerstats", "int 1",
      "setfinderwindowsize 1 2 3 4", "setcollwindowsize 1 2 3 4", "oblist a b", "buildcollective a",
      "buildcollective a b", "buildplugin a", "bpatcher 1", "modifiers 1", "macsmartquotes 1", "clean", "refresh",
      "hidemenubar", "showmenubar", "showglobal", "hideglobal", "kelinwmenu 1", "setkelwindowsize 40 40 400 400",
      "hidecursor", "showcursor", "movecursor", "movecursor 10 20", "pupdate 10 20", "portenforce 1",
      "launchbrowser", "launch_browser", "htmlref", "html_ref", "fileformat", "definesniffer", "sethelppath",
      "setactionpath", "pathtest", "pathtest a 1", "sendapppath kelmsgtest.nobody", "notypeinfo 0",
      "printsymvalue kelmsgtest", "goto 1 1 1904", "setcontext 0", "checkpreempt kelmsgtest.nobody",
      "getdefaultpatcherheight kelmsgtest.nobody", "getboxcolor 1 kelmsgtest.nobody",
  };
  ConsoleCapture cap;
  for (const char *m : messages) to_kel(m);
  run_queue();
  // Only this phrase fails the test; a message may post other lines, errors included.
  EXPECT_EQ(cap.text().find("doesn't understand"), std::string::npos) << cap.text();
}

TEST_F(KelMessages, PathsPostsEveryList) {
  ConsoleCapture cap;
  to_kel("paths");
  // Only the headings are compared, in order, since the folders listed under them depend on the
  // set-up.
  std::vector<std::string> headers;
  for (const std::string &line : cap.lines())
    if (line.rfind("-- ", 0) == 0) headers.push_back(line);
  EXPECT_EQ(headers, (std::vector<std::string>{"-- startup paths:", "-- search paths:", "-- help paths:",
                                               "-- action paths:", "-- current default paths:"}));
}

struct Posting {
  const char *message;
  const char *line;
};

TEST_F(KelMessages, DiagnosticsPostTheirLines) {
  // The "goto" lines are hexadecimal seconds since the start of 1904, from month, day and year.
  // January 2 gives 15180, which is 86400, one day. The year 2000 gives b492f400, which is 35064
  // days of 86400 seconds and too large for a signed 32-bit number.
  const Posting cases[] = {
      {"printsymvalue kelmsgtest.unbound", "kelmsgtest.unbound value 0 (0)"},
      {"goto 1 1 1904", "0"},
      {"goto 1 2 1904", "15180"},
      {"goto 1 1 2000", "b492f400"},
  };
  for (const Posting &c : cases) {
    ConsoleCapture cap;
    to_kel(c.message);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line}) << c.message;
  }
}

TEST_F(KelMessages, FileformatAddsToTheTypeTable) {
  to_kel("fileformat .kmt KMTY");
  to_kel("fileformat .kmu KMUX 1 Described");
  // Starts at 0, so the comparison below can pass only if the lookup filled it in.
  t_fourcc type = 0;
  EXPECT_EQ(fileformat_typefromsuffix("a.kmt", &type), 0);
  EXPECT_EQ(type, TB_FOURCC('K', 'M', 'T', 'Y'));
  // gensym returns the same symbol for equal text, so comparing the pointers compares the
  // descriptions.
  EXPECT_EQ(fileformat_description(TB_FOURCC('K', 'M', 'U', 'X'), gensym(".kmu")), gensym("Described"));
}

// The default font: a name the font system knows wins over the number.
TEST_F(KelMessages, SetoptionDeffont) {
  Str255 name;
  GetFontName(20, name);
  // Without a name for font 20 the next steps would prove nothing, so the test stops here.
  ASSERT_GT(name[0], 0);
  // A Str255 holds its length in byte 0 and its text from byte 1, with no terminator to rely on.
  const std::string known((const char *)name + 1, name[0]);
  to_kel("setoption deffont 4 12");
  EXPECT_EQ(kel_settings.deffont, 4);
  EXPECT_EQ(kel_settings.deffontsize, 12);
  to_kel("setoption deffont 4 10 " + known);
  EXPECT_EQ(kel_settings.deffont, 20);
  EXPECT_EQ(kel_settings.deffontsize, 10);
  // An unknown name falls back to the number, so the result is 5 and not the 20 left by the step
  // before.
  to_kel("setoption deffont 5 9 kelmsgtest-nosuchfont");
  EXPECT_EQ(kel_settings.deffont, 5);
}

int always_held() { return 1; }

// With Ctrl and Shift held a document's loadbangs stay quiet, unless the option says not to.
TEST_F(KelMessages, SetoptionNoloadbangdisableReachesLoadbang) {
  // The connect line counts boxes from the last one written: 0 is the loadbang and 1 the message
  // box. The escaped semicolon makes the box send "loaded" to the recorder's name.
  const std::string doc =
      "kel v2;\n#N vpatcher 20 20 360 240;\n#P message 20 80 100 196617 \\; kelmsgtest loaded;\n"
      "#P newex 20 30 80 196617 loadbang;\n#P connect 0 0 1 0;\n#P pop;\n";
  loadbang_setkeystate(always_held);
  for (int on : {0, 1}) {
    received().clear();
    to_kel("setoption noloadbangdisable " + std::to_string(on));
    EXPECT_EQ(noloadbangdisable_get(), on);
    t_patcher *p = patcher_loadtext(doc.c_str(), (t_atom_long)doc.size());
    ASSERT_NE(p, nullptr);
    // Once the queue is drained, an empty log means that the loadbang kept quiet, not that its
    // message is still waiting.
    run_queue();
    EXPECT_EQ(received(), on ? std::vector<std::string>{"loaded"} : std::vector<std::string>{}) << on;
    freeobject(p);
  }
  loadbang_setkeystate(nullptr);
  noloadbangdisable_set(0);
}

// The opener runs only for web and mail addresses and documents that are not programs; the
// rest is refused with the console's error, and the opener never starts for them.
TEST_F(KelMessages, LaunchbrowserRefusesWhatIsNotAnAddressOrADocument) {
  TempFolder tmp;
  const std::string opener = tmp / "opener", out = tmp / "opener.out";
  // The script appends one line for each argument, so a launch for a refused target would leave an
  // extra line in the output.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << out << "\"\n";
  chmod(opener.c_str(), 0755);
  syslaunch_set_program(opener.c_str());
  // One target for each kind of refusal: a script scheme, a file scheme, a bare file name,
  // something shaped like an option, and an address with a blank in it.
  const char *refused[] = {"javascript:alert(1)", "file:///etc/passwd", "notes.txt", "-n", "http://a b"};
  for (const char *target : refused) {
    ConsoleCapture cap;
    to_kel(std::string("launchbrowser ") + "\"" + target + "\"");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{error_line("Kel could not launch URL. err = -1")}) << target;
  }
  {
    ConsoleCapture cap;
    to_kel("launch_browser " + opener);  // a program
    EXPECT_EQ(cap.lines(), std::vector<std::string>{error_line("Kel could not launch URL. err = -1")});
  }
  ConsoleCapture cap;
  to_kel("launchbrowser https://example.org/kel");
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  // The opener's one line is the address: nothing refused reached it.
  for (int i = 0; i < 6000 && access(out.c_str(), F_OK) != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell creates the output file before printf writes to it, so finding the file is not
  // enough; the pause lets the line arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(tmp.read("opener.out"), "https://example.org/kel\n");
  syslaunch_set_program(nullptr);
}

TEST_F(KelMessages, HtmlrefOpensThePageFoundOnTheSearchPath) {
  TempFolder tmp;
  const std::string opener = tmp / "opener", out = tmp / "opener.out";
  // The output is written under another name and then moved into place, so once the file exists it
  // is complete and the wait below needs no extra pause.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << out << ".tmp\" && mv \"" << out << ".tmp\" \""
                        << out << "\"\n";
  chmod(opener.c_str(), 0755);
  syslaunch_set_program(opener.c_str());
  tmp.mkdir("refs");
  tmp.write("refs/kelmsgtest-page.html", "<html></html>");
  path_addnamed(PATH_LIST_SEARCH, (tmp / "refs").c_str(), 0, 0);
  {
    ConsoleCapture cap;
    // The message gives the page without its suffix; ".html" is added for the search, as the error
    // line shows.
    to_kel("htmlref kelmsgtest-nopage");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{error_line("Kel could not locate kelmsgtest-nopage.html"),
                                                     "Please make sure that the html object ",
                                                     "reference is in the Kel search path."}));
  }
  ConsoleCapture cap;
  to_kel("html_ref kelmsgtest-page");
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  // The opener runs as a separate process, so the test polls for its output: up to 6000 waits of
  // 10 ms, about a minute.
  for (int i = 0; i < 6000 && access(out.c_str(), F_OK) != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tmp.read("opener.out"), tmp / "refs/kelmsgtest-page.html\n");
  syslaunch_set_program(nullptr);
}

class KelOpenfile : public KelMessages {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so it calls it first; the receiver and the recorder
    // are needed here too.
    KelMessages::SetUp();
    path_addnamed(PATH_LIST_SEARCH, (std::string(KEL_FIXTURES) + "/shell").c_str(), 0, 0);
  }
};

// "closefile" sent by a box of the patcher it closes: the box and the ones after it finish
// first; the patcher goes at the next queue visit.
TEST_F(KelOpenfile, ClosefileFromInsideThePatcherItCloses) {
  t_symbol *name = gensym("kelmsgtest.self");
  ConsoleCapture cap;
  to_kel("openfile kelmsgtest.self closeself.pat");
  // The pointer is kept because the name loses its binding at "closefile", before the patcher
  // itself is gone.
  t_object *p = name->s_thing;
  ASSERT_NE(p, nullptr) << cap.text();
  t_object *trigger = gensym("kelmsgtest.trigger")->s_thing;
  ASSERT_NE(trigger, nullptr);
  typedmess(trigger, gensym("bang"), 0, nullptr);
  // "after" arrives although the close was already requested, and the name is free at once, before
  // the queue is run.
  EXPECT_EQ(received(), std::vector<std::string>{"after"});
  EXPECT_EQ(name->s_thing, nullptr);
  run_queue();
  EXPECT_FALSE(object_isvalid(p));
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

// A patcher opened by name and freed another way leaves its name free, never bound to memory
// that a later patcher may take.
TEST_F(KelOpenfile, ANameIsFreedWithItsPatcher) {
  t_symbol *name = gensym("kelmsgtest.doc");
  to_kel("openfile kelmsgtest.doc closeself.pat");
  t_object *p = name->s_thing;
  ASSERT_NE(p, nullptr);
  // "dispose" goes straight to the patcher, so the name has to be released by the patcher's own
  // end and not by "closefile".
  typedmess(p, gensym("dispose"), 0, nullptr);
  run_queue();
  EXPECT_FALSE(object_isvalid(p));
  EXPECT_EQ(name->s_thing, nullptr);
  // If the old binding had stayed, this second "openfile" would post an error that the symbol is
  // in use; the capture covers the reopening and the closing.
  ConsoleCapture cap;
  to_kel("openfile kelmsgtest.doc closeself.pat");
  EXPECT_NE(name->s_thing, nullptr);
  to_kel("closefile kelmsgtest.doc");
  run_queue();
  EXPECT_EQ(name->s_thing, nullptr);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

}  // namespace
