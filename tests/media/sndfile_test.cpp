// Sound-file headers: hand-built AIFF, AIFF-C, NeXT/Sun and WAVE files read byte-exactly, on
// disk and inside a collective; truncated and hostile files end their walk.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console_capture.h"
#include "files/xpcoll.h"
#include "kel/kel_path.h"
#include "kel/kel_sndfile.h"
#include "kel/kel_sysfile.h"
#include "media/media_internal.h"
#include "sound_bytes.h"
#include "temp_folder.h"

namespace {

using namespace snd;

constexpr t_fourcc kWAVE = TB_FOURCC('W', 'A', 'V', 'E'), kAIFF = TB_FOURCC('A', 'I', 'F', 'F'),
                   kAIFC = TB_FOURCC('A', 'I', 'F', 'C'), kNxTS = TB_FOURCC('N', 'x', 'T', 'S');

// Turns a code back into its four letters, high byte first, so that a failed comparison prints
// "ULAW" and not a number.
std::string fourcc_text(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The values stand in the order in which the table lists them: {0, 44100, 2, 2, "NONE", 0, 176400,
// 44, 44100} is result, rate, channels, bytes per sample, format, byte order, data bytes, data
// offset, frames. Reordering the fields would silently shift every row.
struct Expect {
  int result;
  int rate, channels, bytespersample;
  const char *format;
  int bigendian, databytes, dataoffset, frames;
};

// The type is given to the reader by the caller, separately from the bytes, so a row can pair a
// file with a type that does not fit it.
struct Case {
  const char *name;
  t_fourcc type;
  std::string bytes;
  Expect want;
};

// Frames are data bytes over channels times sample bytes: 176400 / (2 * 2) = 44100. A plain WAVE
// has its data at 12 + 24 + 8 = 44. A 3-byte LIST chunk adds 8 + 3 and a pad byte, so 56. For
// AIFF, SSND has 8 more bytes before the samples: 12 + 26 + 16 = 54. For "in24" the compression
// type, not the 16 bits in COMM, sets 3 bytes per sample.
std::vector<Case> cases() {
  // Shared by several rows as a complete chunk. The too-long row drops its 8-byte header with
  // substr(8) and adds 28 zeros, making a body of 16 + 28 = 44 bytes.
  const std::string pcm16 = fmt(1, 2, 44100, 16);
  return {
      {"wave_pcm16_stereo", kWAVE, riff(pcm16 + data(176400)), {0, 44100, 2, 2, "NONE", 0, 176400, 44, 44100}},
      {"wave_unsigned8", kWAVE, riff(fmt(1, 1, 8000, 8) + data(100)), {0, 8000, 1, 1, "UNSN", 0, 100, 44, 100}},
      {"wave_float64", kWAVE, riff(fmt(3, 1, 48000, 64) + data(80)), {0, 48000, 1, 8, "FL64", 0, 80, 44, 10}},
      {"wave_float32", kWAVE, riff(fmt(3, 2, 48000, 32) + data(80)), {0, 48000, 2, 4, "FL32", 0, 80, 44, 10}},
      {"wave_alaw", kWAVE, riff(fmt(6, 1, 8000, 8) + data(10)), {0, 8000, 1, 1, "ALAW", 0, 10, 44, 10}},
      {"wave_ulaw", kWAVE, riff(fmt(7, 1, 8000, 8) + data(10)), {0, 8000, 1, 1, "ULAW", 0, 10, 44, 10}},
      {"wave_other_tag", kWAVE, riff(fmt(2, 1, 8000, 8) + data(10)), {0, 8000, 1, 1, "????", 0, 10, 44, 10}},
      {"wave_extensible_pcm", kWAVE, riff(fmt(0xFFFE, 2, 44100, 24, guid_pcm()) + data(60)),
       {0, 44100, 2, 3, "NONE", 0, 60, 68, 10}},
      {"wave_extensible_swapped_guid", kWAVE, riff(fmt(0xFFFE, 2, 44100, 24, guid_pcm_swapped()) + data(60)),
       {0, 44100, 2, 3, "NONE", 0, 60, 68, 10}},
      {"wave_extensible_unknown_guid", kWAVE, riff(fmt(0xFFFE, 1, 44100, 16, std::string(16, 'x')) + data(6)),
       {0, 44100, 1, 2, "????", 0, 6, 68, 3}},
      {"wave_odd_chunk_before_data", kWAVE, riff(pcm16 + le_chunk("LIST", "abc") + data(8)),
       {0, 44100, 2, 2, "NONE", 0, 8, 56, 2}},
      {"wave_dot_wav_type", TB_FOURCC('.', 'W', 'A', 'V'), riff(pcm16 + data(8)), {0, 44100, 2, 2, "NONE", 0, 8, 44, 2}},
      // More than 40 bytes of "fmt " ends the walk before the channels are read.
      {"wave_fmt_too_long", kWAVE, riff(le_chunk("fmt ", pcm16.substr(8) + std::string(28, '\0')) + data(8)),
       {-1, 0, 0, 0, "NONE", 0, 0, 0, 0}},
      {"wave_not_wave_form", kWAVE, "RIFF" + le32(28) + "AVI " + pcm16, {-1, 0, 0, 0, "NONE", 0, 0, 0, 0}},
      {"aiff_plain", kAIFF, form("AIFF", comm(2, 100, 16) + ssnd(400)), {0, 44100, 2, 2, "NONE", 1, 400, 54, 100}},
      {"aiff_ssnd_first", kAIFF, form("AIFF", ssnd(6) + comm(1, 3, 16)), {0, 44100, 1, 2, "NONE", 1, 6, 28, 3}},
      {"aifc_sowt", kAIFC, form("AIFC", comm(2, 100, 16, "sowt") + ssnd(400)), {0, 44100, 2, 2, "NONE", 0, 400, 64, 100}},
      {"aifc_none", kAIFC, form("AIFC", comm(1, 100, 24, "NONE") + ssnd(300)), {0, 44100, 1, 3, "NONE", 1, 300, 64, 100}},
      {"aifc_in24", kAIFC, form("AIFC", comm(1, 2, 16, "in24") + ssnd(6)), {0, 44100, 1, 3, "NONE", 1, 6, 64, 2}},
      {"aifc_IN32", kAIFC, form("AIFC", comm(1, 2, 16, "IN32") + ssnd(8)), {0, 44100, 1, 4, "NONE", 1, 8, 64, 2}},
      {"aifc_fl32", kAIFC, form("AIFC", comm(2, 50, 32, "fl32") + ssnd(400)), {0, 44100, 2, 4, "FL32", 1, 400, 64, 50}},
      {"aifc_FL64", kAIFC, form("AIFC", comm(1, 50, 64, "FL64") + ssnd(400)), {0, 44100, 1, 8, "FL64", 1, 400, 64, 50}},
      {"aifc_ulaw", kAIFC, form("AIFC", comm(1, 4, 16, "ulaw") + ssnd(4)), {0, 44100, 1, 1, "ULAW", 1, 4, 64, 4}},
      {"aifc_ALAW", kAIFC, form("AIFC", comm(1, 4, 16, "ALAW") + ssnd(4)), {0, 44100, 1, 1, "ALAW", 1, 4, 64, 4}},
      {"aifc_ima4", kAIFC, form("AIFC", comm(1, 4, 16, "ima4") + ssnd(8)), {0, 44100, 1, 2, "ima4", 1, 8, 64, 4}},
      {"aiff_other_form", kAIFF, form("8SVX", comm(1, 4, 16)), {-1, 0, 0, 0, "NONE", 1, 0, 0, 0}},
      {"next_to_end_of_file", kNxTS, next(28, 0xFFFFFFFF, 3, 8000, 1) + std::string(4, '\0') + std::string(1000, 'a'),
       {0, 8000, 1, 2, "NONE", 1, 1000, 28, 500}},
      {"next_ulaw", TB_FOURCC('U', 'L', 'A', 'W'), next(24, 8, 1, 8000, 2) + std::string(8, 'a'),
       {0, 8000, 2, 1, "ULAW", 1, 8, 24, 4}},
      {"next_float32", kNxTS, next(24, 16, 6, 22050, 1) + std::string(16, 'a'), {0, 22050, 1, 4, "FL32", 1, 16, 24, 4}},
      {"next_float64", kNxTS, next(24, 16, 7, 22050, 1) + std::string(16, 'a'), {0, 22050, 1, 8, "FL64", 1, 16, 24, 2}},
      {"next_24bit", kNxTS, next(24, 6, 4, 22050, 1) + std::string(6, 'a'), {0, 22050, 1, 3, "NONE", 1, 6, 24, 2}},
      {"next_unknown_encoding", kNxTS, next(24, 6, 27, 22050, 1) + std::string(6, 'a'),
       {-1, 22050, 1, 0, "NONE", 1, 6, 24, 0}},
      {"next_bad_magic", kNxTS, "snd." + next(24, 6, 3, 8000, 1).substr(4), {-1, 0, 0, 0, "NONE", 0, 0, 0, 0}},
      {"unknown_type", TB_FOURCC('M', 'P', '3', ' '), riff(pcm16 + data(8)), {-1, 0, 0, 0, "NONE", 0, 0, 0, 0}},
  };
}

class SndFile : public ::testing::Test {
 protected:
  TempFolder dir;
  short path = 0;
  void SetUp() override {
    char name[KEL_MAX_FILENAME];
    ASSERT_EQ(path_frompathname((dir.path() + "/").c_str(), &path, name), 0);
  }
  // Runs the reader on a record full of a known pattern, so a field it does not set shows up as
  // garbage and not as a plausible 0.
  t_sndfile_info info_for(const std::string &file, t_fourcc type, short *result) {
    t_sndfile_info info;
    std::memset(&info, 0xA5, sizeof info);
    // The two pointers are the exception to the pattern: callers free both whatever the result,
    // and free accepts null but not a patterned address.
    info.instrument = info.markers = nullptr;
    *result = sndfile_info(file.c_str(), path, type, &info);
    return info;
  }
};

void check(const t_sndfile_info &info, short result, const Case &c) {
  EXPECT_EQ(result, c.want.result);
  // When failure was expected and came, the fields are not compared. If only one side failed, the
  // comparison goes on, so the log also shows what was read.
  if (result != 0 && c.want.result != 0) return;
  EXPECT_EQ(info.rate, c.want.rate);
  EXPECT_EQ(info.channels, c.want.channels);
  EXPECT_EQ(info.bytespersample, c.want.bytespersample);
  EXPECT_EQ(fourcc_text(info.format), c.want.format);
  EXPECT_EQ(info.bigendian, c.want.bigendian);
  EXPECT_EQ(info.databytes, c.want.databytes);
  EXPECT_EQ(info.dataoffset, c.want.dataoffset);
  EXPECT_EQ(info.frames, c.want.frames);
  // Not listed in the table, because it follows from two other columns: stereo with 3-byte samples
  // must give 6.
  EXPECT_EQ(info.bytesperframe, c.want.bytespersample * c.want.channels);
  EXPECT_EQ(info.filetype, c.type);
  // The pattern set before the call must still be there, so a reader that clears the whole record
  // would fail here.
  EXPECT_EQ(info.reserved, 0xA5A5A5A5u);  // never written
}

TEST_F(SndFile, HandBuiltFilesOnDiskReadByteExactly) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    // Case names serve as file names and have no extension, so the type passed in is what picks
    // the reader.
    dir.write(c.name, c.bytes);
    short result = 0;
    t_sndfile_info info = info_for(c.name, c.type, &result);
    check(info, result, c);
    if (result == 0) {
      EXPECT_STREQ(info.name, c.name);
    }
    // A file that was read successfully may have left copies of its instrument and marker chunks,
    // which belong to the caller.
    std::free(info.instrument);
    std::free(info.markers);
  }
}

TEST_F(SndFile, EntriesOfACollectiveReadLikeFiles) {
  xpcoll_reset();
  xpcoll_init();
  const auto all = cases();
  // One collective holding every case as an entry.
  std::string dirbytes, databytes;
  for (const Case &c : all) {
    // Counted from the start of the file past its 16-byte header, and taken before the entry's
    // bytes are appended. The reader must still report data offsets relative to the entry, as
    // check uses the same table as for files on disk.
    const uint32_t offset = uint32_t(16 + databytes.size());
    databytes += c.bytes;
    auto ch = [](const std::string &id, const std::string &p) { return id + be32(uint32_t(8 + p.size())) + p; };
    // The terminating zero is part of the name, which is then filled up to a multiple of 4 bytes.
    std::string name = std::string(c.name) + '\0';
    while (name.size() % 4) name += '\0';
    // Each entry is filed as "TEXT", whatever it holds, so the type given to sndfile_info has to
    // win over the one in the directory.
    dirbytes += ch("dire", ch("type", "TEXT") + ch("fnam", name) + ch("sz32", be32(uint32_t(c.bytes.size()))) +
                               ch("of32", be32(offset)) + ch("flag", be32(0)));
  }
  std::string file = "kl@c" + be32(16) + be32(0) + be32(uint32_t(16 + databytes.size())) + databytes + "dlst" +
                     be32(uint32_t(8 + dirbytes.size())) + dirbytes;
  t_sysfile *f = nullptr;
  ASSERT_EQ(sysfile_openptrsize(file.data(), (t_atom_long)file.size(), 0, &f), 0);
  t_xpcoll *coll = xpcoll_opensysfile("sounds", 0, f, 0, 0, nullptr);
  ASSERT_NE(coll, nullptr);
  xpcoll_reference(coll);
  for (const Case &c : all) {
    SCOPED_TRACE(c.name);
    t_sndfile_info info;
    // Here the pointers keep the pattern too, unlike in info_for, which lets the calls run on a
    // fully patterned record.
    std::memset(&info, 0xA5, sizeof info);
    short result = sndfile_info(c.name, coll->id, c.type, &info);
    check(info, result, c);
    // A pointer still equal to eight pattern bytes was not set by the reader; passing it to free
    // would be undefined. Anything else is null or a copy to release.
    if (info.instrument != reinterpret_cast<void *>(0xA5A5A5A5A5A5A5A5ull)) std::free(info.instrument);
    if (info.markers != reinterpret_cast<void *>(0xA5A5A5A5A5A5A5A5ull)) std::free(info.markers);
  }
  xpcoll_dereference(coll);
  xpcoll_reset();
}

TEST_F(SndFile, TypeZeroIsTakenFromTheFile) {
  dir.write("tone.wav", riff(fmt(1, 1, 8000, 16) + data(4)));
  dir.write("tone.aif", form("AIFF", comm(1, 2, 16) + ssnd(4)));
  for (const char *name : {"tone.wav", "tone.aif"}) {
    short result = 0;
    // Passing 0 leaves finding the type to sndfile_info. Both files hold 4 bytes of mono 16-bit
    // data, so 2 frames show that the right reader was reached.
    t_sndfile_info info = info_for(name, 0, &result);
    EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(info.frames, 2) << name;
    std::free(info.instrument);
    std::free(info.markers);
  }
  short result = 0;
  info_for("missing.wav", 0, &result);
  EXPECT_NE(result, 0);
}

TEST_F(SndFile, ConsoleLinesOfUnsupportedFormats) {
  // The capture has to exist before the files are read, or their lines would go by unseen.
  ConsoleCapture console;
  dir.write("a.aifc", form("AIFC", comm(1, 4, 16, "ima4") + ssnd(8)));
  dir.write("b.wav", riff(fmt(0xFFFE, 1, 44100, 16, std::string(16, 'x')) + data(6)));
  short result = 0;
  info_for("a.aifc", kAIFC, &result);
  info_for("b.wav", kWAVE, &result);
  EXPECT_TRUE(console.has("Unsupported AIFF format")) << console.text();
  EXPECT_TRUE(console.has(error_line("wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat"))) << console.text();
}

TEST(AiffExtended, RatesConvert) {
  // The first two bytes hold the sign and an exponent with bias 16383: 0x400E is 15. The mantissa
  // has its leading bit written out, so its top 16 bits, 0xAC44, count as whole units at that
  // exponent: 44100.
  EXPECT_EQ(media::aiff_extended_to_double(reinterpret_cast<const uint8_t *>("\x40\x0E\xAC\x44\0\0\0\0\0\0")), 44100);
  EXPECT_EQ(media::aiff_extended_to_double(reinterpret_cast<const uint8_t *>("\xC0\x0E\xAC\x44\0\0\0\0\0\0")), -44100);
  EXPECT_EQ(media::aiff_extended_to_double(reinterpret_cast<const uint8_t *>("\0\0\0\0\0\0\0\0\0\0")), 0);
  // An exponent of all ones stands for infinity or not-a-number; it comes back as 1.0, which keeps
  // such a value out of later arithmetic on the rate.
  EXPECT_EQ(media::aiff_extended_to_double(reinterpret_cast<const uint8_t *>("\x7F\xFF\x12\0\0\0\0\0\0\0")), 1.0);
  // 0x400D is exponent 14, one less than above, so the top 16 bits count half: 0xFA00 = 64000
  // gives 32000.
  EXPECT_EQ(media::aiff_extended_to_double(reinterpret_cast<const uint8_t *>("\x40\x0D\xFA\0\0\0\0\0\0\0")), 32000);
}

TEST_F(SndFile, InstrumentAndMarkerCopiesInTheProcessorsOrder) {
  // INST: base note 60, detune 0, notes 0..127, velocities 1..127, gain -3, sustain loop
  // (1, 2, 3), release loop (0, 4, 5).
  const std::string inst = std::string("\x3C\x00\x00\x7F\x01\x7F", 6) + be16(uint16_t(-3)) + be16(1) + be16(2) +
                           be16(3) + be16(0) + be16(4) + be16(5);
  // MARK: two markers, (7, 1000, "a") and (8, 70000, "bc").
  const std::string mark = be16(2) + be16(7) + be32(1000) + std::string("\x01" "a", 2) + be16(8) + be32(70000) +
                           std::string("\x02" "bc", 3) + std::string(1, '\0');
  // The sound data comes last, so the walk has to pass over both extra chunks correctly to find
  // it.
  dir.write("i.aif", form("AIFF", comm(1, 2, 16) + be_chunk("INST", inst) + be_chunk("MARK", mark) + ssnd(4)));
  short result = 0;
  t_sndfile_info info = info_for("i.aif", kAIFF, &result);
  ASSERT_EQ(result, 0);
  ASSERT_NE(info.instrument, nullptr);
  ASSERT_NE(info.markers, nullptr);
  auto *in = static_cast<const uint8_t *>(info.instrument);
  // memcpy reads in the processor's byte order and at any address, so the values compare as plain
  // numbers only if the copy was swapped from the file's big-endian order.
  auto h32 = [](const uint8_t *p) { uint32_t v; std::memcpy(&v, p, 4); return v; };
  auto h16 = [](const uint8_t *p) { int16_t v; std::memcpy(&v, p, 2); return v; };
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(in), 4), "INST");
  // The copy keeps the chunk's 8-byte header in front. The size is that of the body, 6 single
  // bytes and 7 words of 2, so 20.
  EXPECT_EQ(h32(in + 4), 20u);
  EXPECT_EQ(in[8], 60);
  // Gain is at byte 6 of the body, hence 8 + 6 = 14. The three words of the sustain loop follow at
  // 16, 18 and 20.
  EXPECT_EQ(h16(in + 14), -3);
  EXPECT_EQ(h16(in + 16), 1);
  EXPECT_EQ(h16(in + 18), 2);
  EXPECT_EQ(h16(in + 20), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(in + 22), 6), be16(0) + be16(4) + be16(5));  // as stored
  auto *mk = static_cast<const uint8_t *>(info.markers);
  // The body has 2 bytes of count, 8 for the first marker and 10 for the second with its pad byte:
  // 20. The size, like the count and the ids, is swapped in the copy.
  EXPECT_EQ(h32(mk + 4), uint32_t(mark.size()));
  EXPECT_EQ(uint16_t(h16(mk + 8)), 2);
  EXPECT_EQ(h16(mk + 10), 7);
  EXPECT_EQ(h32(mk + 12), 1000u);
  // Byte 16 is the length of the name "a", a single byte that needs no swapping. It has to be read
  // to find where the next marker begins.
  EXPECT_EQ(mk[16], 1);
  EXPECT_EQ(h16(mk + 18), 8);  // 2 + 4 + 2 bytes of name on: even already
  EXPECT_EQ(h32(mk + 20), 70000u);
  EXPECT_GE(malloc_usable_size(info.markers), 272u);
  std::free(info.instrument);
  std::free(info.markers);
}

// Hostile files: each walk ends, no copy is sized from a size the file cannot hold, nothing
// is read outside the copies.
TEST_F(SndFile, ChunkWalksEndOnSizesThatWrapAround) {
  // A chunk size of 2^32 - 8 brings a 32-bit position back to the chunk's own start.
  const std::string pcm16 = fmt(1, 1, 8000, 16);
  // Header and claimed size add up to 8 + 0xFFFFFFF8 = 2^32, which is 0 in 32 bits: the walk would
  // stand still and read the same chunk for good.
  dir.write("loop.aif", form("AIFF", comm(1, 2, 16) + "JUNK" + be32(0xFFFFFFF8u) + ssnd(4)));
  dir.write("loop.wav", riff(pcm16 + "JUNK" + le32(0xFFFFFFF8u) + data(4)));
  // An odd size is padded by one, so 0xFFFFFFFF becomes 0 in 32 bits. The walk would then step
  // just past the 8-byte header, right onto the data chunk, and report 4 data bytes where 0 is
  // expected.
  dir.write("loop2.wav", riff(pcm16 + "JUNK" + le32(0xFFFFFFFFu) + data(4)));
  for (auto [name, type] : {std::pair{"loop.aif", kAIFF}, {"loop.wav", kWAVE}, {"loop2.wav", kWAVE}}) {
    short result = 0;
    t_sndfile_info info = info_for(name, type, &result);
    EXPECT_EQ(info.databytes, 0) << name;  // the data chunk lies past the hostile size
    std::free(info.instrument);
    std::free(info.markers);
  }
}

TEST_F(SndFile, CopiesAreSizedByWhatTheFileHolds) {
  // INST and MARK chunks that claim nearly 4 GB in a file of a few dozen bytes.
  dir.write("big.aif", form("AIFF", comm(1, 2, 16) + "INST" + be32(0xFFFFFFF0u) + std::string(8, '\x01')));
  // This one misleads at three levels: the chunk size, a count of 65535 markers where one begins,
  // and a name length of 255 with no name behind it. Swapping the copy in place has to stop where
  // the copy ends.
  dir.write("bigm.aif", form("AIFF", comm(1, 2, 16) + "MARK" + be32(0xFFFFFFF0u) + be16(0xFFFF) + be16(1) +
                                         be32(2) + std::string("\xFF", 1)));
  for (const char *name : {"big.aif", "bigm.aif"}) {
    short result = 0;
    t_sndfile_info info = info_for(name, kAIFF, &result);
    // Each file carries only one of the two chunks, so whichever pointer is set is the copy to
    // measure.
    void *copy = info.instrument ? info.instrument : info.markers;
    ASSERT_NE(copy, nullptr) << name;
    // The allocator is asked for the real block size: trusting the chunk would take close to 4 GB,
    // while a copy limited by the file stays far below 4096 bytes.
    EXPECT_LT(malloc_usable_size(copy), size_t(4096)) << name;
    std::free(info.instrument);
    std::free(info.markers);
  }
}

TEST(SndReaders, EveryTruncationOfAFileGivesAnAnswer) {
  // The readers on memory files, cut at every length through the headers, then a few more.
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    const size_t n = std::min<size_t>(c.bytes.size(), 400);
    // Every length up to 100 is tried, since the headers lie there, then 107, 114 and so on. The
    // cap of 400 keeps the case with 176400 data bytes from running tens of thousands of rounds.
    for (size_t len = 0; len <= n; len += len < 100 ? 1 : 7) {
      std::string bytes = c.bytes.substr(0, len);
      t_sysfile *f = nullptr;
      // The memory file is opened on the bytes of this round's string, which is declared outside
      // it and outlives it: the file is closed before the string goes.
      ASSERT_EQ(sysfile_openptrsize(bytes.data(), (t_atom_long)bytes.size(), 0, &f), 0);
      media::SndReader r{f, int64_t(bytes.size())};
      // The readers are called directly here, without sndfile_info in front, so the record starts
      // zeroed and both pointers can be freed whatever the reader did.
      t_sndfile_info info{};
      // Any type other than WAVE and NeXT goes to the AIFF reader, including the row with the
      // unknown type, which hands it a RIFF file.
      if (c.type == kWAVE) media::sndfile_read_wave(r, &info);
      else if (c.type == kNxTS) media::sndfile_read_next(r, &info);
      else media::sndfile_read_aiff(r, &info);
      // The offset is worked out from headers and may lie beyond the cut, for instance when the
      // file ends right where the sound chunk's fields should be. It may pass the end by 16 bytes
      // at most.
      EXPECT_LE(int64_t(info.dataoffset), int64_t(len) + 16);
      std::free(info.instrument);
      std::free(info.markers);
      sysfile_close(f);
    }
  }
}

}  // namespace
