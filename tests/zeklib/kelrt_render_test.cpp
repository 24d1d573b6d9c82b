// The GL externals loaded by name from a patch document under the headless program: a video
// plane textured from one named matrix, rendered into another whose checksum the patch prints.
#include <gtest/gtest.h>

#include <string>

#include "../shell/kelrt_run.h"

namespace {

// The checksum of the frame expected: 64 x 48 cells alpha, red, green, blue in the erase
// colour, with the opaque green plane over x 16..47 and y 12..35.
int32_t expected_checksum() {
  uint32_t h = 2166136261u;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      const bool plane = x >= 16 && x < 48 && y >= 12 && y < 36;
      const uint8_t cell[4] = {255, (uint8_t)(plane ? 0 : 51), (uint8_t)(plane ? 255 : 102), (uint8_t)(plane ? 0 : 153)};
      for (uint8_t b : cell) h = (h ^ b) * 16777619u;
    }
  return (int32_t)h;
}

TEST(ZekRenderDocument, PlaneRenderedIntoANamedMatrix) {
  KelRTRun run = run_kelrt(std::string(KEL_FIXTURES) + "/zeklib/render_plane.pat");
  EXPECT_EQ(run.status, 0) << run.raw;
  // A 64 x 48 frame: the erase colour round a green plane over its middle half. At quit the
  // renderer lets its offscreen context go.
  EXPECT_EQ(run.output,
            "frame: checksum " + std::to_string(expected_checksum()) + " \nfreeing the offscreen context\n")
      << run.raw;
}

}  // namespace
