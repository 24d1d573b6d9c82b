// Timeline documents: every form written, read and written again gives the same bytes; the
// reader's rules for event lines; what the reader refuses.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console_capture.h"
#include "temp_folder.h"
#include "files/files_internal.h"
#include "timeline_support.h"

namespace {

// Checks timeline documents by reading them into fresh timelines and looking at the tracks, the
// events and the console. Most tests start from kDoc, whose two tracks cover the probe's data
// types and the markers. Lines find their receiver through the symbols #TL and #TR: reading a full
// document needs no help with that, but tests that feed single lines or templates bind the symbols
// by hand and must put them back, since they are shared by the whole program. Round trips compare
// the first written form with the one written from a copy.
class Document : public TimelineTest {};

// Two tracks: the probe's events of each data type with an id, and markers.
const char *kDoc =
    "#N timeline song.tl 2 50 50 500 400 0;\n"
    "#TL divider 140; #TL zoomLevel 5; #TL timeFormat 2 25; #TL display 1000; #TL displaysize 30;\n"
    "#TL newTrack append tlprobe Probe 0 2;\n"
    "#TR name Probe; #TR height 60; #TR mute 1; #TR preview 0;\n"
    "#TR event int int vol 100 1750 2 17 64 0 127 3; #TR eventID 7;\n"
    "#TR event float float speed 200 500 3 18 1.5 0.5 2.5 3;\n"
    "#TR event message messenger msg 300 400 4 24 2 9 3 1 go 1 2.5;\n"
    "#TR event list messenger lst 300 100 4 24 2 9 3 1 1 2 3;\n"
    "#TR event message messenger msg 900 10 4 24 2 9 3 1;\n"
    "#TR TREnd;\n"
    "#TL newTrack append \"Marker Track\" Markers 0 1;\n"
    "#TR name Markers; #TR height 42; #TR mute 0; #TR preview 1;\n"
    "#TR event marker marker marker 1000 500 2 22 2 9 3 1 intro;\n"
    "#TR event marker marker marker 5000 500 2 22 2 9 3 1 outro #1 #2x;\n"
    "#TR TREnd;\n";

// The folder's id, as the calls that save and read files take it. TempFolder gives its name
// without a trailing separator, so one is added to mark the whole name as a folder.
short folder_id(const TempFolder &dir) {
  short path = 0;
  char name[KEL_MAX_FILENAME];
  EXPECT_EQ(path_frompathname((dir.path() + "/").c_str(), &path, name), 0);
  return path;
}

// A file that cannot be opened reads as an empty string, so callers check for that before they
// compare.
std::string file_bytes(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Document, ReadsTracksEventsAndSettings) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, kDoc));
  EXPECT_EQ(tl->tl_divider, 140);
  EXPECT_EQ(tl->tl_zoomlevel, 5);
  EXPECT_EQ(tl->tl_rate, 25);
  EXPECT_EQ(tl->tl_displaystart, 1000);
  // The document gives this length in seconds and the field holds milliseconds: 30 becomes 30000.
  // The display start above is 1000 in both. No event ends after 30000, so the length stays as
  // written.
  EXPECT_EQ(tl->tl_displaysize, 30000);
  t_track *p = track_at(tl, 0), *m = track_at(tl, 1);
  ASSERT_TRUE(p && m);
  EXPECT_EQ(track_at(tl, 2), nullptr);
  EXPECT_STREQ(p->t_name->s_name, "Probe");
  EXPECT_EQ(p->t_height, 60);
  EXPECT_EQ(p->t_mute, 1);
  EXPECT_EQ(p->t_preview, 0);
  auto ev = events_of(p);
  ASSERT_EQ(ev.size(), 5u);
  // An eventID line belongs to the event line just before it.
  EXPECT_EQ(ev[0]->e_id, 7);
  EXPECT_EQ(ev[0]->e_rect->top, 2);
  EXPECT_EQ(ev[0]->e_rect->bottom, 17);
  EXPECT_EQ(ev[0]->e_receiver != nullptr, true);
  EXPECT_STREQ(ev[2]->e_label->s_name, "1 2 3") << "a messenger's label is its text";
  // msg and lst both start at 300 and lst is read second, so it stands at index 2, ahead of msg.
  EXPECT_STREQ(ev[2]->e_target->s_name, "lst") << "equal starts: the newest first";
  auto mk = events_of(m);
  ASSERT_EQ(mk.size(), 2u);
  EXPECT_STREQ(mk[0]->e_label->s_name, "intro");
}

// The document forms, each written, read into a fresh timeline and written again.
TEST_F(Document, EveryFormRoundTripsByteForByte) {
  // The file copies below are made with these same arguments, so that the opening line has no
  // reason to differ.
  t_timeline *src = make_timeline("song.tl 2 10 20 400 300 0");
  ASSERT_TRUE(timeline_readtext(src, kDoc));
  TempFolder dir;
  const short path = folder_id(dir);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary file" : "text file");
    timeline_saveto(src, "a.tl", path, binary);
    // Taken now, because the copy is saved over the very file it was read from.
    const std::string first = file_bytes(dir / "a.tl");
    ASSERT_FALSE(first.empty());
    t_timeline *copy = make_timeline("song.tl 2 10 20 400 300 0");
    ASSERT_TRUE(timeline_readfile(copy, "a.tl", path, binary));
    timeline_saveto(copy, "a.tl", path, binary);
    EXPECT_EQ(file_bytes(dir / "a.tl"), first);
  }
  {
    SCOPED_TRACE("embedded in a patcher");
    // Set for this block alone and put back to 0 at its end, as the later blocks use src again.
    src->tl_embed = 1;
    t_binbuf *b = binbuf_new();
    timeline_save(src, b);
    const std::string first = binbuf_string(b);
    freeobject(b);
    EXPECT_NE(first.find("#TL TLEnd;"), std::string::npos);
    // As a patcher's loader reads it: the #N line makes the timeline, which binds #TL; the
    // lines after it reach it; TLEnd unbinds it.
    t_binbuf *lines = binbuf_fromtext(first.substr(first.find(';') + 1));
    // Noted before the copy is made, because making it takes #TL over. TLEnd has to bring back
    // this earlier binding, whatever it was.
    t_object *before = sym_TL()->s_thing;
    // The last argument is 1 here, to match the tl_embed that src was saved with.
    t_timeline *copy = make_timeline("song.tl 2 10 20 400 300 1");
    timeline_evallines(lines, 0, nullptr);
    freeobject(lines);
    EXPECT_EQ(sym_TL()->s_thing, before);
    t_binbuf *again = binbuf_new();
    timeline_save(copy, again);
    EXPECT_EQ(binbuf_string(again), first);
    freeobject(again);
    src->tl_embed = 0;
  }
  {
    SCOPED_TRACE("track clipboard");
    // The window's mode and the mode of the tracks together select both tracks for the copy.
    src->tl_wmode = TL_MODE_TRACKSEL;
    for (t_track *t = src->tl_first; t; t = t->t_next) t->t_mode = 1;
    timeline_copy(src);
    const std::string first = binbuf_string(src->tl_trackclip);
    // Tracks on the clipboard are written with insert, where a document has append.
    EXPECT_NE(first.find("newTrack insert"), std::string::npos);
    t_timeline *copy = make_timeline();
    t_binbuf *clip = binbuf_fromtext(first);
    // The copy's own clipboard is emptied and freed before clip takes its place. From then on clip
    // belongs to the timeline, so it is not freed here as the other buffers are.
    binbuf_set(copy->tl_trackclip, nullptr, 0, nullptr);
    freeobject(copy->tl_trackclip);
    copy->tl_trackclip = clip;
    timeline_paste(copy);
    // Pasted in the copied order.
    EXPECT_STREQ(track_at(copy, 0)->t_name->s_name, "Probe");
    // The pasted tracks are selected again, so that the second copy takes the same tracks as the
    // first.
    copy->tl_wmode = TL_MODE_TRACKSEL;
    for (t_track *t = copy->tl_first; t; t = t->t_next) t->t_mode = 1;
    timeline_copy(copy);
    EXPECT_EQ(binbuf_string(copy->tl_trackclip), first);
  }
  {
    SCOPED_TRACE("template");
    // Undoes the selection of the clipboard block. What track_saveto writes depends on t_mode, and
    // 0 is needed here for the track's full template.
    src->tl_wmode = TL_MODE_NONE;
    t_track *probe = track_at(src, 0);
    probe->t_mode = 0;
    t_binbuf *b = binbuf_new();
    track_saveto(probe, b);
    const std::string first = binbuf_string(b);
    freeobject(b);
    // A template holds neither an opening line nor a newTrack line. That is why the track is made
    // by a direct call below and both symbols are bound by hand.
    EXPECT_EQ(first.find("#N"), std::string::npos);
    EXPECT_EQ(first.find("newTrack"), std::string::npos);
    t_timeline *copy = make_timeline();
    t_object *saved = sym_TL()->s_thing;
    sym_TL()->s_thing = (t_object *)copy;
    // Made under the name x, which must leave no trace: the template written from this track has
    // to equal the one written from Probe.
    t_track *t = timeline_newtrack(copy, gensym("append"), gensym("tlprobe"), gensym("x"));
    ASSERT_NE(t, nullptr);
    t_binbuf *tmpl = binbuf_fromtext(first);
    sym_TR()->s_thing = (t_object *)t;
    timeline_evallines(tmpl, 0, nullptr);
    sym_TR()->s_thing = nullptr;
    sym_TL()->s_thing = saved;
    freeobject(tmpl);
    t_binbuf *again = binbuf_new();
    track_saveto(t, again);
    EXPECT_EQ(binbuf_string(again), first);
    freeobject(again);
  }
}

// Goes from atoms to bytes and back without a file, then compares both buffers as text.
TEST_F(Document, TextAndBinaryFormsCarryTheSameAtoms) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, kDoc));
  t_binbuf *b = binbuf_new();
  timeline_writelines(tl, b, true, true, gensym("append"));
  t_binbuf *back = binbuf_frombytes(binbuf_bytes(b));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(binbuf_string(back), binbuf_string(b));
  freeobject(back);
  freeobject(b);
}

// One event line with the state it is read in and the result expected. The position fields
// describe the new event, or the event already on the track when the line makes none, as with an
// unknown target or too few atoms. An unknown editor is reported, yet the event is still made.
struct LineCase {
  const char *name;
  // Added to the line's position: with 500 and 10, a start of 100 becomes 600, and top 2 and
  // bottom 17 become 12 and 27.
  int32_t pastetime, pastevert;
  const char *line;
  // Counts the event that was there before, so 1 means that the line made nothing.
  int events;  // events on the track after the line
  int32_t start;
  // An event above the top is moved down whole and keeps its height: -4 to 16 becomes 0 to 20.
  // With a paste offset of -10, 4 to 14 would be -6 to 4 and becomes 0 to 10. A negative start
  // becomes 0.
  int16_t top, bottom;
  const char *console;  // a line the console shows, or ""
};

// Event lines read into a probe track that already holds "vol" at 100.
const LineCase kLines[] = {
    {"plain", 0, 0, "#TR event int int vol 300 100 2 17 5 0 0 0;", 2, 300, 2, 17, ""},
    {"paste offsets", 500, 10, "#TR event int int vol 100 100 2 17 5 0 0 0;", 2, 600, 12, 27, ""},
    {"negative start and top", 0, 0, "#TR event int int vol -50 100 -4 16 5 0 0 0;", 2, 0, 0, 20, ""},
    {"paste moving the top above 0", 0, -10, "#TR event int int vol 10 100 4 14 5 0 0 0;", 2, 10, 0, 10, ""},
    {"unknown target", 0, 0, "#TR event int int nobody 10 100 2 17 5 0 0 0;", 1, 100, 2, 17,
     "track \"P\" does not know \"nobody\""},
    {"unknown editor", 0, 0, "#TR event int knob vol 300 100 2 17 5 0 0 0;", 2, 300, 2, 17,
     "Editor knob not known, searching for another editor"},
    {"equal start: newest first", 0, 0, "#TR event int int vol 100 5 2 17 9 0 0 0;", 2, 100, 2, 17, ""},
    {"too few atoms", 0, 0, "#TR event int int vol 100;", 1, 100, 2, 17, ""},
};

TEST_F(Document, EventLineRules) {
  for (const LineCase &c : kLines) {
    SCOPED_TRACE(c.name);
    t_timeline *tl = make_timeline();
    ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n"
                                      "#TR event int int vol 100 100 2 17 1 0 0 0;\n"));
    t_track *t = track_at(tl, 0);
    ASSERT_NE(t, nullptr);
    // Kept to tell the old event from the new one later, as the new one may come before or after
    // it in the list.
    t_tlevent *original = t->t_first;
    // Verbosity, the paste offsets and #TR are all global. They are set for this one line and
    // reset right after it, or the next case would start with them.
    kel_verbose = 1;
    ConsoleCapture console;
    track_pastetime = c.pastetime;
    track_pastevert = c.pastevert;
    sym_TR()->s_thing = (t_object *)t;
    t_binbuf *b = binbuf_fromtext(c.line);
    timeline_evallines(b, 0, nullptr);
    freeobject(b);
    sym_TR()->s_thing = nullptr;
    track_pastetime = track_pastevert = 0;
    kel_verbose = 0;
    auto ev = events_of(t);
    // Must stop the test on a mismatch, since ev[0] is read next.
    ASSERT_EQ((int)ev.size(), c.events);
    // The event the line made, or the one already there when it made none.
    t_tlevent *e = ev[0];
    // Finds the new event wherever it was sorted in: a start of 0 puts it before the original at
    // 100, a start of 300 after it.
    for (t_tlevent *x : ev)
      if (x != original) e = x;
    EXPECT_EQ(e->e_start, c.start);
    EXPECT_EQ(e->e_rect->top, c.top);
    EXPECT_EQ(e->e_rect->bottom, c.bottom);
    if (*c.console) {
      EXPECT_TRUE(console.has(error_line(c.console))) << console.text();
    }
    // This extra check is tied to the case by its name, so renaming the case in the table means
    // renaming it here.
    if (std::string(c.name) == "equal start: newest first") {
      EXPECT_NE(ev[0], original);
    }
  }
}

TEST_F(Document, AnEventPastTheEndLengthensTheTimeline) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append tlprobe P 0 2;\n"
                                    "#TR event int int vol 20000 5000 2 17 1 0 0 0;\n#TR TREnd;\n"));
  // The event ends at 20000 + 5000 = 25000, and the timeline grows to 100 beyond that.
  EXPECT_EQ(tl->tl_displaysize, 25100);
  // Lengths are written in whole seconds, truncated.
  for (int32_t ms : {20000, 20999}) {
    tl->tl_displaysize = ms;
    EXPECT_NE(timeline_text(tl).find("#TL displaysize 20;"), std::string::npos) << ms;
  }
}

struct Refusal {
  const char *name;
  const char *doc;
  // The message without its prefix, which error_line() adds.
  const char *console;
};

const Refusal kRefusals[] = {
    {"a patcher", "#N vpatcher 10 10 200 200;\n#P stop;\n", "timeline: test: not a (good) timeline file"},
    {"no semicolon", "#N timeline", "timeline: test: not a (good) timeline file"},
    {"empty", "", "timeline: test: not a (good) timeline file"},
};

// kDoc is read first so that there are tracks to lose. The second one must still be there
// afterwards, which means a bad document has to be turned down before the old tracks are removed.
TEST_F(Document, NotATimelineLeavesTheTracks) {
  for (const Refusal &r : kRefusals) {
    SCOPED_TRACE(r.name);
    t_timeline *tl = make_timeline();
    ASSERT_TRUE(timeline_readtext(tl, kDoc));
    ConsoleCapture console;
    EXPECT_FALSE(timeline_readtext(tl, r.doc));
    EXPECT_TRUE(console.has(error_line(r.console))) << console.text();
    EXPECT_NE(track_at(tl, 1), nullptr);
  }
}

// The second document has one track and kDoc has two, so an empty index 1 shows that nothing of
// the old set is left.
TEST_F(Document, ReadingReplacesTheTracks) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, kDoc));
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n#TL newTrack append \"Marker Track\" Only 0 1;\n#TR TREnd;\n"));
  ASSERT_NE(track_at(tl, 0), nullptr);
  EXPECT_STREQ(track_at(tl, 0)->t_name->s_name, "Only");
  EXPECT_EQ(track_at(tl, 1), nullptr);
}

// Only #TL and #TR lines reach a receiver: a document reaches no other named object.
TEST_F(Document, LinesToOtherReceiversAreRefused) {
  // A real timeline stands behind both names: had "victim play" reached it, its play state would
  // have changed, and that is checked below.
  t_object *victim = (t_object *)timeline_make();
  ASSERT_NE(victim, nullptr);
  t_symbol *names[] = {gensym("victim"), gensym("message")};
  for (t_symbol *s : names) s->s_thing = victim;
  t_timeline *tl = make_timeline();
  ConsoleCapture console;
  // Refused lines do not make the read fail. The lines around them still count, so track M is
  // made.
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n"
                                    "victim play;\n"
                                    "#TL newTrack append \"Marker Track\" M 0 1;\n"
                                    "message data saved!;\n"
                                    "#TR solo;\n"
                                    "#TR TREnd;\n"
                                    "#TL play;\n"
                                    "#TL write /tmp/tl_not_written;\n"));
  EXPECT_TRUE(console.has(error_line("timeline: line to victim refused: only #TL and #TR lines are read")))
      << console.text();
  EXPECT_TRUE(console.has(error_line("timeline: line to message refused: only #TL and #TR lines are read")));
  EXPECT_EQ(((t_timeline *)victim)->tl_playstate, 0);
  // Lines to #TL and #TR set the timeline and its tracks up; they never steer them.
  for (const char *sel : {"TR solo", "TL play", "TL write"}) {
    // Splits an entry such as "TR solo" into the receiver "#TR" and the selector "solo", the two
    // parts the message names.
    const std::string what(sel);
    const std::string to = "#" + what.substr(0, 2), s = what.substr(3);
    EXPECT_TRUE(console.has(error_line("timeline: line to " + to + " refused: " + s + " is not a timeline document line")))
        << sel << "\n" << console.text();
  }
  EXPECT_EQ(tl->tl_playstate, 0);
  EXPECT_EQ(tl->tl_solocount, 0);
  EXPECT_FALSE(std::filesystem::exists("/tmp/tl_not_written"));
  EXPECT_NE(track_at(tl, 0), nullptr);
  // Both names let go of the object before it is freed, so that neither is left pointing at it.
  for (t_symbol *s : names) s->s_thing = nullptr;
  freeobject(victim);
}

// A messenger's template line is its event line, which reads back as the event.
TEST_F(Document, AMessengerTemplateIsItsEventLine) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, kDoc));
  t_track *t = track_at(tl, 0);
  // Mode 4 with a current event makes track_saveto write that event in place of the whole track.
  // Index 2 is lst, which comes before msg at the same start.
  t->t_mode = 4;
  t->t_current = events_of(t)[2];
  t_binbuf *b = binbuf_new();
  track_saveto(t, b);
  const std::string text = binbuf_string(b);
  freeobject(b);
  EXPECT_EQ(text.find("message data saved!"), std::string::npos) << text;
  // Found at position 0, so nothing is written ahead of the event line, and the line is the same
  // as in kDoc.
  EXPECT_EQ(text.rfind("#TR event list messenger lst 300 100 4 24 2 9 3 1 1 2 3;", 0), 0u) << text;
}

// The lines of a block whose track cannot be made change nothing and are not reported; the
// next block reads as usual.
TEST_F(Document, AFailedTrackSwallowsItsBlock) {
  t_timeline *tl = make_timeline();
  ConsoleCapture console;
  ASSERT_TRUE(timeline_readtext(tl, "#N timeline;\n"
                                    "#TL newTrack append \"Marker Track\" A 0 1;\n#TR TREnd;\n"
                                    "#TL newTrack append NoSuchAction B 0 3;\n"
                                    "#TR name B; #TR height 90; #TR mute 1; #TR bogus 1;\n"
                                    "#TR event int int vol 100 100 2 17 1 0 0 0;\n#TR TREnd;\n"
                                    "#TL newTrack append \"Marker Track\" C 0 1;\n#TR mute 1;\n#TR TREnd;\n"));
  EXPECT_TRUE(console.has(error_line("Cannot find timeline action class NoSuchAction"))) << console.text();
  // The failed track itself is reported, but a line in its block that would otherwise be refused
  // must stay silent.
  EXPECT_EQ(console.text().find("bogus"), std::string::npos) << console.text();
  // B takes no place in the list, so C follows A directly.
  t_track *a = track_at(tl, 0), *c = track_at(tl, 1);
  ASSERT_TRUE(a && c);
  EXPECT_EQ(track_at(tl, 2), nullptr);
  EXPECT_STREQ(c->t_name->s_name, "C");
  // A was the last track made before the failure. Mute 1 and height 90 from B's block must not
  // land on it, so it keeps the values it was made with.
  EXPECT_EQ(a->t_mute, 0);
  EXPECT_EQ(a->t_height, 42);
  // The block after the failed one is delivered again, so C gets its own mute.
  EXPECT_EQ(c->t_mute, 1);
}

// Just the first of kDoc's seven events has an id, so one eventID line is expected. The search
// goes on from p + 1 to get past each hit.
TEST_F(Document, EventIdZeroWritesNoLine) {
  t_timeline *tl = make_timeline();
  ASSERT_TRUE(timeline_readtext(tl, kDoc));
  const std::string text = timeline_text(tl);
  size_t count = 0;
  for (size_t p = text.find("eventID"); p != std::string::npos; p = text.find("eventID", p + 1)) count++;
  EXPECT_EQ(count, 1u);
}

}  // namespace

namespace {

// A template file applied to a track: its lines reach the track; other receivers are refused.
TEST_F(Document, TemplatesFromTheSearchPath) {
  TempFolder dir;
  // The process id keeps the name apart from that of another test program running at the same
  // time.
  const std::string name = "tltemplate_" + std::to_string(::getpid()) + ".txt";
  {
    // The enclosing block closes the stream, so the text is in the file before the template is
    // read.
    std::ofstream out(dir / name, std::ios::binary);
    out << "#TR name Tmpl; #TR height 30;\n#TR event int int vol 5 5 2 17 #1 0 0 0;\nkel quit;\n";
  }
  path_setsearchpath(9, gensym(dir.path().c_str()));
  t_timeline *tl = make_timeline();
  t_object *saved = sym_TL()->s_thing;
  sym_TL()->s_thing = (t_object *)tl;
  t_track *t = timeline_newtrack(tl, gensym("append"), gensym("tlprobe"), gensym("x"));
  sym_TL()->s_thing = saved;
  ASSERT_NE(t, nullptr);
  ConsoleCapture console;
  // The template has no newTrack line, so the track that receives its #TR lines is bound by hand.
  sym_TR()->s_thing = (t_object *)t;
  timeline_readtemplate(tl, gensym(name.c_str()));
  // A template that is not found is reported and changes nothing: the checks below still see the
  // values of the first one.
  timeline_readtemplate(tl, gensym("tlnosuchtemplate"));
  sym_TR()->s_thing = nullptr;
  EXPECT_STREQ(t->t_name->s_name, "Tmpl");
  EXPECT_EQ(t->t_height, 30);
  ASSERT_NE(t->t_first, nullptr);
  EXPECT_EQ(t->t_first->e_start, 5);
  EXPECT_TRUE(console.has(error_line("timeline: line to kel refused: only #TL and #TR lines are read"))) << console.text();
  EXPECT_TRUE(console.has(error_line("timeline: can't open template tlnosuchtemplate")));
  // Reading a template must leave #TL bound as it was before.
  EXPECT_EQ(sym_TL()->s_thing, saved);
}

}  // namespace
