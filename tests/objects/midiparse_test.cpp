// midiparse and midiformat: bytes to channel messages and back, and every kind round-tripped.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "objects_cases.h"

namespace {

using V = std::vector<std::string>;

std::vector<Input> bytes(std::initializer_list<int> list) {
  std::vector<Input> in;
  for (int b : list) in.push_back({0, "int " + std::to_string(b)});
  return in;
}

TEST(MidiParse, Table) {
  auto with = [](std::vector<Input> in, std::initializer_list<Input> more) {
    in.insert(in.end(), more);
    return in;
  };
  // Outlets: 0 note, 1 poly, 2 control, 3 program, 4 aftertouch, 5 bend, 6 channel.
  check_cases({
      {"midiparse", bytes({144, 60, 100, 62, 0}), V{"6 int 1", "0 list 60 100", "6 int 1", "0 list 62 0"}},
      {"midiparse", bytes({176, 7, 127}), V{"6 int 1", "2 list 7 127"}},
      {"midiparse", bytes({129, 60, 64}), V{"6 int 2", "0 list 60 0"}},
      {"midiparse", bytes({0xA3, 61, 30}), V{"6 int 4", "1 list 61 30"}},
      {"midiparse", bytes({0xCF, 5, 6}), V{"6 int 16", "3 int 5", "6 int 16", "3 int 6"}},
      {"midiparse", bytes({0xD0, 90}), V{"6 int 1", "4 int 90"}},
      {"midiparse", bytes({224, 0, 64}), V{"6 int 1", "5 int 64"}},
      // A data byte left pending pairs with the next one under a new status; bang clears it.
      {"midiparse", bytes({144, 60, 176, 5}), V{"6 int 1", "2 list 60 5"}},
      {"midiparse", with(bytes({144, 60}), {{0, "bang"}, {0, "int 176"}, {0, "int 5"}, {0, "int 6"}}),
       V{"6 int 1", "2 list 5 6"}},
      // No status, a system status and real-time bytes: data bytes are dropped; a real-time byte
      // in a message replaces the status.
      {"midiparse", bytes({60, 240, 1, 2, 144, 60, 248, 61}), V{}},
      // Numbers beyond a byte: above 127 a status modulo 256, below 0 data modulo 128.
      {"midiparse", bytes({400, -68, 3}), V{"6 int 1", "0 list 60 3"}},
      {"midiparse", {{0, "float 144.7"}, {0, "float 60.2"}, {0, "float 1.9"}}, V{"6 int 1", "0 list 60 1"}},
  });
}

TEST(MidiFormat, Table) {
  // Inlets 1..7 are in1..in7 (the object itself is none of them).
  check_cases({
      {"midiformat 2", {{1, "list 60 100"}}, V{"0 int 145", "0 int 60", "0 int 100"}},
      {"midiformat", {{1, "list 60 100"}, {1, "list 1"}}, V{"0 int 144", "0 int 60", "0 int 100"}},
      {"midiformat", {{2, "list 61 20"}, {3, "list 7 127"}}, V{"0 int 160", "0 int 61", "0 int 20", "0 int 176",
                                                               "0 int 7", "0 int 127"}},
      {"midiformat 16", {{4, "int 9"}, {5, "int 300"}}, V{"0 int 207", "0 int 9", "0 int 223", "0 int 300"}},
      {"midiformat", {{6, "int 64"}, {6, "int 127"}, {6, "int 65"}, {6, "int 66"}},
       V{"0 int 224", "0 int 0", "0 int 64", "0 int 224", "0 int 126", "0 int 127", "0 int 224", "0 int 0",
         "0 int 65", "0 int 224", "0 int 4", "0 int 66"}},
      {"midiformat", {{7, "int 3"}, {4, "int 5"}, {7, "int 0"}, {4, "int 5"}, {7, "int 18"}, {1, "list 1 2"}},
       V{"0 int 194", "0 int 5", "0 int 207", "0 int 5", "0 int 145", "0 int 1", "0 int 2"}},
      {"midiformat 17", {{1, "list 1.9 x"}}, V{"0 int 144", "0 int 1", "0 int 0"}},
  });
}

// A single number in one of the list inlets is a list of one element: nothing is sent and
// nothing is posted, and the inlet still takes the lists that follow.
TEST(MidiFormat, SingleNumbersInTheListInletsSendNothing) {
  for (int inlet = 1; inlet <= 3; inlet++) {
    for (const char *number : {"int 60", "float 60.5"}) {
      ConsoleCapture cap;
      EXPECT_TRUE(run("midiformat", {{inlet, number}}).empty()) << inlet << " " << number;
      EXPECT_TRUE(cap.lines().empty()) << inlet << " " << number << ": " << cap.text();
    }
  }
  check_cases({{"midiformat 3", {{3, "int 7"}, {3, "list 7 127"}}, V{"0 int 178", "0 int 7", "0 int 127"}}});
}

// Every kind through midiformat and back through midiparse comes out with its values and channel.
TEST(MidiFormat, RoundTripsEveryKindThroughMidiparse) {
  struct Case {
    int inlet;
    std::string message;
    V out;
  } cases[] = {
      {1, "list 60 100", V{"c int 5", "0 list 60 100"}}, {2, "list 61 30", V{"c int 5", "1 list 61 30"}},
      {3, "list 7 127", V{"c int 5", "2 list 7 127"}},   {4, "int 12", V{"c int 5", "3 int 12"}},
      {5, "int 90", V{"c int 5", "4 int 90"}},           {6, "int 100", V{"c int 5", "5 int 100"}},
  };
  for (const Case &c : cases) {
    t_object *f = make("midiformat 5");
    t_object *p = make("midiparse");
    ASSERT_TRUE(f && p);
    for (int k = 0; k < 6; k++) watch(p, k, std::to_string(k));
    watch(p, 6, "c");
    outlet_add((t_outlet *)((t_object *)f)->o_outlet, p);
    rec_take();
    send(f, c.inlet, c.message);
    EXPECT_EQ(rec_take(), c.out) << c.message;
    release(p);
    release(f);
  }
}

}  // namespace
