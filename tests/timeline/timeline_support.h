// Test harness for the timeline: a scheduler driven by the test, a probe action whose objects
// register the targets "vol" (int), "speed" (float), "msg" (message) and "lst" (list) on their
// track and log what the events send them, and documents given and taken as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timeline/timeline_internal.h"

// What the probes and recorders received, each line led by the logical time it came at:
// "100: p1 vol 64", "150: p1 eventEnd".
std::vector<std::string> &probe_log();
std::vector<std::string> probe_take();
// The logical time lines are stamped with.
void probe_settime(double t);
// Registers the probe action class "tlprobe" (once).
void probe_register();

// A timeline made as a patch makes it ("timeline" and the arguments).
t_timeline *timeline_make(const std::string &args = "");
// Reads a document given as text into the timeline; false when the reader refused it.
bool timeline_readtext(t_timeline *tl, const std::string &text);
// The document's text as the writer gives it (the header with the name, settings, blocks).
std::string timeline_text(t_timeline *tl);
// A buffer's text form, and a text's buffer.
std::string binbuf_string(t_binbuf *b);
t_binbuf *binbuf_fromtext(const std::string &text);
// The binary form's bytes of a buffer, and a buffer read from such bytes (null when refused).
std::vector<unsigned char> binbuf_bytes(t_binbuf *b);
t_binbuf *binbuf_frombytes(const std::vector<unsigned char> &bytes);
// The n-th track (0 first) and its events.
t_track *track_at(t_timeline *tl, int n);
std::vector<t_tlevent *> events_of(t_track *t);
// Connects outlet n (0 = leftmost) of an object to a recorder logging under the tag.
void watch_outlet(t_object *x, int n, const std::string &tag);

// A scheduler driven by the test: the clock list empty, logical time 0, overdrive off.
class TimelineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void set_time(double t);
  // Runs the scheduler one pass per millisecond up to and including t.
  std::vector<std::string> run_to(double t);
  // A timeline freed when the test ends.
  t_timeline *make_timeline(const std::string &args = "");
  double now_ = 0;
  std::vector<t_timeline *> timelines_;
};
