// seq: recording with the time between messages, playback at a speed or locked to ticks on a
// scheduler the test drives, the print listing, and the Standard MIDI File and text forms
// read and written through the file layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "console_capture.h"
#include "files/files_internal.h"
#include "kel/kel.h"
#include "kernel/kernel_internal.h"
#include "objects/seq_internal.h"
#include "clocked_test.h"
#include "objects_support.h"
#include "temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

std::string fixture(const std::string &name) {
  std::ifstream in(std::string(KEL_FIXTURES) + "/objects/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The store as "delay: b0 b1 b2 b3" lines.
Lines events_of(const seq_events &ev) {
  Lines out;
  for (const seq_event &e : ev)
    out.push_back(std::to_string(e.delay) + ": " + std::to_string(e.b[0]) + " " + std::to_string(e.b[1]) + " " +
                  std::to_string(e.b[2]) + " " + std::to_string(e.b[3]));
  return out;
}
Lines events_of(t_object *x) { return events_of(*((t_seq *)x)->events); }

// The name the scripted save or open dialog answers with.
std::string g_chosen;
short scripted(short, const char *, const char *, short, const char *, char *chosen, size_t size) {
  if (g_chosen.empty() || g_chosen.size() >= size) return 1;
  std::strcpy(chosen, g_chosen.c_str());
  return 0;
}

class Seq : public ClockedTest {
 protected:
  void SetUp() override {
    ClockedTest::SetUp();
    g_chosen.clear();
    filedialog_setanswer(scripted);
  }
  void TearDown() override {
    ClockedTest::TearDown();
    filedialog_reset();
  }
  void bytes(t_object *x, std::initializer_list<int> list) {
    for (int b : list) send(x, 0, "int " + std::to_string(b));
  }
  // Runs the main thread's queue (read and write are handed to it).
  static void drain() {
    while (qelem_run()) {
    }
  }
  // read and write through their messages, the save dialog answering with the name.
  void read(t_object *x, const std::string &name) {
    send(x, 0, "read " + name);
    drain();
  }
  void write(t_object *x, const std::string &name) {
    g_chosen = name;
    send(x, 0, "write");
    drain();
  }
};

// ---- Recording ----

TEST_F(Seq, RecordsRunningStatusFillersSysexAndTruncatedMessages) {
  t_object *s = obj("seq");
  ConsoleCapture c;
  send(s, 0, "record");
  bytes(s, {60, 144, 60, 100, 62, 100});  // a data byte before any status is dropped
  set_time(70000);
  bytes(s, {192, 5, 6});
  set_time(70010);
  bytes(s, {240, 1, 2, 3, 4, 5, 247, 254, 176, 7, 248});
  bytes(s, {240, 9, 144, 1, 2});
  EXPECT_EQ(events_of(s), (Lines{"0: 144 60 100 0", "0: 144 62 100 0", "65535: 254 0 0 0", "4465: 192 5 0 0",
                                 "0: 192 6 0 0", "10: 240 1 2 3", "0: 4 5 247 0", "0: 248 0 0 0",
                                 "0: 240 9 247 0", "0: 144 1 2 0"}));
  EXPECT_TRUE(c.has("midiseq: truncated midi message"));  // 176 7 cut by 248
  EXPECT_TRUE(c.has("seq: unterminated sysex"));
  // Stop closes an open system-exclusive message; append goes on after the last event.
  bytes(s, {240, 1});
  send(s, 0, "stop");
  EXPECT_TRUE(c.has("seq: incomplete sysex"));
  EXPECT_EQ(events_of(s).back(), "0: 240 1 247 0");
  bytes(s, {144, 1, 1});  // not recording
  send(s, 0, "append");
  set_time(70110);
  bytes(s, {144, 2, 2});
  EXPECT_EQ(events_of(s).size(), 12u);
  EXPECT_EQ(events_of(s).back(), "100: 144 2 2 0");
}

// ---- Playback ----

TEST_F(Seq, PlaysAtTheRecordedTimesAndAtOtherSpeeds) {
  t_object *s = obj("seq");
  watch(s, 0, "b");
  watch(s, 1, "end");
  send(s, 0, "record");
  bytes(s, {144, 60, 100});
  set_time(1000);
  bytes(s, {62, 0});
  send(s, 0, "stop");
  set_time(5000);
  send(s, 0, "bang");
  EXPECT_EQ(run_to(7000), (Lines{"5001: b int 144", "5001: b int 60", "5001: b int 100", "6000: b int 144",
                                 "6000: b int 62", "6000: b int 0", "6000: end bang"}));
  send(s, 0, "start 2048");
  Lines fast = run_to(8000);
  EXPECT_EQ(fast.at(3), "7500: b int 144");
  send(s, 0, "start 512");
  Lines slow = run_to(11000);
  EXPECT_EQ(slow.at(3), "10000: b int 144");
  // delay sets the first event's delay; stop ends playback.
  send(s, 0, "delay 300");
  send(s, 0, "start");
  EXPECT_EQ(run_to(11300).at(0), "11300: b int 144");
  send(s, 0, "stop");
  EXPECT_TRUE(run_to(13000).empty());
}

TEST_F(Seq, DelayPrintAndHookMessages) {
  t_object *s = obj("seq");
  ConsoleCapture c;
  send(s, 0, "delay 5");
  EXPECT_TRUE(c.has(warning_line("seq: empty")));
  send(s, 0, "print");
  EXPECT_TRUE(c.has("midiseq: no sequence"));
  send(s, 0, "record");
  for (int i = 0; i < 12; i++) {
    set_time(i * 10);
    bytes(s, {144, 60 + i, 90});
  }
  set_time(200);
  bytes(s, {240, 1, 2, 3, 4, 5, 247, 192, 7});
  set_time(70200);
  bytes(s, {208, 1});
  send(s, 0, "delay 65535");
  EXPECT_TRUE(c.has(error_line("seq: delay limited to 65535")));
  send(s, 0, "delay -4");  // a negative delay is 0, never a wrapped one
  EXPECT_EQ(events_of(s).front(), "0: 144 60 90 0");
  ConsoleCapture p;
  send(s, 0, "print");
  EXPECT_EQ(p.lines(), (Lines{"midiseq:", "(0) 144 60 90", "(10) 144 61 90", "(10) 144 62 90", "(10) 144 63 90",
                              "(10) 144 64 90", "(10) 144 65 90", "(10) 144 66 90", "(10) 144 67 90",
                              "(10) 144 68 90", "(10) 144 69 90", "(10) 144 70 90", "(10) 144 71 90",
                              "(90) 240 1 2 3 ", "(0)-> 4 5 247 ", "(0) 192 7", "(65535) (null)", "..."}));
  // hook scales every delay; one that no longer fits in 16 bits goes into fillers.
  send(s, 0, "hook 2");
  Lines ev = events_of(s);
  EXPECT_EQ(ev.at(1), "20: 144 61 90 0");
  size_t fillers = 0;
  int64_t total = 0;
  for (const seq_event &e : *((t_seq *)s)->events) {
    fillers += e.b[0] == 254;
    total += e.delay;
  }
  EXPECT_EQ(total, 2 * 70200);
  EXPECT_EQ(fillers, 2u);
}

TEST_F(Seq, SysexAndSystemMessagesPlayWhole) {
  t_object *s = obj("seq");
  watch(s, 0, "b");
  send(s, 0, "record");
  bytes(s, {240, 126, 127, 9, 1, 247, 242, 1, 2, 248});
  send(s, 0, "bang");
  Lines out;
  for (auto &l : run_to(10)) out.push_back(l.substr(l.find("int ") + 4));
  EXPECT_EQ(out, (Lines{"240", "126", "127", "9", "1", "247", "242", "1", "2", "248"}));
}

// A pause of more than 65535 ms inside a system-exclusive message puts a filler between its
// events: playback sends no filler byte, and the message survives a MIDI file.
TEST_F(Seq, AFillerInsideASysexMessageSendsNothingAndSurvivesAFile) {
  TempFolder tmp;
  t_object *s = obj("seq");
  watch(s, 0, "b");
  send(s, 0, "record");
  bytes(s, {240, 1, 2, 3, 4, 5, 6, 7});
  set_time(70000);
  bytes(s, {8, 247});
  send(s, 0, "stop");
  const Lines recorded = {"0: 240 1 2 3", "0: 4 5 6 7", "65535: 254 0 0 0", "4465: 8 247 0 0"};
  EXPECT_EQ(events_of(s), recorded);
  set_time(100000);
  send(s, 0, "bang");
  Lines out = run_to(180000);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[7], "100001: b int 7");
  EXPECT_EQ(out[8], "170000: b int 8");
  EXPECT_EQ(out[9], "170000: b int 247");
  write(s, tmp / "sx.mid");
  t_object *r = obj("seq");
  read(r, g_chosen);
  Lines back = events_of(r);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(Lines(back.begin(), back.begin() + 3), Lines(recorded.begin(), recorded.begin() + 3));
  EXPECT_EQ(back[3].substr(back[3].find(':')), ": 8 247 0 0");
}

TEST_F(Seq, TickModeFollowsTheOutsideClock) {
  t_object *s = obj("seq");
  watch(s, 0, "b");
  send(s, 0, "record");
  bytes(s, {144, 1, 1});
  set_time(500);
  bytes(s, {144, 2, 2});
  set_time(1000);
  send(s, 0, "start -1");
  // No ticks: nothing plays.
  EXPECT_TRUE(run_to(1100).empty());
  // Ticks every 10 ms (twice the recorded speed): 48 ticks are 1000 ms of sequence time.
  Lines out;
  for (int k = 0; k < 40; k++) {
    send(s, 0, "tick");
    for (auto &l : run_to(now_ + 10))
      if (l.find("int 144") != std::string::npos) out.push_back(l);
  }
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "1111: b int 144");
  // The second event is 500 ms of sequence time on: 24 ticks, about 240 ms later.
  const long second = std::stol(out[1]);
  EXPECT_GE(second, 1340);
  EXPECT_LE(second, 1360);
}

// ---- Standard MIDI Files ----

TEST_F(Seq, WritesWhatItRecordedByteExact) {
  TempFolder tmp;
  t_object *s = obj("seq");
  send(s, 0, "record");
  bytes(s, {144, 60, 100});
  set_time(500);
  bytes(s, {62, 100});
  set_time(1000);
  bytes(s, {192, 5});
  bytes(s, {240, 1, 2, 3, 4, 5, 247});
  set_time(71000);
  bytes(s, {128, 60, 0});
  send(s, 0, "stop");
  g_chosen = tmp / "out.mid";
  ConsoleCapture c;
  send(s, 0, "write");
  EXPECT_EQ(tmp.read("out.mid"), "") << "written through the main thread's queue";
  drain();
  EXPECT_TRUE(c.has("writing: out.mid"));
  EXPECT_EQ(tmp.read("out.mid"), fixture("seq_recorded.mid"));
  // Read back: the same events. A file's tick at 96 per quarter note is 1000/192 ms and the
  // conversions truncate, so a gap that is no whole number of ticks comes back within two ticks
  // (the fraction is carried, so the error never adds up).
  t_object *r = obj("seq");
  read(r, g_chosen);
  Lines back = events_of(r);
  ASSERT_EQ(back.size(), 7u);
  EXPECT_EQ(Lines(back.begin(), back.begin() + 5),
            (Lines{"0: 144 60 100 0", "500: 144 62 100 0", "500: 192 5 0 0", "0: 240 1 2 3", "0: 4 5 247 0"}));
  EXPECT_EQ(back[5], "65535: 254 0 0 0");
  EXPECT_NEAR(std::stoi(back[6]), 4465, 2 * 1000.0 / 192);
}

TEST_F(Seq, ReadsTempoRunningStatusMetaEventsAndStopsAtTheTrackEnd) {
  TempFolder tmp;
  tmp.write("tempo.mid", fixture("seq_tempo.mid"));
  ConsoleCapture c;
  t_object *s = obj("seq " + tmp / "tempo.mid");
  EXPECT_TRUE(c.has("seq: reading: tempo.mid"));
  EXPECT_EQ(events_of(s), (Lines{"0: 144 60 100 0", "500: 144 62 100 0", "1000: 128 60 0 0", "500: 128 62 0 0",
                                 "0: 240 126 127 9", "0: 1 247 0 0", "5000: 254 0 0 0"}));
  watch(s, 0, "b");
  watch(s, 1, "end");
  send(s, 0, "bang");
  Lines notes;
  for (auto &l : run_to(8000))
    if (l.find("int 144") != std::string::npos || l.find("int 128") != std::string::npos ||
        l.find("end") != std::string::npos)
      notes.push_back(l);
  EXPECT_EQ(notes, (Lines{"1: b int 144", "500: b int 144", "1500: b int 128", "2000: b int 128", "7000: end bang"}));
}

TEST(SmfRead, RatesAndDivisions) {
  auto header = [](int division) {
    std::string h("MThd\0\0\0\6\0\0\0\1", 12);
    h += (char)(division >> 8);
    h += (char)(division & 0xFF);
    return h + std::string("MTrk\0\0\0\0", 8);
  };
  struct Case {
    std::string bytes;
    bool hasheader;
    Lines events;
  } cases[] = {
      {header(96) + std::string("\x60\x90\x3c\x64", 4), true, {"500: 144 60 100 0"}},
      // Time code: 25 frames of 40 ticks; 1000 ticks are 1000 ms.
      {header(0xE728) + std::string("\x87\x68\x90\x3c\x64", 5), true, {"1000: 144 60 100 0"}},
      // A headerless track is read at 96 ticks per quarter note.
      {std::string("\x60\xc0\x05\x00\x06", 5), false, {"500: 192 5 0 0", "0: 192 6 0 0"}},
      // Division 0, tempo 0 and a short tempo event fall back to 96 ticks per quarter note.
      {header(0) + std::string("\x00\xff\x51\x03\x00\x00\x00\x00\xff\x51\x01\x05\x60\x90\x3c\x64", 16), true,
       {"500: 144 60 100 0"}},
      // A fraction of a millisecond is carried: three deltas of 1 tick at 192 per second.
      {header(96) + std::string("\x01\x90\x01\x01\x01\x02\x02\x01\x03\x03", 10), true,
       {"5: 144 1 1 0", "5: 144 2 2 0", "5: 144 3 3 0"}},
      // A gap of 70 s: a filler and the rest.
      {header(96) + std::string("\x80\xe9\x00\x90\x3c\x64", 6), true, {"65535: 254 0 0 0", "4465: 144 60 100 0"}},
      // A system-exclusive message in two packets, and one broken off before a note.
      {header(96) + std::string("\x00\xf0\x02\x01\x02\x00\xf7\x02\x03\xf7\x00\xf0\x01\x05\x00\x90\x01\x01", 18),
       true, {"0: 240 1 2 0", "0: 3 247 0 0", "0: 240 5 247 0", "0: 144 1 1 0"}},
  };
  for (const Case &c : cases) {
    seq_events ev;
    EXPECT_TRUE(smf_read((const unsigned char *)c.bytes.data(), c.bytes.size(), c.hasheader, "t.mid", ev));
    EXPECT_EQ(events_of(ev), c.events) << testing::PrintToString(c.bytes);
  }
}

// Four bytes of delta at 2 ticks per second ask for four years: the gap is cut to a day.
TEST(SmfRead, AHugeGapIsCutToADay) {
  const std::string file = std::string("MThd\0\0\0\6\0\0\0\1\0\1MTrk\0\0\0\0", 22) + "\xff\xff\xff\x7f\x90\x3c\x64";
  seq_events ev;
  EXPECT_TRUE(smf_read((const unsigned char *)file.data(), file.size(), true, "t.mid", ev));
  int64_t total = 0;
  for (const seq_event &e : ev) total += e.delay;
  EXPECT_EQ(total, 86400000);
  EXPECT_EQ(ev.size(), 1319u);
  EXPECT_EQ(events_of(seq_events(ev.end() - 1, ev.end())), (Lines{"24870: 144 60 100 0"}));
}

TEST(SmfRead, BrokenFilesGiveTheirMessageAndKeepWhatCameBefore) {
  const std::string head("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\0", 22);
  struct Case {
    std::string bytes;
    std::string message;
    size_t kept;
  } cases[] = {
      {"RIFF....", "t.mid: bad midi file", 0},
      {std::string("MThd\0\0\0\7\0\0\0\1\0\x60MTrk\0\0\0\0", 22), error_line("t.mid: bad midi file"), 0},
      {std::string("MThd\0\0\0\6", 8), error_line("t.mid: bad midi file"), 0},
      {std::string("MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\0\0", 22),
       error_line("t.mid: sorry, I take single-track files only"), 0},
      {head + std::string("\x00\x90\x3c\x64\x00\x90", 6), error_line("bad MIDI file (truncated)"), 1},
      {head + std::string("\x00\x90\x3c\x64\x81\x81", 6), error_line("bad MIDI file (truncated)"), 1},
      {head + std::string("\x00\xff\x51\x03\x07", 5), error_line("bad MIDI file (truncated)"), 0},
      {head + std::string("\x00\xff\x01\xff\xff\xff\x7f", 7), error_line("bad MIDI file (truncated)"), 0},
      {head + std::string("\x00\xf0\xff\xff\xff\x7f\x01\x02", 8), error_line("bad MIDI file (truncated)"), 1},
      {head + std::string("\x00\xf0\x03\x01\x90\x02", 6), error_line("t.mid: bad midi file"), 1},
  };
  for (const Case &c : cases) {
    ConsoleCapture cap;
    seq_events ev;
    EXPECT_FALSE(smf_read((const unsigned char *)c.bytes.data(), c.bytes.size(), true, "t.mid", ev));
    EXPECT_TRUE(cap.has(c.message)) << testing::PrintToString(c.bytes) << "\n" << cap.text();
    EXPECT_EQ(ev.size(), c.kept) << testing::PrintToString(c.bytes);
    // A system-exclusive message cut off is closed, so playback never hangs in it.
    if (!ev.empty() && ev.back().b[0] == 240) {
      EXPECT_NE(std::find(ev.back().b, ev.back().b + 4, 247), ev.back().b + 4) << testing::PrintToString(c.bytes);
    }
  }
}

TEST_F(Seq, FormatOneAndOtherFilesThroughTheReadMessage) {
  TempFolder tmp;
  tmp.write("one.mid", std::string("MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\0\0", 22));
  tmp.write("notes.txt", "0 144 60 100;\n500 144 60 0;\n");
  t_object *s = obj("seq");
  ConsoleCapture c;
  read(s, tmp / "one.mid");
  EXPECT_TRUE(c.has(error_line("one.mid: sorry, I take single-track files only")));
  read(s, tmp / "notes.txt");
  EXPECT_TRUE(c.has("seq: reading notes.txt"));
  EXPECT_EQ(events_of(s), (Lines{"0: 144 60 100 0", "500: 144 60 0 0"}));
  // Not found: the open dialog chooses; cancelled, the store stays.
  read(s, "nosuchfile.mid");
  EXPECT_EQ(events_of(s).size(), 2u);
  g_chosen = tmp / "one.mid";
  read(s, "");
  const Lines lines = c.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), error_line("one.mid: sorry, I take single-track files only")), 2);
}

// ---- Text form ----

TEST_F(Seq, TextFormRoundTripsAndRefusesBadLines) {
  TempFolder tmp;
  t_object *s = obj("seq");
  send(s, 0, "record");
  bytes(s, {144, 60, 100});
  set_time(70000);
  bytes(s, {240, 1, 2, 3, 4, 5, 247, 192, 3});
  send(s, 0, "stop");
  write(s, tmp / "seq.txt");
  std::string text = tmp.read("seq.txt");
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_EQ(text, "0 144 60 100;\n70000 240 1 2 3;\n70000 4 5 247;\n70000 192 3;\n");
  t_object *r = obj("seq");
  read(r, g_chosen);
  EXPECT_EQ(events_of(r), events_of(s));

  struct Case {
    std::string text;
    size_t kept;
    bool alert;
  } cases[] = {
      {"0 144 60 100; 10 254 0 0;", 1, true},   // a filler status
      {"0 144 60; 10 144 1 1;", 0, true},       // a missing data byte
      {"0 144 60 100 10 144 1 1;", 0, true},    // no semicolon
      {"0 240 1 2 3; 5 144 1 2;", 1, true},     // a status byte inside a system-exclusive run
      {"0 240 1 150 3; 5 144 1 2;", 2, false},  // a status byte inside a line ends the run
      {"100 144 1 1; 50 144 2 2; end", 2, false},  // backwards: delay 0; a line without two ints ends
  };
  for (const Case &c : cases) {
    tmp.write("bad.txt", c.text);
    ConsoleCapture cap;
    read(r, tmp / "bad.txt");
    EXPECT_EQ(cap.has(error_line("bad MIDI file (truncated)")), c.alert) << c.text;
    EXPECT_EQ(events_of(r).size(), c.kept) << c.text;
  }
  EXPECT_EQ(events_of(r), (Lines{"100: 144 1 1 0", "0: 144 2 2 0"}));
}

}  // namespace
