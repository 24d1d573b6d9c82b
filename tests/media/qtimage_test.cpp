// Image loading through the QuickTime layer and the real helper library: every format to the
// reference pixels, movie frames by time, collective entries through private temporary
// copies, QuickTime worlds handed back only as QuickTime worlds, and broken files refused.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_capture.h"
#include "files/xpcoll.h"
#include "image_files.h"
#include "kel/kel_bitwrap.h"
#include "kel/kel_path.h"
#include "kel/kel_qtimage.h"
#include "kel/kel_sketch.h"
#include "media/media_internal.h"
#include "platsys/folders.h"
#include "temp_folder.h"
#include "toolbox/memory.h"

namespace {

const std::string kFakes = std::string(KEL_BINARY_DIR) + "/tests/quicktime/";
const std::string kHelper = std::string(KEL_BINARY_DIR) + "/support/KelQuicktime.so";

// Gives an empty string when the folder cannot be had. temp_copies would then make
// directory_iterator throw, so callers that only need the name check for empty first.
std::string private_temp() {
  char buf[4096];
  return sysfolders_privatetemp(buf, sizeof buf) == 0 ? buf : "";
}

// rfind with start position 0 can match only at the front, so this is a prefix test:
// "mtf_7-tmp.jpg" counts, "old_mtf_7" does not. An empty result means no copy made by the image
// layer is left in the folder.
std::vector<std::string> temp_copies() {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(private_temp()))
    if (e.path().filename().string().rfind("mtf_", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

// Points at the four bytes of one pixel in the order alpha, red, green, blue, so [1] is red and
// [3] blue. Rows are stepped by the pixmap's own row bytes, because a row may be longer than width
// * 4. The pointer leads into the world's memory and dies with it.
const uint8_t *pixel(GWorldPtr w, int x, int y) {
  PixMapHandle pm = GetGWorldPixMap(w);
  return reinterpret_cast<const uint8_t *>((*pm)->baseAddr) + ptrdiff_t(y) * GetPixRowBytes(pm) + x * 4;
}

// Pixels of a world against a reference, exactly or within a tolerance.
::testing::AssertionResult same_pixels(GWorldPtr w, img::Argb &ref, int tolerance = 0) {
  // Sizes are compared first, as the loops index both images by ref's width and height and would
  // run outside a smaller world.
  const Rect r = w->portRect;
  if (r.right - r.left != ref.w || r.bottom - r.top != ref.h)
    return ::testing::AssertionFailure() << "size " << r.right - r.left << "x" << r.bottom - r.top;
  // Stops at the first byte that differs, so a failure names one pixel instead of flooding the
  // log. The subtraction is done in int: 3 against 250 gives 247, where uint8_t would wrap.
  for (int y = 0; y < ref.h; ++y)
    for (int x = 0; x < ref.w; ++x)
      for (int c = 0; c < 4; ++c)
        if (std::abs(int(pixel(w, x, y)[c]) - int(ref.at(x, y)[c])) > tolerance)
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << " byte " << c << ": "
                                               << int(pixel(w, x, y)[c]) << " not " << int(ref.at(x, y)[c]);
  return ::testing::AssertionSuccess();
}

class QtImage : public ::testing::Test {
 protected:
  TempFolder dir;
  short path = 0;
  void SetUp() override {
    media::xqt_setlibrary(kHelper.c_str());
    media::qtimage_reset();
    char name[KEL_MAX_FILENAME];
    ASSERT_EQ(path_frompathname((dir.path() + "/").c_str(), &path, name), 0);
  }
  void TearDown() override {
    media::xqt_setlibrary(nullptr);
    media::qtimage_reset();
  }
  // A where of 0 means the fixture's folder, so an id of 0 cannot be passed through here; the
  // collective test passes coll->id. The world slot is in and out: null asks for a new world, a
  // world already there is drawn into or replaced, depending on the options.
  short open(const std::string &name, GWorldPtr *w, qti_extra *extra = nullptr, short where = 0) {
    return qtimage_open(name.c_str(), where ? where : path, w, extra);
  }
};

// One file with the pixels it must give. A tolerance of 0 demands equal bytes; only the movie,
// whose grey is converted from video range, is allowed 3 steps.
struct Format {
  const char *name;
  std::string bytes;
  img::Argb ref;
  int tolerance;
};

std::vector<Format> formats() {
  std::vector<Format> f;
  // PNG with alpha: a wholly transparent column shows the white beneath.
  img::Argb p = img::pattern(13, 7, true);
  // The file is encoded before column 0 of p is painted opaque white. The other way round, the
  // file itself would hold a white column and the transparent one would go untested.
  std::string png = img::png(p);
  for (int y = 0; y < p.h; ++y) p.set(0, y, 0xFF, 0xFF, 0xFF, 0xFF);
  f.push_back({"picture.png", png, p, 0});
  // JPEG loses detail, so the reference is worked out from the encoded bytes, not from the
  // pattern. That is what lets this entry ask for a tolerance of 0.
  const std::string jpg = img::jpeg(img::pattern(16, 9));
  f.push_back({"photo.jpg", jpg, img::jpeg_reference(jpg), 0});
  // GIF: four colours, the fourth transparent; and the same interlaced.
  const std::vector<GifColorType> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  for (bool interlace : {false, true}) {
    // Width 6 and height 9 give 54 pixels, and nine rows are enough to put pixels into all four
    // passes of an interlaced GIF (starting at rows 0, 4, 2 and 1). Both files share one index
    // table, so they must decode to the same picture.
    const int w = 6, h = 9;
    std::vector<uint8_t> idx(size_t(w * h));
    img::Argb ref(w, h);
    for (int i = 0; i < w * h; ++i) {
      // The indexes run 0, 2, 0, 3, 1 and so on, so all four colours turn up in no simple stripe.
      // Pixel i lies at column i % 6 and row i / 6: i = 8 is column 2, row 1, with index 56 / 3 %
      // 4 = 2, blue.
      idx[size_t(i)] = uint8_t((i * 7 / 3) % 4);
      const GifColorType &c = colours[idx[size_t(i)]];
      // Index 3 is the transparent one. Its pixels are left as the Argb constructor made them, so
      // the colour 9, 9, 9 must not show up in the decoded world.
      if (idx[size_t(i)] != 3) ref.set(i % w, i / w, 0xFF, c.Red, c.Green, c.Blue);
    }
    f.push_back({interlace ? "interlaced.gif" : "anim.gif", img::gif(w, h, idx, colours, 3, interlace), ref, 0});
  }
  // The picture's rectangle has left 3, top 2, right 8, bottom 6, with right and bottom exclusive:
  // columns 3 to 7 and rows 2 to 5 are red, 20 pixels, and the rest keeps the constructor's
  // colour.
  img::Argb pr(20, 10);
  for (int y = 2; y < 6; ++y)
    for (int x = 3; x < 8; ++x) pr.set(x, y, 0xFF, 0xFF, 0, 0);
  f.push_back({"drawing.pct", img::pict(20, 10, 3, 2, 8, 6), pr, 0});
  img::Argb black(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) black.set(x, y, 0xFF, 0, 0, 0);
  // Three frames of grey 16, 126 and 235 show as 0, 128 and 255. The reference is black, so with a
  // tolerance of 3 only the first frame passes when no time is asked for.
  f.push_back({"movie.y4m", img::y4m(8, 4, 10, {16, 126, 235}), black, 3});
  return f;
}

TEST_F(QtImage, EveryFormatDecodesToTheReferencePixels) {
  for (Format &f : formats()) {
    SCOPED_TRACE(f.name);
    dir.write(f.name, f.bytes);
    GWorldPtr w = nullptr;
    // The slot starts null and no options are given, so the layer makes the world. It must be the
    // runtime's own kind, since DisposeGWorld is what returns it below.
    ASSERT_EQ(open(f.name, &w), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(media::xqt_is_runtime_world(w));
    EXPECT_TRUE(same_pixels(w, f.ref, f.tolerance));
    DisposeGWorld(w);
  }
}

TEST_F(QtImage, AMovieFrameIsTakenAtItsTimeWithinTheMovie) {
  // 2 seconds at 10 frames a second, each frame a grey of its own.
  std::vector<uint8_t> greys;
  // Greys go from 16 to 16 + 19 * 11 = 225, inside the video range. Neighbours end up about 13
  // steps apart once converted, so the tolerance of 3 cannot take one frame for the next.
  for (int i = 0; i < 20; ++i) greys.push_back(uint8_t(16 + i * 11));
  dir.write("clip.y4m", img::y4m(8, 4, 10, greys));
  qti_extra *extra = qti_extra_new();
  ASSERT_NE(extra, nullptr);
  // At 10 frames a second frame 10 covers 1000 to 1100 ms, so 1050 falls in its middle. 5000 lies
  // past the 2 second end and is held at the last frame, 19; -300 is held at frame 0.
  struct {
    double msec;
    int frame;
  } cases[] = {{0, 0}, {1050, 10}, {5000, 19}, {-300, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.msec);
    // One record serves all the cases, each setting the time anew. The world is made afresh each
    // round, so a frame left from the round before cannot pass for the new one.
    qti_extra_time_set(extra, c.msec);
    GWorldPtr w = nullptr;
    ASSERT_EQ(open("clip.y4m", &w, extra), 0);
    // Limited-range grey g shows as (g - 16) * 255 / 219.
    const int want = (greys[size_t(c.frame)] - 16) * 255 / 219;
    EXPECT_NEAR(pixel(w, 3, 2)[1], want, 3);
    DisposeGWorld(w);
  }
  qti_extra_free(extra);
}

TEST_F(QtImage, ACallersWorldKeepsItsSizeAndAMovieFitsItInScaleModeThree) {
  dir.write("clip.y4m", img::y4m(8, 4, 10, {235}));
  GWorldPtr w = nullptr;
  // Rect lists top, left, bottom, right, so this world is 40 wide and 30 tall, far larger than the
  // 8 x 4 clip.
  Rect r{0, 0, 30, 40};
  ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), 0);
  // EraseRect paints into the current port, so the new world has to be current for the call. The
  // port is set back to null afterwards, so the later loads do not depend on it.
  SetGWorld(w, nullptr);
  EraseRect(&r);
  SetGWorld(nullptr, nullptr);
  // w already holds a world, so the frame goes into it and its width stays 40. Pixel (7, 3) is the
  // bottom right one of the clip at its own size.
  ASSERT_EQ(open("clip.y4m", &w), 0);
  EXPECT_EQ(w->portRect.right, 40);
  EXPECT_NEAR(pixel(w, 7, 3)[1], 255, 3);
  qti_extra *extra = qti_extra_new();
  // With the world scale mode the same 8 x 4 frame is stretched to 40 x 30, so the last pixel to
  // look at becomes (39, 29).
  qti_extra_scalemode_set(extra, QTI_SCALE_WORLD);
  ASSERT_EQ(open("clip.y4m", &w, extra), 0);
  EXPECT_NEAR(pixel(w, 39, 29)[1], 255, 3);
  qti_extra_free(extra);
  DisposeGWorld(w);
}

TEST_F(QtImage, AMovieBoxSetsTheNewWorldsSizeFromTheOrigin) {
  // Box (10, 20, 110, 220): a world of (0, 0, 110, 220), the frame drawn at the box itself.
  dir.write("clip.y4m", img::y4m(8, 4, 10, {16}));
  qti_extra *extra = qti_extra_new();
  qti_extra_scalemode_set(extra, QTI_SCALE_RECT);
  // In Rect order this is top 10, left 20, bottom 110, right 220: a box 200 wide and 100 tall. The
  // new world reaches from the origin to the box's far corner, so it is larger than the box.
  Rect box{10, 20, 110, 220};
  qti_extra_rect_set(extra, &box);
  GWorldPtr w = nullptr;
  ASSERT_EQ(open("clip.y4m", &w, extra), 0);
  EXPECT_EQ(w->portRect.top, 0);
  EXPECT_EQ(w->portRect.left, 0);
  EXPECT_EQ(w->portRect.bottom, 110);
  EXPECT_EQ(w->portRect.right, 220);
  EXPECT_EQ(pixel(w, 5, 5)[1], 0xFF);       // outside the box: white
  EXPECT_NEAR(pixel(w, 25, 15)[1], 0, 3);   // inside: the black frame
  // Right and bottom are exclusive, so (219, 109) is the last pixel of both the box and the world;
  // a frame drawn one pixel short would leave it white.
  EXPECT_NEAR(pixel(w, 219, 109)[1], 0, 3);
  DisposeGWorld(w);
  qti_extra_free(extra);
}

TEST_F(QtImage, TheQuickTimeFlagAlwaysHandsBackAQuickTimeWorld) {
  // Each format is loaded twice with the flag: first over a runtime world, to see it replaced,
  // then into an empty slot, to compare the pixels at the file's own size.
  std::vector<Format> all = formats();
  qti_extra *extra = qti_extra_new();
  qti_extra_flags_set(extra, QTI_FLAG_QTWORLD);
  for (Format &f : all) {
    SCOPED_TRACE(f.name);
    dir.write(f.name, f.bytes);
    // A runtime world in the slot is disposed of, whatever path the file takes (pictures
    // are drawn by the runtime and then copied into a QuickTime world).
    GWorldPtr w = nullptr;
    Rect r{0, 0, 3, 3};
    ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), 0);
    // The old pointer is kept because w is overwritten by the call. IsValidPort is then asked
    // about it, and must no longer know it.
    GWorldPtr old = w;
    ASSERT_EQ(open(f.name, &w, extra), 0);
    EXPECT_FALSE(IsValidPort(old));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(media::xqt_is_runtime_world(w));
    w->portRect = Rect{0, 0, 3, 3};  // the caller's size was kept
    // A QuickTime world goes back through XQT_DisposeGWorld, not DisposeGWorld, which is for the
    // runtime's worlds. The slot is then cleared, or the next load would be handed a world that is
    // gone.
    XQT_DisposeGWorld(w);
    w = nullptr;
    ASSERT_EQ(open(f.name, &w, extra), 0);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(media::xqt_is_runtime_world(w));
    EXPECT_TRUE(same_pixels(w, f.ref, f.tolerance));
    XQT_DisposeGWorld(w);
  }
  qti_extra_free(extra);
}

TEST_F(QtImage, PicturesNeverReachQuickTimeInScaleModeZero) {
  media::xqt_setlibrary((kFakes + "fake_quicktime.so").c_str());
  // Opening the same file again gives a handle on the library that is already loaded, not a second
  // copy, so fake_opened is the very counter the image layer's calls would raise.
  void *h = dlopen((kFakes + "fake_quicktime.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  int *opened = static_cast<int *>(dlsym(h, "fake_opened"));
  ASSERT_NE(opened, nullptr);
  // The count is read before the load and compared afterwards, as calls made earlier in the
  // process may already have raised it.
  const int before = *opened;
  dir.write("drawing.pct", img::pict(20, 10, 3, 2, 8, 6));
  GWorldPtr w = nullptr;
  ASSERT_EQ(open("drawing.pct", &w), 0);
  EXPECT_EQ(*opened, before);
  // Pixel (4, 3) lies inside the red rectangle, so full red and no blue show that the picture was
  // really drawn, not merely that QuickTime was left alone.
  EXPECT_EQ(pixel(w, 4, 3)[1], 0xFF);
  EXPECT_EQ(pixel(w, 4, 3)[3], 0);
  DisposeGWorld(w);
  dlclose(h);
}

TEST_F(QtImage, WithoutQuickTimeOnlyPicturesLoad) {
  media::xqt_setlibrary((kFakes + "fake_quicktime_old.so").c_str());
  dir.write("drawing.pct", img::pict(20, 10, 3, 2, 8, 6));
  dir.write("picture.png", img::png(img::pattern(4, 4)));
  GWorldPtr w = nullptr;
  EXPECT_EQ(open("picture.png", &w), -1);
  EXPECT_EQ(w, nullptr);
  ASSERT_EQ(open("drawing.pct", &w), 0);
  DisposeGWorld(w);
}

TEST_F(QtImage, NoFrameIsAFailureNotABlankImage) {
  // The stand-in opens every file as a movie but can make no world for it.
  media::xqt_setlibrary((kFakes + "fake_quicktime.so").c_str());
  dir.write("picture.png", img::png(img::pattern(4, 4)));
  GWorldPtr w = nullptr;
  // The failure to make a world must reach the caller as an error code. A return of 0 with an
  // empty world would look like a file that decoded to nothing.
  EXPECT_EQ(open("picture.png", &w), -108);
  EXPECT_EQ(w, nullptr);
  qti_extra *extra = qti_extra_new();
  qti_extra_flags_set(extra, QTI_FLAG_QTWORLD);
  Rect r{0, 0, 3, 3};
  // The slot goes in holding a runtime world, and even so it comes back null with the same -108,
  // so after a failed load with this flag the caller has no world to dispose of.
  ASSERT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), 0);
  EXPECT_EQ(open("picture.png", &w, extra), -108);
  EXPECT_EQ(w, nullptr);  // never a runtime world where a QuickTime world is promised
  qti_extra_free(extra);
}

TEST_F(QtImage, CollectiveEntriesLeaveNoTemporaryFileBehind) {
  xpcoll_reset();
  xpcoll_init();
  const std::string png = img::png(img::pattern(5, 3));
  // The PNG signature and IHDR chunk take 8 + 25 = 33 bytes, so 40 bytes end inside the next
  // chunk's header: the size is readable, the pixels are missing.
  std::string broken = png.substr(0, 40);
  struct Entry {
    std::string name, type, data;
  } entries[] = {{"ok.png", "PNGf", png}, {"drawing.pct", "PICT", img::pict(20, 10, 3, 2, 8, 6)},
                 {"broken.png", "PNGf", broken}};
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  // A chunk's size counts its own 8 bytes of id and size: "type" with "PNGf" as payload says 12.
  // Directory entries nest such chunks inside a "dire" chunk.
  auto ch = [&](const std::string &id, const std::string &p) { return id + be32(uint32_t(8 + p.size())) + p; };
  std::string data, dirs;
  for (const Entry &e : entries) {
    // Offsets count from the start of the file, whose header is 16 bytes, so the first entry sits
    // at 16. The offset has to be taken before the entry's bytes are appended, or it would point
    // behind them.
    const uint32_t offset = uint32_t(16 + data.size());
    data += e.data;
    // The name carries its terminating zero and is filled up to a multiple of 4: "ok.png" is 7
    // bytes with the zero and becomes 8, "drawing.pct" is 12 and stays.
    std::string name = e.name + '\0';
    while (name.size() % 4) name += '\0';
    dirs += ch("dire", ch("type", e.type) + ch("fnam", name) + ch("sz32", be32(uint32_t(e.data.size()))) +
                           ch("of32", be32(offset)) + ch("flag", be32(0)));
  }
  // The last of the four header words is the position of the "dlst" directory, which follows the
  // entry data and so starts at 16 plus its length.
  std::string file = "kl@c" + be32(16) + be32(0) + be32(uint32_t(16 + data.size())) + data + ch("dlst", dirs);
  t_sysfile *f = nullptr;
  ASSERT_EQ(sysfile_openptrsize(file.data(), (t_atom_long)file.size(), 0, &f), 0);
  t_xpcoll *coll = xpcoll_opensysfile("images", 0, f, 0, 0, nullptr);
  ASSERT_NE(coll, nullptr);
  // Holds the collective while its id is used for loading; the dereference at the end pairs with
  // this, and comes before the reset.
  xpcoll_reference(coll);
  qti_extra *matrix = qti_extra_new();
  qti_extra_scalemode_set(matrix, QTI_SCALE_MATRIX);  // pictures too go to QuickTime first
  GWorldPtr w = nullptr;
  EXPECT_EQ(open("ok.png", &w, nullptr, coll->id), 0);
  // The folder is looked at while the world is still alive: the temporary copy must be gone as
  // soon as the load returns, not when the world is disposed of.
  EXPECT_TRUE(temp_copies().empty());
  img::Argb ref = img::pattern(5, 3);
  EXPECT_TRUE(same_pixels(w, ref));
  DisposeGWorld(w);
  w = nullptr;
  EXPECT_EQ(open("drawing.pct", &w, matrix, coll->id), 0);  // no movie: the picture path
  EXPECT_TRUE(temp_copies().empty());
  EXPECT_EQ(pixel(w, 4, 3)[1], 0xFF);
  DisposeGWorld(w);
  w = nullptr;
  // The failing load has to remove its copy as well, and it is the path where a cleanup placed
  // after the decoding would be skipped.
  EXPECT_NE(open("broken.png", &w, nullptr, coll->id), 0);
  EXPECT_EQ(w, nullptr);
  EXPECT_TRUE(temp_copies().empty());
  qti_extra_free(matrix);
  xpcoll_dereference(coll);
  xpcoll_reset();
}

TEST_F(QtImage, TemporaryCopiesArePrivateNewAndUnpredictable) {
  const std::string folder = private_temp();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // What another program (or a stale run) left under the names a counter would give.
  TempFolder outside;
  const std::string victim = outside.write("victim", "keep me");
  // A regular file and, below, a link to a file in another folder take two easily guessed names.
  // New copies must neither reuse the one nor write through the other.
  const std::string stale = folder + "/mtf_1-tmp.jpg";
  { std::FILE *s = std::fopen(stale.c_str(), "wb"); std::fputs("stale", s); std::fclose(s); }
  std::filesystem::create_symlink(victim, folder + "/mtf_2-tmp.jpg");
  // One handle feeds all four calls and is disposed of at the end, so handle2tempfile leaves it
  // with its caller.
  Handle h = NewHandle(4);
  std::memcpy(*h, "abcd", 4);
  FSSpec a, b, c, p;
  ASSERT_EQ(handle2tempfile(&a, TB_FOURCC('J', 'P', 'E', 'G'), h, "photo.jpg"), 0);
  ASSERT_EQ(handle2tempfile(&b, TB_FOURCC('J', 'P', 'E', 'G'), h, "photo.jpg"), 0);
  // What follows the dot here contains slashes and parent steps. If it were taken over as an
  // extension, the copy could land outside the private folder.
  ASSERT_EQ(handle2tempfile(&c, TB_FOURCC('J', 'P', 'E', 'G'), h, "x./../../target"), 0);
  ASSERT_EQ(handle2tempfile(&p, TB_FOURCC('P', 'I', 'C', 'T'), h, "drawing.pct"), 0);
  char na[4096], nb[4096], nc[4096], np[4096];
  ASSERT_EQ(ASI_HFSpec(&a, na, sizeof na), 0);
  ASSERT_EQ(ASI_HFSpec(&b, nb, sizeof nb), 0);
  ASSERT_EQ(ASI_HFSpec(&c, nc, sizeof nc), 0);
  ASSERT_EQ(ASI_HFSpec(&p, np, sizeof np), 0);
  const std::string sa = na, sb = nb, sc = nc;
  // Two copies made from the same data and the same name must still get different files, or one
  // load could overwrite or delete the copy another is reading.
  EXPECT_NE(sa, sb);
  for (const std::string &n : {sa, sb, sc}) {
    // The folder is compared after the name has been split as a path, so a slash smuggled into the
    // file name would show up as a different parent.
    EXPECT_EQ(std::filesystem::path(n).parent_path().string(), folder) << n;
    const std::string base = std::filesystem::path(n).filename().string();
    EXPECT_EQ(base.rfind("mtf_", 0), 0u) << n;
    EXPECT_NE(base, "mtf_1-tmp.jpg");
    EXPECT_NE(base, "mtf_2-tmp.jpg");
    ASSERT_EQ(stat(n.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << n;
  }
  EXPECT_EQ(sa.substr(sa.size() - 8), "-tmp.jpg");
  EXPECT_EQ(sc.substr(sc.size() - 4), "-tmp");  // an extension that is not letters and digits is dropped
  // The linked file must keep its text: opening the link for writing would have put "abcd" there
  // instead.
  EXPECT_EQ(outside.read("victim"), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/mtf_2-tmp.jpg"));
  { std::FILE *s = std::fopen(stale.c_str(), "rb"); char buf[8] = {0}; std::fread(buf, 1, 5, s); std::fclose(s); EXPECT_STREQ(buf, "stale"); }
  std::ifstream in(np, std::ios::binary);
  const std::string pict((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The handle holds only the picture, while a picture file starts with a 512-byte header. The
  // copy therefore has 512 zeros added in front: 512 + 4 = 516 bytes.
  EXPECT_EQ(pict.size(), 516u);
  EXPECT_EQ(pict.substr(0, 512), std::string(512, '\0'));
  for (FSSpec *s : {&a, &b, &c, &p}) EXPECT_EQ(FSpDelete(s), 0);
  // Both planted names begin with "mtf_", so temp_copies would count them and fail the collective
  // test if it later used the same folder. Removing the link does not touch the file it points to.
  std::filesystem::remove(stale);
  std::filesystem::remove(folder + "/mtf_2-tmp.jpg");
  DisposeHandle(h);
}

TEST_F(QtImage, TruncatedAndHostileFilesGiveAnErrorNeverACrash) {
  std::vector<Format> all = formats();
  // A PNG and a GIF whose headers claim sizes far beyond what may be allocated.
  std::string png = img::png(img::pattern(2, 2));
  // A PNG's width starts at byte 16, after the 8-byte signature and the size and name of IHDR,
  // high byte first: 0x00009C40 is 40000. The height follows at byte 20.
  png[16] = 0, png[17] = 0, png[18] = char(0x9C), png[19] = 0x40;  // 40000 wide
  png[20] = 0, png[21] = 0, png[22] = char(0x9C), png[23] = 0x40;  // 40000 tall
  all.push_back({"huge.png", png, img::Argb(1, 1), 0});
  std::string gif = img::gif(2, 2, {0, 1, 1, 0}, {{1, 2, 3}, {4, 5, 6}});
  // The GIF screen size follows the 6-byte signature, low byte first: 0x60, 0xEA reads as 0xEA60 =
  // 60000.
  gif[6] = char(0x60), gif[7] = char(0xEA), gif[8] = char(0x60), gif[9] = char(0xEA);  // 60000 x 60000
  all.push_back({"huge.gif", gif, img::Argb(1, 1), 0});
  for (const Format &f : all) {
    SCOPED_TRACE(f.name);
    const size_t n = f.bytes.size();
    // Long files are cut at some 23 evenly spaced lengths, files under 46 bytes at every length.
    // With n = 230 the cuts are 0, 10, 20 up to 220; the whole file is not among them.
    for (size_t len = 0; len < n; len += std::max<size_t>(1, n / 23)) {
      dir.write(f.name, f.bytes.substr(0, len));
      GWorldPtr w = nullptr;
      const short r = open(f.name, &w);
      // A decoder may accept a file that lacks only its tail, so either answer passes. What must
      // hold is that the code and the slot agree: 0 comes with a world, an error with none.
      if (r == 0) {
        ASSERT_NE(w, nullptr);
        DisposeGWorld(w);
      } else {
        EXPECT_EQ(w, nullptr);
      }
    }
  }
  // The loop above stops short of the full length, so the two oversized files are loaded here once
  // more in whole, where only an error will do.
  for (const char *name : {"huge.png", "huge.gif"}) {
    dir.write(name, std::string(name) == "huge.png" ? png : gif);
    GWorldPtr w = nullptr;
    EXPECT_NE(open(name, &w), 0) << name;
    EXPECT_EQ(w, nullptr);
  }
  // A picture file shorter than its 512-byte header holds no picture.
  dir.write("short.pct", std::string(300, '\0'));
  {
    GWorldPtr w = nullptr;
    EXPECT_EQ(open("short.pct", &w), -1);
    EXPECT_EQ(w, nullptr);
  }
  dir.write("empty.png", "");
  dir.write("noise.mov", std::string(3000, '\x5A'));
  // "missing.png" is not written on purpose: a file that is not there must fail just like an empty
  // one or one without structure.
  for (const char *name : {"empty.png", "noise.mov", "missing.png"}) {
    GWorldPtr w = nullptr;
    EXPECT_NE(open(name, &w), 0) << name;
  }
}

TEST_F(QtImage, OptionsRecordAccessors) {
  qti_extra *e = qti_extra_new();
  ASSERT_NE(e, nullptr);
  MatrixRecord m;
  // The four values differ, so getting 4 back as right shows the fields were not swapped; back
  // starts zeroed and cannot match by chance.
  Rect r{1, 2, 3, 4}, back{};
  // v and t start at values other than the defaults, so the zeros expected below must have been
  // written by the getters.
  t_atom_long v = 7;
  double t = 1;
  EXPECT_EQ(qti_extra_matrix_get(e, &m), 0);
  // Matrix entries are 16.16 fixed point, so 0x10000 is 1.0, the first diagonal entry of the
  // identity a new record starts with.
  EXPECT_EQ(m.matrix[0][0], 0x10000);
  EXPECT_EQ(qti_extra_rect_set(e, &r), 0);
  EXPECT_EQ(qti_extra_rect_get(e, &back), 0);
  EXPECT_EQ(back.right, 4);
  EXPECT_EQ(qti_extra_scalemode_get(e, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(qti_extra_time_get(e, &t), 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(qti_extra_flags_get(e, &v), 0);
  EXPECT_EQ(v, 0);
  // A null record and a null result pointer are both answered with -1, so callers may pass on what
  // they have without testing it.
  EXPECT_EQ(qti_extra_matrix_get(nullptr, &m), -1);
  EXPECT_EQ(qti_extra_matrix_get(e, nullptr), -1);
  EXPECT_EQ(qti_extra_rect_get(e, nullptr), -1);
  EXPECT_EQ(qti_extra_scalemode_get(e, nullptr), -1);
  EXPECT_EQ(qti_extra_time_get(nullptr, &t), -1);
  EXPECT_EQ(qti_extra_flags_set(nullptr, 1), -1);
  qti_extra_free(e);
  qti_extra_free(nullptr);
}

TEST_F(QtImage, ABoxImageRescalesFromItsWorld) {
  // The box-image road: load, describe the world for the rescaler, rescale.
  img::Argb flat(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) flat.set(x, y, 0xFF, 200, 100, 50);
  dir.write("flat.png", img::png(flat));
  GWorldPtr w = nullptr;
  ASSERT_EQ(open("flat.png", &w), 0);
  bitwrap_bitmap src, dst;
  ASSERT_EQ(bitwrap_wrap_gworld(&src, w, &w->portRect), 0);
  EXPECT_EQ(src.width, 40);
  EXPECT_EQ(src.bytesperpixel, 4);
  std::vector<uint8_t> out(10 * 7 * 4);
  // The target is 10 x 7 pixels at 4 bytes each, hence 40 bytes a row and 280 in all, the size of
  // out. The vector keeps ownership and must outlive the call.
  dst = {out.data(), 10, 7, 40, 4, 8, {0, 0}};
  ASSERT_EQ(bitwrap_interp(&src, &dst, bitwrap_mitchell_filter, 0), 0);
  // Pixel 33 is row 3, column 3 of the 10-wide target, near the middle. Bytes 1 and 3 are its red
  // and blue; a flat picture must keep both exactly.
  EXPECT_EQ(out[4 * 33 + 1], 200);
  EXPECT_EQ(out[4 * 33 + 3], 50);
  Rect inner{10, 5, 20, 15};
  ASSERT_EQ(bitwrap_wrap_gworld(&src, w, &inner), 0);
  // inner has top 10 and left 5, so the base is the address of pixel x 5, y 10. The wrapper points
  // into the world and copies nothing, so the world has to live as long as src is used.
  EXPECT_EQ(src.base, pixel(w, 5, 10));
  EXPECT_EQ(bitwrap_wrap_gworld(nullptr, w, &inner), 1);
  DisposeGWorld(w);
}

}  // namespace

// sketch_image decodes its file through the image layer: every format's pixels reach its
// bitmap (blue, green, red, alpha, rows bottom up); scale rescales them.
TEST_F(QtImage, SketchImageTakesEveryFormatsPixels) {
  for (Format &f : formats()) {
    SCOPED_TRACE(f.name);
    t_atom a;
    atom_setsym(&a, gensym(dir.write(f.name, f.bytes).c_str()));
    void *x = object_new_typed(_sym_nobox, gensym("sketch_image"), 1, &a);
    ASSERT_NE(x, nullptr);
    // The bitmap is borrowed from the object: the test does not free it, and asks for it again
    // after scale, which may have put another in its place.
    auto *d = (t_sketch_dib *)object_method(x, gensym("getnative"));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(sketch_dib_width(d), f.ref.w);
    ASSERT_EQ(sketch_dib_height(d), f.ref.h);
    int worst = 0;
    for (int y = 0; y < f.ref.h; ++y)
      for (int x0 = 0; x0 < f.ref.w; ++x0) {
        // toprow plus y steps walks down the image whatever the storage order; with rows kept
        // bottom up the step is negative.
        const uint8_t *p = sketch_dib_toprow(d) + y * sketch_dib_rowstep(d) + 4 * x0;
        const uint8_t *r = f.ref.at(x0, y);
        // The bitmap stores blue, green, red, alpha and the reference alpha, red, green, blue, so
        // index 3 - c pairs them: c = 0 compares blue with r[3].
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(p[c]) - int(r[3 - c])));
      }
    EXPECT_LE(worst, f.tolerance);
    t_atom size[2];
    atom_setlong(size, 40);
    atom_setlong(size + 1, 3);
    object_method_typed(x, gensym("scale"), 2, size, nullptr);
    d = (t_sketch_dib *)object_method(x, gensym("getnative"));
    EXPECT_EQ(sketch_dib_width(d), 40);
    EXPECT_EQ(sketch_dib_height(d), 4);  // raised to at least 4
    freeobject(x);
  }
}

TEST_F(QtImage, SketchImageScaleKeepsAFlatPicture) {
  t_atom a[2];
  atom_setlong(a, 10);
  atom_setlong(a + 1, 6);
  void *x = object_new_typed(_sym_nobox, gensym("sketch_image"), 2, a);
  ASSERT_NE(x, nullptr);
  auto *d = (t_sketch_dib *)object_method(x, gensym("getnative"));
  // Fill takes red, green, blue, alpha; in memory that reads 50, 100, 200, 255, the order checked
  // below.
  sketch_dib_fill(d, 200, 100, 50, 255);
  object_method_typed(x, gensym("scale"), 0, nullptr, nullptr);  // no arguments: unchanged
  EXPECT_EQ(object_method(x, gensym("getnative")), (void *)d);
  atom_setlong(a, 2);
  // A single argument serves as both width and height. Each side is then raised to the minimum of
  // 4, so 2 gives 4 x 4 and not 2 x 2.
  object_method_typed(x, gensym("scale"), 1, a, nullptr);  // 2 -> 4 x 4
  d = (t_sketch_dib *)object_method(x, gensym("getnative"));
  ASSERT_EQ(sketch_dib_width(d), 4);
  ASSERT_EQ(sketch_dib_height(d), 4);
  for (int y = 0; y < 4; ++y)
    for (int x0 = 0; x0 < 4; ++x0) {
      const uint8_t *p = sketch_dib_toprow(d) + y * sketch_dib_rowstep(d) + 4 * x0;
      // The rescaler's weights are not normalised: a shrink may brighten by a step or two.
      EXPECT_NEAR(p[0], 50, 3);
      EXPECT_NEAR(p[1], 100, 3);
      EXPECT_NEAR(p[2], 200, 3);
      EXPECT_NEAR(p[3], 255, 3);
    }
  bitwrap_bitmap b;
  EXPECT_EQ(sketch_dib_wrap(&b, d), 0);
  EXPECT_EQ(b.base, sketch_dib_toprow(d));
  // Four pixels of 4 bytes make 16 bytes a row, negative because rows are stored bottom up; base
  // is the top row, so stepping by rowbytes still goes down the image.
  EXPECT_EQ(b.rowbytes, -16);
  EXPECT_EQ(b.bytesperpixel, 4);
  EXPECT_EQ(b.bitspercomponent, 8);
  EXPECT_EQ(sketch_dib_wrap(&b, nullptr), -1);
  EXPECT_EQ(sketch_dib_wrap(nullptr, d), -1);
  freeobject(x);
}

namespace {

// A caller that rescales to a small size gets a large JPEG reduced by the decoder, never below
// twice that size; other pictures, and JPEGs not four times larger, come at their own size.
TEST_F(QtImage, AJpegForASmallFitIsDecodedReduced) {
  img::Argb flat(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) flat.set(x, y, 0xFF, 200, 100, 50);
  dir.write("flat.jpg", img::jpeg(flat, 95));
  dir.write("flat.png", img::png(flat));
  struct Case {
    const char *file;
    int fit_w, fit_h, w, h;
  };
  // At fit 50 x 37 a quarter, 100 x 75, is the smallest size holding twice the fit; an eighth
  // would be only 50 wide. Fit 20 x 10 allows an eighth, where 37.5 rounds up to 38. Fit 101 needs
  // at least 202, more than half of 400, so the image stays whole. A fit of 0 x 0 asks for no
  // reduction.
  for (const Case &c : {Case{"flat.jpg", 50, 37, 100, 75}, Case{"flat.jpg", 20, 10, 50, 38},
                        Case{"flat.jpg", 100, 75, 200, 150}, Case{"flat.jpg", 101, 75, 400, 300},
                        Case{"flat.jpg", 0, 0, 400, 300}, Case{"flat.png", 20, 10, 400, 300}}) {
    SCOPED_TRACE(std::string(c.file) + " fit " + std::to_string(c.fit_w) + "x" + std::to_string(c.fit_h));
    media::qtimage_file found;
    // Finding and opening are separate steps here, because only qtimage_open_found takes the fit
    // size. The found record is released once the world has been made.
    ASSERT_EQ(media::qtimage_find(c.file, path, &found), 0);
    GWorldPtr w = nullptr;
    qti_extra *extra = qti_extra_new();
    ASSERT_EQ(media::qtimage_open_found(&found, &w, extra, c.fit_w, c.fit_h), 0);
    qti_extra_free(extra);
    media::qtimage_release(&found);
    ASSERT_NE(w, nullptr);
    img::Argb expected(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) expected.set(x, y, 0xFF, 200, 100, 50);
    // same_pixels compares the size first, so this also checks which reduction was chosen; the
    // tolerance covers the colour loss of JPEG.
    EXPECT_TRUE(same_pixels(w, expected, 3));
    DisposeGWorld(w);
  }
}

}  // namespace
