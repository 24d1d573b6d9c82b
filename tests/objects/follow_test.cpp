// follow: a score recorded into it, then played pitches matched against it with skipped notes,
// late notes, octave errors, the look-ahead and the time window.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "clocked_test.h"
#include "objects_support.h"

namespace {

class Follow : public ClockedTest {
 protected:
  // A follow object holding the pitches at the score times given.
  t_object *score(const std::string &box, std::vector<std::pair<int, int>> notes) {
    t_object *x = obj(box);
    if (!x) return nullptr;
    send(x, 0, "record");
    for (auto [time, pitch] : notes) {
      set_time(time);
      send(x, 0, "int " + std::to_string(pitch));
    }
    send(x, 0, "stop");
    watch(x, 0, "n");
    watch(x, 1, "p");
    rec_take();
    return x;
  }
  Lines play(t_object *x, std::initializer_list<const char *> messages) {
    for (const char *m : messages) send(x, 0, m);
    return rec_take();
  }
};

const std::vector<std::pair<int, int>> kCDE = {{0, 60}, {100, 62}, {200, 64}};

TEST_F(Follow, MatchesSkipsAndRemembersMissedNotes) {
  t_object *f = score("follow", kCDE);
  EXPECT_EQ(play(f, {"follow 0", "int 60"}), (Lines{"n int 0", "n int 1"}));
  // The third note played first: every note passed is reported; the second, played late and
  // within the window of the match, is consumed; a wrong pitch changes nothing.
  EXPECT_EQ(play(f, {"follow 0", "int 64", "int 62", "int 62", "int 70"}), (Lines{"n int 0", "n int 1", "n int 2",
                                                                                 "n int 3"}));
  EXPECT_EQ(play(f, {"follow 0", "int 70", "int 62"}), (Lines{"n int 0", "n int 1", "n int 2"}));
  // Not following: nothing.
  send(f, 0, "stop");
  EXPECT_TRUE(play(f, {"int 60"}).empty());
}

TEST_F(Follow, MissedNotesOutsideTheWindowAreForgotten) {
  t_object *f = score("follow", {{0, 60}, {100, 62}, {400, 64}});
  EXPECT_EQ(play(f, {"follow 0", "int 64", "int 62"}), (Lines{"n int 0", "n int 1", "n int 2", "n int 3"}));
  // Here the look-ahead of 2 notes lets the scan reach the third note beyond the window.
  EXPECT_EQ(play(f, {"follow 1", "int 62"}), (Lines{"n int 1", "n int 2"}));
}

TEST_F(Follow, OctaveLookAheadAndWindowArguments) {
  ConsoleCapture c;
  t_object *octave = score("follow -o", kCDE);
  EXPECT_EQ(play(octave, {"follow 0", "int 72", "int 50"}), (Lines{"n int 0", "n int 1", "n int 2"}));
  t_object *exact = score("follow", kCDE);
  EXPECT_EQ(play(exact, {"follow 0", "int 72"}), (Lines{"n int 0"}));
  // Look-ahead 0: the scan stops at notes more than the window beyond the first one examined.
  const std::vector<std::pair<int, int>> wide = {{0, 60}, {100, 62}, {300, 64}};
  t_object *narrow = score("follow nofile 0 150", wide);
  EXPECT_TRUE(c.has(error_line("follow: couldn't read nofile")));
  EXPECT_EQ(play(narrow, {"follow 0", "int 64", "int 62"}), (Lines{"n int 0", "n int 1", "n int 2"}));
  t_object *broad = score("follow nofile 0 400", wide);
  EXPECT_EQ(play(broad, {"follow 0", "int 64"}), (Lines{"n int 0", "n int 1", "n int 2", "n int 3"}));
  ConsoleCapture args;
  EXPECT_NE(score("follow 5", kCDE), nullptr);
  EXPECT_NE(score("follow -o x y", kCDE), nullptr);
  EXPECT_NE(score("follow x 1 z", kCDE), nullptr);
  EXPECT_TRUE(args.has(error_line("follow: bad filename")));
  EXPECT_TRUE(args.has(error_line("follow: third arg needs an integer")));
  EXPECT_TRUE(args.has(error_line("follow: fourth arg needs an integer")));
}

TEST_F(Follow, NextAndPlayback) {
  t_object *f = score("follow", kCDE);
  ConsoleCapture c;
  EXPECT_TRUE(play(f, {"next"}).empty());
  EXPECT_TRUE(c.has(error_line("next: need to turn on follow")));
  EXPECT_EQ(play(f, {"follow 1", "next", "next"}), (Lines{"n int 1", "p int 62", "n int 2", "p int 64", "n int 3"}));
  EXPECT_EQ(play(f, {"next"}), (Lines{"n int 3"}));
  EXPECT_TRUE(c.has("end of score"));
  // Playing the score sends its pitches out of the right outlet at their times.
  set_time(0);
  send(f, 0, "start");
  EXPECT_EQ(run_to(300), (Lines{"1: p int 60", "100: p int 62", "200: p int 64"}));
}

}  // namespace
