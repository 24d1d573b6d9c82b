// File dialogs answered by a script, file watchers driven by the scheduler's logical time, and
// the preferences folder.
#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "kel/kel_filedialog.h"
#include "kel/kel_qelem.h"
#include "kel/kel_sched.h"
#include "kernel/kernel_internal.h"

namespace {

// Drives the file dialogs, the preferences folders and the file watchers without a screen or a
// real clock. A function installed as the dialogs' answer returns the result and path held in a
// global script, and notes there what the dialog asked for, so a test fills in the script, calls
// the dialog and checks both sides. Filters travel as strings with a zero byte after each and an
// empty one at the end, which are split up for comparison. The watcher tests set file dates by
// hand and step logical time, so they never have to wait.
std::vector<std::string> split(const std::string &list) {
  std::vector<std::string> out;
  // An empty string ends the list as its real end does: "a", "b" and an empty string give two
  // entries.
  for (size_t at = 0; at < list.size() && list[at];) {
    size_t end = list.find('\0', at);
    out.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The result and the chosen path are set by the test; the other fields are written by the answer
// function. It is global because that function has no argument for a test's own data, and the
// fixture clears it for each test.
struct Script {
  short result = 0;
  std::string chosen;
  short kind = -1, first = 0;
  std::string title, filters, defext;
} script;

short answer(short kind, const char *title, const char *filters, short first, const char *defext, char *chosen,
             size_t size) {
  script.kind = kind;
  // A missing title is noted as a visible word, so a test can tell it from an empty one.
  script.title = title ? title : "<system>";
  std::string f;
  // Steps over each string and its zero byte, joining them with bars, until it meets the empty
  // string that ends the list.
  for (const char *p = filters; *p; p += std::strlen(p) + 1) f += std::string(p) + "|";
  script.filters = f;
  script.first = first;
  script.defext = defext;
  // A path as long as the buffer is refused too, since the terminating zero needs a place.
  if (script.chosen.size() >= size) return -1;
  std::strcpy(chosen, script.chosen.c_str());
  return script.result;
}

class FileDialog : public DocsFolderTest {
 protected:
  void SetUp() override {
    DocsFolderTest::SetUp();
    script = Script{};
    filedialog_setanswer(answer);
  }
  void TearDown() override {
    filedialog_reset();
    DocsFolderTest::TearDown();
  }
};

TEST_F(FileDialog, OpenOffersAllFilesAllDocumentsAndEachType) {
  const t_fourcc types[2] = {FILETYPE_KELB, FILETYPE_TEXT};
  short first = 0;
  std::vector<std::string> f = split(filedialog_filters(types, 2, true, &first));
  // The position counts from 1 and in pairs of label and patterns, so 2 is "All Documents".
  EXPECT_EQ(first, 2);
  // Four pairs: all files, all documents and the two types. A save dialog drops the second pair
  // and has 6 strings; with no types only the first pair is left.
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[0], "All Files (*.*)");
  EXPECT_EQ(f[1], "*.*");
  // Searching backwards from position 0 matches only at the start, so the suffixes further along
  // the list are left open.
  EXPECT_EQ(f[2].rfind("All Documents (*.klb, ", 0), 0u) << f[2];
  EXPECT_EQ(f[3].rfind("*.klb;*.pat;", 0), 0u) << f[3];
  EXPECT_EQ(f[4].rfind("kelb Files (*.klb, *.pat", 0), 0u) << f[4];
  EXPECT_EQ(f[6].rfind("TEXT Files (*.txt, *.pat", 0), 0u) << f[6];
  EXPECT_EQ(f[7].rfind("*.txt;*.pat", 0), 0u) << f[7];
  // Save dialogs have no "All Documents" entry and start on "All Files" without types.
  EXPECT_EQ(split(filedialog_filters(types, 2, false, &first)).size(), 6u);
  EXPECT_EQ(split(filedialog_filters(nullptr, 0, true, &first)).size(), 2u);
  EXPECT_EQ(first, 1);
}

TEST_F(FileDialog, OpenGivesTheChosenFileItsFolderAndType) {
  tmp.write("docs/a.txt", "hello");
  script.chosen = tmp / "docs/a.txt";
  char name[KEL_MAX_FILENAME];
  short path = 0;
  t_fourcc type = 0;
  const t_fourcc types[1] = {FILETYPE_TEXT};
  open_promptset("Pick one");
  ASSERT_EQ(open_dialog(name, &path, &type, types, 1), 0);
  EXPECT_STREQ(name, "a.txt");
  EXPECT_EQ(path, docs);
  EXPECT_EQ(type, FILETYPE_TEXT);
  EXPECT_EQ(script.kind, 0);
  EXPECT_EQ(script.title, "Pick one");
  // A cancel, and an error that is reported as one.
  script.result = 1;
  EXPECT_EQ(open_dialog(name, &path, &type, types, 1), 1);
  ConsoleCapture cap;
  script.result = -1;
  // The caller gets the same 1 as for a cancel; only the console line tells the error apart.
  EXPECT_EQ(open_dialog(name, &path, &type, types, 1), 1);
  EXPECT_NE(cap.text().find("Error in file open dialog!"), std::string::npos) << cap.text();
  filedialog_setanswer(nullptr);  // no display and no script: cancelled
  EXPECT_EQ(open_dialog(name, &path, &type, types, 1), 1);
}

TEST_F(FileDialog, SaveAsSetsTheBinaryFlagFromTheChosenSuffix) {
  char name[KEL_MAX_FILENAME];
  // The flag starts at 7, a value neither save gives, so the 0 for .txt and the 2 for .klb must
  // have been set by the dialog.
  short path = 0, bin = 7;
  script.chosen = tmp / "docs/new.txt";
  ASSERT_EQ(saveas_dialog(name, &path, &bin), 0);
  EXPECT_EQ(bin, 0);
  EXPECT_STREQ(name, "new.txt");
  EXPECT_EQ(path, docs);
  EXPECT_EQ(script.first, 2);
  EXPECT_EQ(script.defext, "klb");
  EXPECT_EQ(script.title, "<system>");
  script.chosen = tmp / "docs/new.klb";
  ASSERT_EQ(saveas_dialog(name, &path, &bin), 0);
  EXPECT_EQ(bin, 2);
}

TEST_F(FileDialog, GetFolderGivesTheFolderOrMinusOne) {
  short path = 0;
  script.chosen = tmp / "docs";
  ASSERT_EQ(getfolder(&path), 0);
  EXPECT_EQ(path, docs);
  script.result = 1;
  EXPECT_EQ(getfolder(&path), 1);
  // The id from the successful call is overwritten, so a cancelled call does not leave the old
  // folder behind.
  EXPECT_EQ(path, -1);
}

TEST_F(FileDialog, PreferencesFolderAndSubfolders) {
  short prefs = 0;
  tmp.mkdir("config");
  ASSERT_EQ(preferences_path("Tool", 0, &prefs), 0);
  // The folder is made although the flag passed is 0. For a subfolder the flag matters: 0 fails
  // and makes nothing, 1 creates it, and 0 then finds it under the same id.
  EXPECT_TRUE(tmp.exists("config/Orrelwick/Tool Files"));
  EXPECT_EQ(name_of(prefs), tmp / "config/Orrelwick/Tool Files/");
  short again = 0;
  ASSERT_EQ(preferences_path("Tool", 0, &again), 0);
  EXPECT_EQ(again, prefs);
  short sub = 0;
  EXPECT_EQ(preferences_subpath("cache", prefs, 0, &sub), -1);
  EXPECT_FALSE(tmp.exists("config/Orrelwick/Tool Files/cache"));
  ASSERT_EQ(preferences_subpath("cache", prefs, 1, &sub), 0);
  EXPECT_TRUE(tmp.exists("config/Orrelwick/Tool Files/cache"));
  short found = 0;
  ASSERT_EQ(preferences_subpath("cache", prefs, 0, &found), 0);
  EXPECT_EQ(found, sub);
}

// The key under which the preferences keep their registry values (the store itself is tested
// with the platform's stand-ins).
TEST_F(FileDialog, PreferencesRegistryKey) {
  EXPECT_STREQ(sysregistry_prefskey(), "SOFTWARE\\Orrelwick\\Kel Preferences");
}

// An owner that counts the changes it is told of.
struct Owner {
  t_object ob;
  int changes;
  short path;
  char name[64];
};

void *owner_changed(Owner *x, char *name, short path) {
  x->changes++;
  x->path = path;
  // The name is copied into the owner, cut to 63 characters if longer, so the test can read it
  // after the call has returned.
  std::snprintf(x->name, sizeof x->name, "%s", name);
  return nullptr;
}

t_class *owner_class() {
  // Built once and reused, because every watcher test asks for the class again.
  static t_class *c = [] {
    t_class *k = class_new("fwtestowner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    class_addmethod(k, (method)owner_changed, "filechanged", A_CANT, 0);
    return k;
  }();
  return c;
}

class FileWatcher : public FileDialog {
 protected:
  void SetUp() override {
    FileDialog::SetUp();
    // Each test starts with a fresh scheduler at time 0, so its check times do not depend on the
    // test before.
    sched_restart();
    sched_resume();
    sched_setlogicaltime(0);
    owner = (Owner *)object_alloc(owner_class());
  }
  void TearDown() override {
    object_free(owner);
    sched_restart();
    FileDialog::TearDown();
  }
  // Runs the scheduler at logical time t, then the main thread's queue.
  void at(double t) {
    sched_setlogicaltime(t);
    sched_poll();
    qelem_run();
  }
  void touch(const std::string &rel, time_t seconds) {
    // Sets access and modification time alike to a chosen second, so two saves differ in date
    // however fast the test runs.
    struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes((tmp / rel).c_str(), tv), 0);
  }
  Owner *owner = nullptr;
};

TEST_F(FileWatcher, ReportsAChangeAtTheNextCheck) {
  tmp.write("docs/w.txt", "1");
  touch("docs/w.txt", 1000000000);
  t_filewatcher *w = filewatcher_new(owner, docs, "w.txt");
  filewatcher_start(w);
  at(0);
  EXPECT_EQ(owner->changes, 0);
  // Saved twice before the next check: one report.
  touch("docs/w.txt", 1000000010);
  touch("docs/w.txt", 1000000011);
  at(1000);
  EXPECT_EQ(owner->changes, 0);  // the next check is 1500 ms after the first
  at(1500);
  // Both new dates fell between two checks, and only the latest is seen. The check at 3000 finds
  // the same date and stays silent.
  EXPECT_EQ(owner->changes, 1);
  EXPECT_STREQ(owner->name, "w.txt");
  EXPECT_EQ(owner->path, docs);
  at(3000);
  EXPECT_EQ(owner->changes, 1);
  // Stopped, a change goes unreported, and a new start takes the date afresh.
  filewatcher_stop(w);
  touch("docs/w.txt", 1000000020);
  at(4500);
  // The date set while stopped is already the starting point here, so the checks at 4500 and 6000
  // report nothing.
  filewatcher_start(w);
  at(4500);
  at(6000);
  EXPECT_EQ(owner->changes, 1);
  // A file that vanished is no change; the watcher keeps looking.
  std::filesystem::remove(tmp / "docs/w.txt");
  // The file is missing at this check. It is back with a later date at 9000, which gives one
  // report and brings the total to 2.
  at(7500);
  tmp.write("docs/w.txt", "2");
  touch("docs/w.txt", 1000000030);
  at(9000);
  EXPECT_EQ(owner->changes, 2);
  object_free(w);
  // Time runs on past further check times, where a timer outliving its watcher would still fire.
  at(12000);
  EXPECT_EQ(owner->changes, 2);
}

TEST_F(FileWatcher, FilesInsideCollectivesAreNotWatched) {
  t_filewatcher *w = filewatcher_new(owner, 10, "a.pat");
  filewatcher_start(w);
  at(0);
  at(1500);
  EXPECT_EQ(owner->changes, 0);
  object_free(w);
}

}  // namespace
