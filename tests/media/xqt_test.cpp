// The QuickTime access layer: loading the helper library by its full name, the use count and
// the latch, families' failure values, text sizes and fonts, and copies between QuickTime
// worlds and runtime worlds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "console_capture.h"
#include "patcher/patcher_internal.h"
#include "kel/kel_wind.h"
#include "kel/kel_xqt.h"
#include "media/media_internal.h"
#include "temp_folder.h"

namespace {

const std::string kFakes = std::string(KEL_BINARY_DIR) + "/tests/quicktime/";
const std::string kHelper = std::string(KEL_BINARY_DIR) + "/support/KelQuicktime.so";

class Xqt : public ::testing::Test {
 protected:
  void TearDown() override { media::xqt_setlibrary(nullptr); }
  // The layer on a library, from a fresh start.
  void use(const std::string &path) { media::xqt_setlibrary(path.c_str()); }
  // A variable of a stand-in library, through a handle of the test's own.
  int *fake_var(const std::string &lib, const char *name) {
    void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    return h ? static_cast<int *>(dlsym(h, name)) : nullptr;
  }
};

TEST_F(Xqt, AMissingLibraryFailsEveryFamilyAndIsReportedOnce) {
  use(kFakes + "absent.so");
  ConsoleCapture console;
  GWorldPtr w = nullptr;
  Rect r{0, 0, 4, 4};
  int32_t version = 0;
  EXPECT_EQ(XQT_NewGWorld(&w, 32, &r, nullptr, nullptr, 0), -1);
  EXPECT_EQ(XQT_Gestalt(TB_FOURCC('q', 't', 'i', 'm'), &version), -1);
  EXPECT_EQ(XQT_MCIdle(nullptr), -1);
  EXPECT_EQ(XQT_NewHandle(10), nullptr);
  EXPECT_EQ(XQT_IsMovieDone(nullptr), 1);
  EXPECT_EQ(XQT_EqualRgn(nullptr, nullptr), 0);
  EXPECT_EQ(XQT_LockPixels(nullptr), 1);
  EXPECT_EQ(XQT_GetQuickTimeVersion(), 0);
  XQT_DisposeGWorld(nullptr);
  EXPECT_EQ(XQT_InitializeQTML(0), -1);
  const auto lines = console.lines();
  ASSERT_EQ(lines.size(), 1u) << console.text();
  EXPECT_EQ(lines[0], error_line("Unable to load " + kFakes + "absent.so.  Error code 0"));
}

TEST_F(Xqt, ALibraryIsNeverLoadedByABareName) {
  // A library of the helper's name in the current folder must not be picked up.
  TempFolder dir;
  std::filesystem::copy_file(kFakes + "fake_quicktime.so", dir / "KelQuicktime.so");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  use("KelQuicktime.so");
  ConsoleCapture console;
  EXPECT_EQ(XQT_InitializeQTML(0), -1);
  EXPECT_FALSE(media::xqt_loaded());
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(Xqt, AMissingNameIsReportedOnEveryCall) {
  use(kFakes + "fake_quicktime.so");
  ConsoleCapture console;
  EXPECT_EQ(XQT_MCIdle(nullptr), -1);
  EXPECT_EQ(XQT_MCIdle(nullptr), -1);
  const std::string line = error_line("Could not load QuickTime function: MCIdle");
  int count = 0;
  for (const auto &l : console.lines()) count += l == line;
  EXPECT_EQ(count, 2) << console.text();
  int32_t version = 0;
  EXPECT_EQ(XQT_Gestalt(TB_FOURCC('q', 't', 'i', 'm'), &version), 0);  // what it has, it gives
  EXPECT_EQ(version, 0x07000000);
}

TEST_F(Xqt, UsesAreCountedAndTheLastOneUnloads) {
  use(kFakes + "fake_quicktime.so");
  int *terminated = fake_var(kFakes + "fake_quicktime.so", "fake_terminated");
  ASSERT_NE(terminated, nullptr);
  const int before = *terminated;
  EXPECT_EQ(XQT_InitializeQTML(0), 0);
  EXPECT_EQ(XQT_InitializeQTML(0), 0);
  EXPECT_EQ(XQT_TerminateQTML(), 1);
  EXPECT_TRUE(media::xqt_loaded());
  EXPECT_EQ(XQT_TerminateQTML(), 0);
  EXPECT_FALSE(media::xqt_loaded());
  EXPECT_EQ(*terminated, before + 1);
  // The bindings went with the library; a later call loads and binds it again.
  int32_t version = 0;
  EXPECT_EQ(XQT_Gestalt(TB_FOURCC('q', 't', 'i', 'm'), &version), 0);
  EXPECT_TRUE(media::xqt_loaded());
  EXPECT_EQ(XQT_TerminateQTML(), 0);  // the implicit load counted one use
  EXPECT_FALSE(media::xqt_loaded());
}

TEST_F(Xqt, AFailingEntryPointUnloadsAndLatches) {
  use(kFakes + "fake_quicktime_initfails.so");
  EXPECT_EQ(XQT_InitializeQTML(0), 5);
  EXPECT_FALSE(media::xqt_loaded());
  EXPECT_EQ(XQT_InitializeQTML(0), -1);
  int32_t version = 0;
  EXPECT_EQ(XQT_Gestalt(TB_FOURCC('q', 't', 'i', 'm'), &version), -1);
}

TEST_F(Xqt, ALibraryWithoutItsEntryPointIsAFailedLoad) {
  use(kFakes + "fake_quicktime_noinit.so");
  EXPECT_EQ(XQT_InitializeQTML(0), -1);
  // Never reported as started later on: it is unloaded and stays failed.
  EXPECT_FALSE(media::xqt_loaded());
  EXPECT_EQ(XQT_InitializeQTML(0), -1);
  int32_t version = 0;
  EXPECT_EQ(XQT_Gestalt(TB_FOURCC('q', 't', 'i', 'm'), &version), -1);
}

TEST_F(Xqt, TextSizesInPointsAndFontsByName) {
  use(kFakes + "fake_quicktime.so");
  int *size = fake_var(kFakes + "fake_quicktime.so", "fake_textsize");
  int *font = fake_var(kFakes + "fake_quicktime.so", "fake_textfont");
  ASSERT_TRUE(size && font);
  media::xqt_setdpi(96);
  XQT_TextSize(12);
  EXPECT_EQ(*size, 9);
  media::xqt_setdpi(120);
  XQT_TextSize(12);
  EXPECT_EQ(*size, 7);
  media::xqt_setdpi(0);
  XQT_TextFont(3);
  EXPECT_EQ(*font, 42);  // QuickTime's own number for "Arial"
}

// ---- Records and copies, on the real helper ----

class XqtWorlds : public Xqt {
 protected:
  void SetUp() override { use(kHelper); }
  static uint8_t *pixel(GWorldPtr w, int x, int y, int bytes = 4) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return reinterpret_cast<uint8_t *>((*pm)->baseAddr) + ptrdiff_t(y) * GetPixRowBytes(pm) + x * bytes;
  }
};

TEST_F(XqtWorlds, CopiesTheCommonTopLeftArea) {
  GWorldPtr qt = nullptr, kel = nullptr;
  Rect qr{0, 0, 50, 100}, kr{0, 0, 60, 80};
  ASSERT_EQ(XQT_NewGWorld(&qt, 32, &qr, nullptr, nullptr, 0), 0);
  ASSERT_EQ(NewGWorld(&kel, 32, &kr, nullptr, nullptr, 0), 0);
  EXPECT_FALSE(media::xqt_is_runtime_world(qt));
  EXPECT_TRUE(media::xqt_is_runtime_world(kel));
  XQT_QTGWorldClear(qt, 0x30201000u);  // memory bytes 00 10 20 30 on this processor
  std::memcpy(pixel(kel, 0, 0), "\x01\x02\x03\x04", 4);
  ASSERT_EQ(XQT_QT2KelGWorldCopy(qt, kel), 0);
  EXPECT_EQ(std::memcmp(pixel(kel, 79, 49), "\x00\x10\x20\x30", 4), 0);
  EXPECT_EQ(std::memcmp(pixel(kel, 0, 0), "\x00\x10\x20\x30", 4), 0);
  EXPECT_EQ(std::memcmp(pixel(kel, 0, 50), "\xFF\xFF\xFF\xFF", 4), 0);  // below the common area
  // The runtime draws the copied colour as the same colour.
  SetGWorld(kel, nullptr);
  RGBColor c;
  GetCPixel(3, 3, &c);
  EXPECT_EQ(c.red >> 8, 0x10);
  EXPECT_EQ(c.green >> 8, 0x20);
  EXPECT_EQ(c.blue >> 8, 0x30);
  SetGWorld(nullptr, nullptr);
  // And back.
  std::memcpy(pixel(kel, 5, 5), "\xFF\x01\x02\x03", 4);
  ASSERT_EQ(XQT_Kel2QTGWorldCopy(kel, qt), 0);
  EXPECT_EQ(std::memcmp(pixel(qt, 5, 5), "\xFF\x01\x02\x03", 4), 0);
  XQT_DisposeGWorld(qt);
  DisposeGWorld(kel);
}

TEST_F(XqtWorlds, PixelsConvertToEachDepth) {
  GWorldPtr qt = nullptr, kel = nullptr;
  Rect r{0, 0, 2, 2};
  ASSERT_EQ(XQT_NewGWorld(&qt, 32, &r, nullptr, nullptr, 0), 0);
  ASSERT_EQ(NewGWorld(&kel, 32, &r, nullptr, nullptr, 0), 0);
  std::memcpy(pixel(qt, 0, 0), "\xFF\x10\x20\x30", 4);
  PixMapHandle pm = GetGWorldPixMap(kel);
  (*pm)->pixelSize = 24;
  ASSERT_EQ(XQT_QT2KelGWorldCopy(qt, kel), 0);
  EXPECT_EQ(std::memcmp(pixel(kel, 0, 0, 3), "\x10\x20\x30", 3), 0);
  (*pm)->pixelSize = 16;
  ASSERT_EQ(XQT_QT2KelGWorldCopy(qt, kel), 0);
  uint16_t v;
  std::memcpy(&v, pixel(kel, 0, 0, 2), 2);
  EXPECT_EQ(v, 0x0886);
  (*pm)->pixelSize = 8;
  ConsoleCapture console;
  EXPECT_EQ(XQT_QT2KelGWorldCopy(qt, kel), -1);
  EXPECT_TRUE(console.has(error_line("QT images not supported in 8 bit color mode"))) << console.text();
  EXPECT_EQ(XQT_Kel2QTGWorldCopy(kel, qt), -1);  // only 32-bit runtime worlds go the other way
  (*pm)->pixelSize = 32;
  EXPECT_EQ(XQT_QT2KelGWorldCopy(nullptr, kel), 0);
  XQT_DisposeGWorld(qt);
  DisposeGWorld(kel);
}

TEST_F(XqtWorlds, RowsWiderThanTheFourteenBitFieldKeepTheirStride) {
  // 5000 pixels a row: 20000 bytes, more than the 14-bit row-bytes field holds.
  GWorldPtr qt = nullptr, kel = nullptr;
  Rect r{0, 0, 3, 5000};
  ASSERT_EQ(XQT_NewGWorld(&qt, 32, &r, nullptr, nullptr, 0), 0);
  ASSERT_EQ(NewGWorld(&kel, 32, &r, nullptr, nullptr, 0), 0);
  EXPECT_EQ(XQT_GetPixRowBytes(XQT_GetGWorldPixMap(qt)), 20000);
  XQT_QTGWorldClear(qt, 0);
  std::memcpy(pixel(qt, 4500, 2), "\xFF\x11\x22\x33", 4);
  ASSERT_EQ(XQT_QT2KelGWorldCopy(qt, kel), 0);
  EXPECT_EQ(std::memcmp(pixel(kel, 4500, 2), "\xFF\x11\x22\x33", 4), 0);
  EXPECT_EQ(std::memcmp(pixel(kel, 4500, 1), "\0\0\0\0", 4), 0);
  XQT_DisposeGWorld(qt);
  DisposeGWorld(kel);
}

TEST_F(XqtWorlds, EachKindIsDisposedOfOnlyByItsOwnCall) {
  GWorldPtr kel = nullptr;
  Rect r{0, 0, 2, 2};
  ASSERT_EQ(NewGWorld(&kel, 32, &r, nullptr, nullptr, 0), 0);
  XQT_DisposeGWorld(kel);  // not the library's: left alone
  EXPECT_TRUE(IsValidPort(kel));
  DisposeGWorld(kel);
}

// A world over the caller's pixels: drawn through (a clear writes the caller's bytes), and
// disposing of it leaves the pixels to their owner. Bad arguments make no world.
TEST_F(XqtWorlds, AWorldOverTheCallersPixels) {
  std::vector<uint32_t> pixels(6 * 3 + 2, 0);  // 3 rows of 6, row bytes 28
  GWorldPtr w = nullptr;
  Rect r{0, 0, 3, 6};
  ASSERT_EQ(XQT_NewGWorldFromPtr(&w, 32, &r, nullptr, nullptr, 0, (Ptr)pixels.data(), 28), 0);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(media::xqt_is_runtime_world(w));
  EXPECT_EQ((void *)XQT_GetPixBaseAddr(XQT_GetGWorldPixMap(w)), (void *)pixels.data());
  EXPECT_EQ(XQT_GetPixRowBytes(XQT_GetGWorldPixMap(w)), 28);
  XQT_QTGWorldClear(w, 0xFFFF33FFu);
  EXPECT_EQ(pixels[0], 0xFFFF33FFu);
  EXPECT_EQ(pixels[5], 0xFFFF33FFu);
  EXPECT_EQ(pixels[6], 0u);  // the padding at the end of a row is not the world's
  EXPECT_EQ(pixels[7 + 5], 0xFFFF33FFu);
  XQT_DisposeGWorld(w);
  EXPECT_EQ(pixels[0], 0xFFFF33FFu);  // still the caller's, still readable
  for (auto [format, rowbytes, buffer] : {std::tuple{24u, 28, (Ptr)pixels.data()}, std::tuple{32u, 20, (Ptr)pixels.data()},
                                           std::tuple{32u, 28, (Ptr) nullptr}}) {
    w = nullptr;
    EXPECT_NE(XQT_NewGWorldFromPtr(&w, format, &r, nullptr, nullptr, 0, buffer, rowbytes), 0);
    EXPECT_EQ(w, nullptr);
  }
}

TEST_F(XqtWorlds, RecordsAndSpecs) {
  GWorldPtr qt = nullptr;
  Rect r{0, 0, 7, 9}, out{};
  ASSERT_EQ(XQT_NewGWorld(&qt, 32, &r, nullptr, nullptr, 0), 0);
  EXPECT_EQ(XQT_GetPortBounds(qt, &out), &qt->portRect);
  EXPECT_EQ(out.bottom, 7);
  EXPECT_EQ(out.right, 9);
  EXPECT_EQ(XQT_GetPortBounds(nullptr, &out), nullptr);
  EXPECT_EQ(XQT_GetPixRowBytes(nullptr), 0);
  int dummy;
  EXPECT_EQ(XQT_GetWindowFromPort(&dummy), &dummy);
  XQT_DisposeGWorld(qt);
  EXPECT_EQ(XQT_GetQuickTimeVersion(), 0x07000000);
  MatrixRecord m;
  std::memset(&m, 0, sizeof m);
  XQT_SetIdentityMatrix(&m);
  EXPECT_EQ(m.matrix[0][0], 0x10000);
  EXPECT_EQ(m.matrix[2][2], 0x40000000);
}

}  // namespace

// ---- The port stack, on the stand-in (a window is its own QuickTime port) ----

class XqtPorts : public Xqt {
 protected:
  void SetUp() override {
    use(kFakes + "fake_quicktime.so");
    regions = fake_var(kFakes + "fake_quicktime.so", "fake_regions");
    ASSERT_NE(regions, nullptr);
    Rect r{0, 0, 20, 30};
    ASSERT_EQ(NewGWorld(&window, 32, &r, nullptr, nullptr, 0), 0);
    ASSERT_EQ(NewGWorld(&elsewhere, 32, &r, nullptr, nullptr, 0), 0);
    wind.w_vis = 1;
    wind.w_syswind = window;
    pat.p_wind = &wind;
    SetGWorld(elsewhere, nullptr);
  }
  void TearDown() override {
    media::xqt_ports_reset();
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(window);
    DisposeGWorld(elsewhere);
    Xqt::TearDown();
  }
  GrafPtr current() {
    GrafPtr p = nullptr;
    GetPort(&p);
    return p;
  }
  int *regions = nullptr;
  GWorldPtr window = nullptr, elsewhere = nullptr;
  t_wind wind{};
  t_patcher pat{};
};

TEST_F(XqtPorts, ASetportIsUndoneByItsRestore) {
  const int before = *regions;
  GrafPtr q = XQT_patcher_setport(&pat);
  EXPECT_EQ(media::xqt_port_levels(nullptr), 1);
  EXPECT_EQ(current(), (GrafPtr)window);
  XQT_patcher_restoreport(q);
  EXPECT_EQ(media::xqt_port_levels(nullptr), 0);
  EXPECT_EQ(current(), (GrafPtr)elsewhere);
  EXPECT_EQ(*regions, before);
}

// Deeper than the top level: refused with the warning, so no level's saved ports are
// overwritten, and every restore of an accepted level still finds its own.
TEST_F(XqtPorts, AStackDeeperThanItsTopIsRefused) {
  ConsoleCapture console;
  const int before = *regions;
  std::vector<GrafPtr> kept;
  for (int i = 0; i < 64; ++i) kept.push_back(XQT_patcher_setport(&pat));
  EXPECT_EQ(media::xqt_port_levels(nullptr), 63);
  EXPECT_EQ(kept.back(), nullptr);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"warning: XQT stack overflow"});
  for (int i = 62; i >= 0; --i) XQT_patcher_restoreport(kept[size_t(i)]);
  EXPECT_EQ(media::xqt_port_levels(nullptr), 0);
  EXPECT_EQ(current(), (GrafPtr)elsewhere);
  EXPECT_EQ(*regions, before);
}

// Pops without their pushes do nothing but warn: no unset level is read.
TEST_F(XqtPorts, PopsWithoutPushesWarnAndDoNothing) {
  ConsoleCapture console;
  XQT_patcher_restoreport(nullptr);
  t_box box{};
  EXPECT_EQ(XQT_box_nodraw(&box), 1);
  XQT_box_enddraw(&box);
  EXPECT_EQ(media::xqt_port_levels(nullptr), 0);
  EXPECT_EQ(console.lines(), std::vector<std::string>(3, "warning: XQT stack underflow"));
  EXPECT_EQ(current(), (GrafPtr)elsewhere);
}

TEST_F(XqtPorts, AWindowWithoutAPortFailsTheSetportAndRestoresTheRuntimePort) {
  ConsoleCapture console;
  wind.w_syswind = nullptr;
  wind.w_vis = 0;
  EXPECT_EQ(XQT_patcher_setport(&pat), nullptr);  // the patcher cannot draw
  EXPECT_EQ(media::xqt_port_levels(nullptr), 0);
  EXPECT_EQ(current(), (GrafPtr)elsewhere);
  EXPECT_EQ(console.text(), "");
}

// ---- Ports and regions of our helper library ----

namespace {

class XqtHelperPorts : public XqtPorts {
 protected:
  void SetUp() override {
    XqtPorts::SetUp();
    use(kHelper);
  }
  static Rect bounds(RgnHandle r) {
    Rect b{-1, -1, -1, -1};
    XQT_GetRegionBounds(r, &b);
    return b;
  }
  static GrafPtr qt_current() {
    GrafPtr p = nullptr;
    XQT_GetPort(&p);
    return p;
  }
};

bool same(const Rect &a, const Rect &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A patcher window gets a QuickTime port of its own over the window's pixels, clipped as the
// port stack says while it is set, and everything is back as it was after the restore.
TEST_F(XqtHelperPorts, APatcherWindowHasAQuickTimePortOverItsPixels) {
  ConsoleCapture console;
  GrafPtr before = qt_current();
  ASSERT_NE(before, nullptr);  // QuickTime has a port from the start
  GrafPtr q = XQT_patcher_setport(&pat);
  EXPECT_EQ(q, before);
  EXPECT_EQ(console.text(), "");
  GrafPtr port = qt_current();
  ASSERT_NE(port, nullptr);
  EXPECT_NE(port, (GrafPtr)window);  // its clip is not the runtime's
  EXPECT_EQ(port, XQT_patcher_getport(&pat));
  EXPECT_TRUE(same(port->portRect, window->portRect));
  EXPECT_EQ(port->portPixMap, window->portPixMap);
  EXPECT_EQ(current(), (GrafPtr)window);
  RgnHandle clip = XQT_NewRgn();
  XQT_GetClip(clip);
  EXPECT_TRUE(same(bounds(clip), Rect{0, 0, 1, 1}));
  XQT_patcher_restoreport(q);
  EXPECT_EQ(qt_current(), before);
  EXPECT_EQ(current(), (GrafPtr)elsewhere);
  EXPECT_EQ(media::xqt_port_levels(nullptr), 0);
  // The window's port has its clip back.
  XQT_SetPort(port);
  XQT_GetClip(clip);
  EXPECT_FALSE(same(bounds(clip), Rect{0, 0, 1, 1}));
  XQT_SetPort(before);
  XQT_DisposeRgn(clip);
  XQT_DestroyPortAssociation(port);
  EXPECT_EQ(XQT_GetNativeWindowPort(window), nullptr);
  EXPECT_EQ(console.text(), "");
}

TEST_F(XqtHelperPorts, RectangularRegions) {
  RgnHandle a = XQT_NewRgn(), b = XQT_NewRgn(), c = XQT_NewRgn();
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(same(bounds(a), Rect{0, 0, 0, 0}));
  const Rect ra{0, 0, 10, 20}, rb{5, 15, 30, 40};
  XQT_RectRgn(a, &ra);
  XQT_RectRgn(b, &rb);
  XQT_SectRgn(a, b, c);
  EXPECT_TRUE(same(bounds(c), Rect{5, 15, 10, 20}));
  const Rect far{50, 50, 60, 60};
  XQT_RectRgn(b, &far);
  XQT_SectRgn(a, b, c);
  EXPECT_TRUE(same(bounds(c), Rect{0, 0, 0, 0}));  // nothing in common: empty
  EXPECT_FALSE(XQT_EqualRgn(a, b));
  XQT_CopyRgn(a, b);
  EXPECT_TRUE(XQT_EqualRgn(a, b));
  for (RgnHandle r : {a, b, c}) XQT_DisposeRgn(r);
}

}  // namespace
