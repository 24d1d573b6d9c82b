// Compiles the readable resource source into a resource file: kel_rez SOURCE OUTPUT
#include <cstdio>
#include <string>
#include <vector>

#include "platform/toolbox/files_internal.h"
#include "tools/resource_text.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kel_rez SOURCE OUTPUT\n");
    return 2;
  }
  // Only a regular file is read: a named pipe would never end.
  std::vector<uint8_t> source;
  if (tbx::fm_read_file(argv[1], source) != noErr) {
    std::fprintf(stderr, "kel_rez: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<tbx::ResourceItem> items;
  std::string error;
  if (!tbx::rez_compile(std::string(source.begin(), source.end()), &items, &error)) {
    std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> image;
  if (!tbx::resfile_build(items, &image)) {
    std::fprintf(stderr, "kel_rez: the resources do not fit a resource file\n");
    return 1;
  }
  // Replaced in one step: a failure leaves no cut file.
  if (tbx::fm_replace_file(argv[2], image) != noErr) {
    std::fprintf(stderr, "kel_rez: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
