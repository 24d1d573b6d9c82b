// Compiles the readable resource source into a resource file: kel_rez SOURCE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/toolbox/resource_text.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kel_rez SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kel_rez: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<tbx::ResourceItem> items;
  std::string error;
  if (!tbx::rez_compile(text.str(), &items, &error)) {
    std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> image;
  if (!tbx::resfile_build(items, &image)) {
    std::fprintf(stderr, "kel_rez: the resources do not fit a resource file\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
  out.close();  // the last of the data go out here
  if (!out) {
    std::fprintf(stderr, "kel_rez: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
