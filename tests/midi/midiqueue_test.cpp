// The MIDI input queue: time stamps, wrapping, a full buffer, counts a driver should never
// give, the input hook's view of the record, and driver threads writing while the scheduler
// reads.
#include <gtest/gtest.h>
#include "thread_test.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "console_capture.h"
#include "midi_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class MidiQueue : public MidiFolderTest {
 protected:
  void SetUp() override {
    MidiFolderTest::SetUp();
    loopback();
    // Whatever setup left queued.
    while (take() >= 0) {
    }
  }
  // Takes one record; its count, or -1.
  t_atom_long take(std::vector<unsigned char> *bytes = nullptr, double *time = nullptr) {
    t_sysmidi_port *p = nullptr;
    unsigned char *data = nullptr;
    double t = 0;
    t_atom_long n = 0;
    if (sysmidi_dequeue(&p, &data, &t, &n)) return -1;
    if (bytes) bytes->assign(data, data + n);
    if (time) *time = t;
    return n;
  }
  void put(const std::vector<unsigned char> &bytes, double stamp = 0, bool nostamp = true) {
    sysmidi_enqbigpacket(inport("loop 1"), bytes.data(), stamp, (t_atom_long)bytes.size(), nostamp);
  }
};

// Logs the logical time at which an int arrives.
t_class *timerec_class = nullptr;
std::vector<double> times;
void *timerec_int(t_object *, t_atom_long) {
  times.push_back(sched_logicaltime());
  return nullptr;
}

TEST_F(MidiQueue, TimeStamps) {
  sched_setlogicaltime(500);
  put({0x90, 1, 2});
  put({0x90, 1, 2}, 420.5, false);
  double t = 0;
  ASSERT_EQ(take(nullptr, &t), 3);
  EXPECT_EQ(t, 500);
  ASSERT_EQ(take(nullptr, &t), 3);
  EXPECT_EQ(t, 420.5);
  // Delivered at its own time; more than a second late, at the current time.
  if (!timerec_class) {
    timerec_class = class_new("midi_timerec", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(timerec_class, (method)timerec_int, "int", A_LONG, 0);
    class_register(gensym("box"), timerec_class);
  }
  t_object *n = obj("notein");
  auto *rec = (t_object *)object_alloc(timerec_class);
  outlet_add(n->o_outlet, rec);
  times.clear();
  sched_setlogicaltime(3000);
  put({0x90, 1, 2}, 2100, false);
  put({0x90, 1, 2}, 1999, false);
  put({0x90, 1, 2});
  pump();
  EXPECT_EQ(times, (std::vector<double>{2100, 3000, 3000}));
  freeobject(rec);
}

TEST_F(MidiQueue, RecordsCrossingTheWrapLimitAreReadWhole) {
  std::vector<unsigned char> rec(100), got;
  int sent = 0, read = 0;
  // 109 bytes a record: the write position passes the limit of 150000 within the third round.
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < 1000; i++, sent++) {
      std::memcpy(rec.data(), &sent, sizeof sent);
      rec[99] = 0x7F;
      put(rec);
    }
    for (int i = 0; i < 1000; i++, read++) {
      ASSERT_EQ(take(&got), 100) << read;
      int seq = -1;
      std::memcpy(&seq, got.data(), sizeof seq);
      ASSERT_EQ(seq, read);
      ASSERT_EQ(got[99], 0x7F);
    }
  }
  EXPECT_EQ(take(), -1);
}

TEST_F(MidiQueue, AFullBufferDropsNewRecordsAndKeepsTheQueuedOnes) {
  std::vector<unsigned char> rec(100, 0x11);
  for (int i = 0; i < 2000; i++) put(rec);
  int kept = 0;
  std::vector<unsigned char> got;
  while (take(&got) == 100) {
    ASSERT_EQ(got, rec);
    kept++;
  }
  EXPECT_EQ(kept, 1376);  // (150000 - 1) / 109
  // The reader caught up: room again.
  put(rec);
  EXPECT_EQ(take(), 100);
}

TEST_F(MidiQueue, CountsAndPortsADriverShouldNeverGiveAreDropped) {
  const unsigned char b[4] = {0x90, 1, 2, 3};
  sysmidi_enqbigpacket(inport("loop 1"), b, 0, 0, 1);
  sysmidi_enqbigpacket(inport("loop 1"), b, 0, -5, 1);
  sysmidi_enqbigpacket(inport("loop 1"), b, 0, 200000, 1);
  sysmidi_enqbigpacket(inport("loop 1"), b, 0, INT32_MAX, 0);
  sysmidi_enqbigpacket(inport("loop 1"), nullptr, 0, 3, 1);
  sysmidi_enqbigpacket(nullptr, b, 0, 3, 1);
  // An output port, and a record that is no port at all.
  sysmidi_enqbigpacket(outport("loop 1"), b, 0, 3, 1);
  t_sysmidi_port stray{};
  sysmidi_enqbigpacket(&stray, b, 0, 3, 1);
  EXPECT_EQ(take(), -1);
}

TEST_F(MidiQueue, IncompleteMessagesAndSysexStateAcrossRecords) {
  t_object *n = obj("notein");
  watch(n, 0, "key");
  t_object *s = obj("sysexin");
  watch(s, 0, "sx");
  put({0x90});           // a status alone delivers nothing
  put({0x3C, 0x64});     // running status completes the note
  put({0xF0, 0x01});     // system exclusive starts
  put({0x02, 0x03});     // continues without a status
  put({0x04, 0xF7});     // and ends
  put({0x05});           // a data byte after the end reaches no sysexin
  pump();
  EXPECT_EQ(rec_take(), (Lines{"key int 60", "sx int 240", "sx int 1", "sx int 2", "sx int 3", "sx int 4",
                               "sx int 247"}));
}

// Whatever bytes a device sends, every kind of input object takes them without a fault.
TEST_F(MidiQueue, ArbitraryBytesReachEveryKindOfInputSafely) {
  for (const char *box : {"notein", "ctlin", "ctlin 7", "polyin", "pgmin", "touchin", "bendin", "midiin", "rtin",
                          "sysexin", "notein b 3"})
    ASSERT_NE(obj(box), nullptr) << box;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 3000; i++) {
    const size_t n = 1 + next() % 6;
    std::vector<unsigned char> rec(n);
    for (auto &b : rec) b = (unsigned char)(next() >> 24);
    sysmidi_enqbigpacket(inport(next() % 2 ? "loop 1" : "loop 2"), rec.data(), 0, (t_atom_long)n, 1);
    if (i % 100 == 0) pump();
  }
  pump();
  EXPECT_EQ(take(), -1);
}

TEST_F(MidiQueue, VerboseReportsEachRecord) {
  kel_verbose = 1;
  ConsoleCapture cap;
  put({0xC0, 5});
  take();
  kel_verbose = 0;
  EXPECT_EQ(cap.lines(), (Lines{"got data 2 bytes port 1"}));
}

TEST_F(MidiQueue, OneRecordAPassAndTheHookSeesEachRecord) {
  midi("driver hook 1");
  sched_setpollthrottle(1);
  put({0xC0, 1});
  put({0x90, 60, 1});
  put({0xF8});
  ConsoleCapture cap;
  sched_poll();
  EXPECT_EQ(cap.lines(), (Lines{"midi_loop: input loop 1 2 bytes, first 192"}));
  sched_poll();
  sched_poll();
  EXPECT_EQ(cap.lines(), (Lines{"midi_loop: input loop 1 2 bytes, first 192", "midi_loop: input loop 1 3 bytes, first 144",
                                "midi_loop: input loop 1 1 bytes, first 248"}));
  midi("driver hook 0");
}

// Driver threads enqueue while the scheduler's thread takes records out and delivers them.
class MidiQueueThreads : public MidiQueue {};

KEL_THREAD_TEST_F(MidiQueueThreads, DriverThreadsWriteWhileTheTickDelivers) {
  t_object *a = obj("midiin a");
  t_object *b = obj("midiin b");
  watch(a, 0, "a");
  watch(b, 0, "b");
  constexpr int kPerThread = 400;
  std::atomic<int> done{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; w++)
    writers.emplace_back([&, w] {
      t_sysmidi_port *p = inport(w % 2 ? "loop 2" : "loop 1");
      for (int i = 0; i < kPerThread; i++) {
        // Program changes carry the writer and a sequence number, so each writer's order shows.
        const unsigned char bytes[3] = {(unsigned char)(0xC0 | w), (unsigned char)(i % 128), (unsigned char)(i / 128)};
        sysmidi_enqbigpacket(p, bytes, 0, 3, 1);
      }
      done.fetch_add(1);
    });
  size_t seen = 0;
  for (int guard = 0; guard < 1000000 && (done.load() < 4 || seen < 4 * kPerThread * 3); guard++) {
    sched_poll();
    seen = rec_log().size();
  }
  for (std::thread &t : writers) t.join();
  pump();
  Lines log = rec_take();
  ASSERT_EQ(log.size(), (size_t)4 * kPerThread * 3);
  int next[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < log.size(); i += 3) {
    const int status = std::stoi(log[i].substr(6));
    const int w = status & 15;
    const char tag = w % 2 ? 'b' : 'a';
    ASSERT_EQ(log[i][0], tag);
    const int seq = std::stoi(log[i + 1].substr(6)) + 128 * std::stoi(log[i + 2].substr(6));
    ASSERT_EQ(seq, next[w]++);
  }
}

KEL_THREAD_TEST_F(MidiQueueThreads, InOverdriveObjectsComeAndGoWhileTheTimerThreadDelivers) {
  t_object *keep = obj("notein");
  (void)keep;
  sched_setoverdrive(1);
  std::atomic<int> stop{0};
  std::thread timer([&] {
    while (!stop.load()) {
      critical_enter(0);
      sched_poll();
      critical_exit(0);
    }
  });
  std::thread driver([&] {
    const unsigned char note[3] = {0x90, 60, 100};
    for (int i = 0; i < 2000; i++) sysmidi_enqbigpacket(inport("loop 1"), note, 0, 3, 1);
  });
  for (int i = 0; i < 200; i++) {
    t_object *n = make(i % 2 ? "notein a 1" : "midiin a");
    ASSERT_NE(n, nullptr);
    freeobject(n);
  }
  driver.join();
  stop.store(1);
  timer.join();
  sched_setoverdrive(0);
}

}  // namespace
