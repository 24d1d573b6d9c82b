// The MIDI manager: loading drivers from the "mididrivers" folder, the port listing, the
// Setup window's messages, dynamic ports, deleting ports and the preference files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console_capture.h"
#include "kel/kel_filedialog.h"
#include "midi_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class Sysmidi : public MidiFolderTest {
 protected:
  // The listing's lines, as "kel midilist" posts them.
  Lines listing() {
    ConsoleCapture cap;
    sysmidi_list();
    return cap.lines();
  }
  std::string prefs_folder() {
    short id = 0;
    EXPECT_EQ(preferences_path(nullptr, 0, &id), 0);
    char name[KEL_MAX_PATH];
    EXPECT_EQ(path_topathname(id, "", name), 0);
    std::string folder = name;
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  std::string read_prefs(const std::string &file) {
    std::ifstream in(prefs_folder() + file);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // Lines end as the text form ends them; compared without the returns.
    std::erase(text, '\r');
    return text;
  }
};

TEST_F(Sysmidi, NoDriverFolderLeavesTheRuntimeWithoutPorts) {
  ConsoleCapture cap;
  begin();
  EXPECT_TRUE(cap.has(error_line("No midi driver folder or default driver")));
  EXPECT_EQ(sysmidi_numinports(), 0);
  EXPECT_EQ(sysmidi_numoutports(), 0);
  EXPECT_FALSE(sysmidi_hasdrivers());
  t_object *n = obj("notein");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(((t_midilink *)n)->port, nullptr);
}

TEST_F(Sysmidi, WithoutAManagerTheCallsAnswerAsIfOnePortExisted) {
  EXPECT_EQ(sysmidi_numinports(), 1);
  EXPECT_EQ(sysmidi_numoutports(), 1);
  EXPECT_EQ(sysmidi_indextoname(0, 1), nullptr);
  EXPECT_TRUE(listing().empty());
}

TEST_F(Sysmidi, LoadsTheDriversThatAreReadyAndListsTheirPorts) {
  install({"midi_loop", "midi_notready", "midi_noinfo"});
  ConsoleCapture cap;
  begin();
  // The refused drivers are skipped silently.
  EXPECT_EQ(cap.lines(), (Lines{"after setting up midi_loop we have 2 inputs 2 outputs!"}));
  EXPECT_EQ(sysmidi_drivers().size(), 1u);
  EXPECT_EQ(listing(), (Lines{"input ports", " 1 -- loop 1 (midi_loop) - 1 1 0", " 2 -- loop 2 (midi_loop) - 2 3 0",
                              "output ports", " 1 -- loop 1 (midi_loop) - 1 2 0", " 2 -- loop 2 (midi_loop) - 2 4 0"}));
  midi("autosetup");
  EXPECT_EQ(listing(), (Lines{"input ports", " 1 -- loop 1 (midi_loop) a 1 1 0", " 2 -- loop 2 (midi_loop) b 2 3 16",
                              "output ports", " 1 -- loop 1 (midi_loop) a 1 2 0", " 2 -- loop 2 (midi_loop) b 2 4 16"}));
  EXPECT_EQ(sysmidi_indextoname(1, 0), gensym("loop 2"));
  EXPECT_EQ(sysmidi_idtoport(3, 1), inport("loop 2"));
  EXPECT_EQ(sysmidi_idtoport(3, 0), nullptr);
  EXPECT_EQ(sysmidi_inchannels(), 32);
}

TEST_F(Sysmidi, PortSettingsByIndexAndByName) {
  loopback();
  ConsoleCapture cap;
  midi("abbrev innum 1 5");
  midi("offset outnum 0 48");
  midi("portabbrev outnum \"loop 2\" 3");
  midi("portoffset innum \"loop 1\" 32");
  EXPECT_EQ(inport("loop 2")->p_abbrev, 5);
  EXPECT_EQ(outport("loop 1")->p_offset, 48);
  EXPECT_EQ(outport("loop 2")->p_abbrev, 3);
  EXPECT_EQ(inport("loop 1")->p_offset, 32);
  // Without a direction the input port of the name; the driver hears the previous value.
  midi("portenable \"loop 1\" 0");
  EXPECT_FALSE(inport("loop 1")->p_enabled);
  EXPECT_TRUE(outport("loop 1")->p_enabled);
  midi("portenable \"loop 1\" 0 1");
  midi("outenable 1 0");
  midi("enable 1 7");
  EXPECT_FALSE(outport("loop 2")->p_enabled);
  EXPECT_EQ(inport("loop 2")->p_enabled, 1);
  EXPECT_EQ(cap.lines(), (Lines{"midi_loop: portenable loop 1 was 1", "midi_loop: portenable loop 1 was 1",
                                "midi_loop: portenable loop 2 was 1", "midi_loop: portenable loop 2 was 1"}));
}

TEST_F(Sysmidi, MakingAndDeletingPortsByMessage) {
  loopback();
  struct Case {
    std::string message;
    std::string error;
  };
  const Case cases[] = {
      {"createinport", "sysmidi: createinport: missing arguments"},
      {"createinport 3", "sysmidi: createinport: bad arguments"},
      {"createinport \"loop 1\" midi_loop", "sysmidi: createinport: port loop 1 already exists"},
      {"createinport foo", "sysmidi: createinport: no driver midi_mme"},
      {"createoutport foo other", "sysmidi: createoutport: no driver other"},
      {"deleteinport", "sysmidi: deleteinport: missing arguments"},
      {"deleteoutport nosuch", "sysmidi: deleteoutport: no port nosuch"},
      {"driver 5", "sysmidi_driver: bad message"},
  };
  for (const Case &c : cases) {
    ConsoleCapture cap;
    midi(c.message);
    EXPECT_EQ(cap.lines(), (Lines{error_line(c.error)})) << c.message;
  }
  midi("createinport foo midi_loop");
  midi("createoutport foo midi_loop");
  ASSERT_NE(inport("foo"), nullptr);
  EXPECT_TRUE(inport("foo")->p_dynamic);
  EXPECT_EQ(sysmidi_numinports(), 3);
  midi("deleteinport foo");
  EXPECT_EQ(inport("foo"), nullptr);
  EXPECT_EQ(sysmidi_numinports(), 2);
  // "driver" reaches the drivers that have the method.
  ConsoleCapture cap;
  midi("driver setting 9");
  midi("driver report");
  midi("driver nosuchmethod 1");
  EXPECT_EQ(cap.lines(), (Lines{"midi_loop: setting 9"}));
}

TEST_F(Sysmidi, PreferenceFileRoundTrip) {
  loopback();
  midi("createinport dyn midi_loop");
  midi("portabbrev innum dyn 7");
  midi("portenable \"loop 2\" 0");
  midi("portoffset outnum \"loop 2\" 64");
  midi("driver setting 42");
  {
    ConsoleCapture cap;
    sysmidi_stop();
    EXPECT_EQ(cap.lines(), (Lines{"midi_loop: stop"}));
  }
  EXPECT_EQ(read_prefs("midi@midi_loop.txt"),
            "kel midi driverselect ;\n"
            "#SM portabbrev innum \"loop 1\" 1;\n#SM portoffset innum \"loop 1\" 0;\n#SM portenable \"loop 1\" 1 0;\n"
            "#SM portabbrev innum \"loop 2\" 2;\n#SM portoffset innum \"loop 2\" 16;\n#SM portenable \"loop 2\" 0 0;\n"
            "#SM createport innum dyn;\n#SM portabbrev innum dyn 7;\n#SM portoffset innum dyn 0;\n"
            "#SM portenable dyn 1 0;\n"
            "#SM portabbrev outnum \"loop 1\" 1;\n#SM portoffset outnum \"loop 1\" 0;\n"
            "#SM portenable \"loop 1\" 1 1;\n"
            "#SM portabbrev outnum \"loop 2\" 2;\n#SM portoffset outnum \"loop 2\" 64;\n"
            "#SM portenable \"loop 2\" 1 1;\n"
            "#MD setting 42;\n");
  // A line for a port no driver made is ignored silently.
  {
    std::ofstream more(prefs_folder() + "midi@midi_loop.txt", std::ios::app);
    more << "#SM portabbrev innum nosuch 3;\n";
  }
  sysmidi_reset();
  ConsoleCapture cap;
  sysmidi_init();
  midi("driver report");
  // Each enable line reaches the driver with the value the port had before.
  EXPECT_EQ(cap.lines(), (Lines{"after setting up midi_loop we have 2 inputs 2 outputs!",
                                "midi_loop: portenable loop 1 was 1", "midi_loop: portenable loop 2 was 1",
                                "midi_loop: portenable dyn was 1", "midi_loop: portenable loop 1 was 1",
                                "midi_loop: portenable loop 2 was 1", "midi_loop: setting 42"}));
  EXPECT_EQ(listing(), (Lines{"input ports", " 1 -- loop 1 (midi_loop) a 1 1 0", " 2 -- loop 2 (midi_loop) b 2 3 16",
                              " 3 -- dyn (midi_loop) g 3 5 0", "output ports", " 1 -- loop 1 (midi_loop) a 1 2 0",
                              " 2 -- loop 2 (midi_loop) b 2 4 64"}));
  EXPECT_FALSE(inport("loop 2")->p_enabled);
  EXPECT_TRUE(inport("dyn")->p_dynamic);
  // The file is replaced whole: no temporary file stays beside it.
  sysmidi_stop();
  size_t files = 0;
  for (const auto &e : std::filesystem::directory_iterator(prefs_folder())) {
    (void)e;
    files++;
  }
  EXPECT_EQ(files, 1u);
}

// The default driver on a machine without a sequencer device (a container): not ready, so the
// runtime goes on without MIDI and says that no driver is there.
TEST_F(Sysmidi, TheDefaultDriverWithoutASequencerLeavesTheRuntimeWithoutMidi) {
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a sequencer device";
  const std::string mme = std::string(KEL_BINARY_DIR) + "/mididrivers/midi_mme.kle";
  tmp.mkdir("app/mididrivers");
  std::filesystem::copy_file(mme, tmp / "app/mididrivers/midi_mme.kle");
  ConsoleCapture cap;
  begin();
  EXPECT_EQ(cap.lines(), Lines{error_line("No midi driver folder or default driver")});
  EXPECT_FALSE(sysmidi_hasdrivers());
  t_object *o = obj("noteout");
  ASSERT_NE(o, nullptr);
  send(o, 0, "int 60");  // says nothing more
  EXPECT_EQ(cap.lines(), Lines{error_line("No midi driver folder or default driver")});
}

// Driver files that are there but not ready leave no driver: the error is posted all the same.
TEST_F(Sysmidi, DriversThatAreNotReadyLeaveTheErrorPosted) {
  install({"midi_notready", "midi_noinfo"});
  ConsoleCapture cap;
  begin();
  EXPECT_TRUE(cap.has(error_line("No midi driver folder or default driver")));
  EXPECT_FALSE(sysmidi_hasdrivers());
}

// A default driver in the "mididrivers" folder that has no device is tried once: the search for
// the default driver that follows finds the same file and leaves it.
TEST_F(Sysmidi, ADriverFileWithoutADeviceIsTriedOnce) {
  tmp.mkdir("app/mididrivers");
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/drivers/midi_notready.kle",
                             tmp / "app/mididrivers/midi_mme.kle");
  ConsoleCapture cap;
  begin();
  EXPECT_EQ(sysmidi_driversmade(), 1);
  EXPECT_FALSE(sysmidi_hasdrivers());
  EXPECT_EQ(cap.lines(), Lines{error_line("No midi driver folder or default driver")});
}

// Without a "mididrivers" folder the default driver is looked for on the search path; only its
// own file is loaded, never the other drivers lying beside it.
TEST_F(Sysmidi, TheDefaultDriverOnTheSearchPathIsLoadedAlone) {
  tmp.mkdir("app/lib");
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/tests/drivers/midi_loop.kle", tmp / "app/lib/midi_loop.kle");
  std::filesystem::copy_file(std::string(KEL_BINARY_DIR) + "/mididrivers/midi_mme.kle", tmp / "app/lib/midi_mme.kle");
  ConsoleCapture cap;
  begin();
  EXPECT_FALSE(cap.has("after setting up midi_loop we have 2 inputs 2 outputs!"));
  EXPECT_EQ(sysmidi_numinports(), 0);
  // The default driver finds no sequencer device here, or its ports are listed: never both.
  EXPECT_NE(cap.has(error_line("No midi driver folder or default driver")), sysmidi_hasdrivers());
}

TEST_F(Sysmidi, DriverNamesThatWouldLeaveThePreferencesFolderNameNoFile) {
  char name[KEL_MAX_FILENAME];
  EXPECT_TRUE(sysmidi_prefsname(gensym("midi_loop"), name, sizeof name));
  EXPECT_STREQ(name, "midi@midi_loop.txt");
  for (const char *bad : {"../x", "a/b", "a\\b", "", ".."}) EXPECT_FALSE(sysmidi_prefsname(gensym(bad), name, sizeof name)) << bad;
}

}  // namespace
