// A capture of the virtual screen kept as a PNG, for a person to look at what a test saw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height pixels of 0xRRGGBB as an RGB PNG at path; false when it cannot, or when
// px holds fewer pixels (a capture that never came).
bool write_png(const std::string &path, const std::vector<uint32_t> &px, int width, int height);
