// Files a timeline asks for and the files its actions come from: "read" and "write" without a
// name ask with the open and Save As dialogs; saving an action patcher's document remakes the
// action of every other track made from it in the shown timelines.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console_capture.h"
#include "temp_folder.h"
#include "files/files_internal.h"
#include "toolbox/dialogs.h"
#include "window_fixture.h"

namespace {

// What the file dialogs were asked and what they answer: a full file name, or a cancel.
struct Dialogs {
  std::vector<int16_t> kinds;
  std::vector<std::string> proposed;
  std::string answer;  // empty: cancel
};
Dialogs dialogs;

int16_t scripted(int16_t kind, const char *, char *reply, size_t size, void *) {
  if (kind != kDialogOpenFile && kind != kDialogSaveFile) return -1;
  dialogs.kinds.push_back(kind);
  dialogs.proposed.push_back(reply);
  if (dialogs.answer.empty()) return 0;
  std::snprintf(reply, size, "%s", dialogs.answer.c_str());
  return 1;
}

std::string file_bytes(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TimelineFiles : public TimelineWindow {
 protected:
  void SetUp() override {
    TimelineWindow::SetUp();
    dialogs = Dialogs{};
    tb_set_dialog_hook(scripted, nullptr);
  }
  void TearDown() override {
    tb_set_dialog_hook(nullptr, nullptr);
    TimelineWindow::TearDown();
  }
  static void send(t_timeline *tl, const char *selector, const char *arg = nullptr) {
    t_atom a;
    atom_setsym(&a, gensym(arg ? arg : ""));
    typedmess((t_object *)tl, gensym(selector), arg ? 1 : 0, &a);
    settle();
  }
};

TEST_F(TimelineFiles, ReadWithoutANameAsksForTheDocument) {
  TempFolder dir;
  t_timeline *tl = shown();
  {
    std::ofstream out(dir / "other.txt", std::ios::binary);
    out << "#N timeline other;\n#TL newTrack append \"Marker Track\" Chosen 0 1;\n#TR TREnd;\n";
  }
  // Cancelled: the tracks stay.
  send(tl, "read");
  ASSERT_EQ(dialogs.kinds, std::vector<int16_t>{kDialogOpenFile});
  EXPECT_EQ(track_at(tl, 0)->t_name, gensym("M"));
  // A file chosen: it is read.
  dialogs.answer = dir / "other.txt";
  send(tl, "read");
  ASSERT_NE(track_at(tl, 0), nullptr);
  EXPECT_EQ(track_at(tl, 0)->t_name, gensym("Chosen"));
  EXPECT_EQ(track_at(tl, 1), nullptr);
  // A name that is found nowhere asks too.
  ConsoleCapture console;
  dialogs.answer.clear();
  send(tl, "read", "tlnosuchdocument");
  EXPECT_EQ(dialogs.kinds.size(), 3u);
  EXPECT_FALSE(console.has("timeline: no file tlnosuchdocument")) << console.text();
}

TEST_F(TimelineFiles, WriteWithoutANameAsksProposingTheName) {
  TempFolder dir;
  t_timeline *tl = shown();
  // Cancelled: nothing is written.
  send(tl, "write");
  ASSERT_EQ(dialogs.kinds, std::vector<int16_t>{kDialogSaveFile});
  EXPECT_EQ(dialogs.proposed[0], "song");
  // The chosen suffix picks the form: text, then the binary form.
  struct Case {
    const char *file;
    bool binary;
  } cases[] = {{"saved.txt", false}, {"saved.klb", true}};
  for (const Case &c : cases) {
    dialogs.answer = dir / c.file;
    send(tl, "write");
    const std::string bytes = file_bytes(dir / c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(bytes.rfind("#N timeline", 0) == 0, !c.binary) << c.file;
    EXPECT_NE(bytes.find("Second"), std::string::npos) << c.file;
  }
  EXPECT_EQ(tl->tl_binformat, 0) << "the window's own format is kept";
}

// Boxes in a patcher.
int box_count(t_object *p) {
  int n = 0;
  for (t_box *b = ((t_patcher *)p)->p_firstbox; b; b = b->b_next) n++;
  return n;
}

TEST_F(TimelineFiles, SavingAnActionPatcherRemakesTheOtherTracksMadeFromIt) {
  TempFolder dir;
  {
    std::ofstream out(dir / "beat.pat", std::ios::binary);
    // Its unknown box posts a line each time the patcher is made.
    out << "#N vpatcher 20 40 300 200;\n#P newex 20 20 60 196617 tlbeatmarker;\n#P pop;\n";
  }
  // Actions are found on the search path.
  path_setsearchpath(9, gensym(dir.path().c_str()));
  t_timeline *tl = shown();
  ConsoleCapture console;
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append beat.pat A 0 3;\n#TR TREnd;\n"
                                    "#TL newTrack append beat.pat B 0 3;\n#TR TREnd;\n"
                                    "#TL newTrack append \"Marker Track\" M 0 1;\n#TR TREnd;\n"));
  settle();
  t_track *a = track_at(tl, 0), *b = track_at(tl, 1);
  ASSERT_TRUE(a && b) << console.text();
  short path = 0;
  char name[KEL_MAX_FILENAME];
  ASSERT_EQ(path_frompathname((dir.path() + "/").c_str(), &path, name), 0);
  t_object *pa = a->t_actionobj, *pb = b->t_actionobj;
  ASSERT_TRUE(pa && pb && ispatcher(pa) && ispatcher(pb));
  ASSERT_NE(pa, pb);
  const size_t made = console.text().size();
  EXPECT_EQ(box_count(pb), 1);

  // Track A's patcher gets a box and is saved to the action's file.
  t_atom box[6];
  atom_setlong(box + 0, 20), atom_setlong(box + 1, 60), atom_setlong(box + 2, 60), atom_setlong(box + 3, 196617);
  atom_setsym(box + 4, gensym("metro")), atom_setlong(box + 5, 100);
  typedmess(pa, gensym("newex"), 6, box);
  ASSERT_EQ(box_count(pa), 2);
  ASSERT_EQ(patcher_saveto((t_patcher *)pa, "beat.pat", path), 0);
  settle();

  // The saved patcher stays; the other track's action, and only it, is made again from the file.
  const std::string after = console.text().substr(made);
  EXPECT_EQ(after.find("tlbeatmarker: No such object"), after.rfind("tlbeatmarker: No such object")) << after;
  EXPECT_NE(after.find("tlbeatmarker: No such object"), std::string::npos) << after;
  EXPECT_EQ(a->t_actionobj, pa);
  ASSERT_NE(b->t_actionobj, nullptr);
  EXPECT_EQ(box_count(b->t_actionobj), 2);
  EXPECT_EQ(b->t_actionkind, TLACTION_PATCHER);
  EXPECT_EQ(((t_patcher *)b->t_actionobj)->p_owner, (t_object *)b);
  EXPECT_NE(file_bytes(dir / "beat.pat").find("metro"), std::string::npos);

  // A document of another name leaves the actions alone.
  t_object *now = b->t_actionobj;
  ASSERT_EQ(patcher_saveto((t_patcher *)pa, "other.pat", path), 0);
  EXPECT_EQ(b->t_actionobj, now);
}

}  // namespace
