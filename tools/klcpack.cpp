// Packs a folder of files into a collective: klcpack FOLDER OUTPUT [--open NAME]
// The files go in by name order, their type from the name's suffix (.kelb "kelb", .pat and
// .txt "TEXT", .png "PNG ", .pict "PICT"); the entry named with --open gets flag bit 0, the
// document opened when the collective loads. The layout is the runtime's collective format:
// the 16-byte "kl@c" head (four zero bytes and the directory's offset), the files' bytes from
// offset 16, then the "dlst" chunk of "dire" chunks (type, fnam, sz32, of32, vers, flag).
// All numbers are big-endian.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put32(std::vector<unsigned char> &out, uint32_t v) {
  for (int i = 3; i >= 0; i--) out.push_back((unsigned char)(v >> (8 * i)));
}
void chunk(std::vector<unsigned char> &out, const char *id, const std::vector<unsigned char> &payload) {
  out.insert(out.end(), id, id + 4);
  put32(out, uint32_t(8 + payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
}
std::vector<unsigned char> number(uint32_t v) {
  std::vector<unsigned char> out;
  put32(out, v);
  return out;
}

const char *type_of(const std::string &name) {
  const std::string ext = std::filesystem::path(name).extension().string();
  if (ext == ".kelb") return "kelb";
  if (ext == ".pat" || ext == ".txt") return "TEXT";
  if (ext == ".png") return "PNG ";
  if (ext == ".pict") return "PICT";
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  std::string open;
  if (argc == 5 && !std::strcmp(argv[3], "--open")) open = argv[4];
  else if (argc != 3) {
    std::fprintf(stderr, "usage: klcpack FOLDER OUTPUT [--open NAME]\n");
    return 2;
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(argv[1], ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  if (ec) {
    std::fprintf(stderr, "klcpack: cannot read the folder %s\n", argv[1]);
    return 1;
  }
  std::sort(names.begin(), names.end());
  if (!open.empty() && std::find(names.begin(), names.end(), open) == names.end()) {
    std::fprintf(stderr, "klcpack: no file %s to open\n", open.c_str());
    return 1;
  }
  std::vector<unsigned char> data, dlst;
  for (const std::string &name : names) {
    const char *type = type_of(name);
    if (!type || name.size() > 255) {
      std::fprintf(stderr, "klcpack: %s: no type for this name\n", name.c_str());
      return 1;
    }
    std::ifstream in(std::filesystem::path(argv[1]) / name, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "klcpack: cannot read %s\n", name.c_str());
      return 1;
    }
    if (16 + data.size() + bytes.size() > UINT32_MAX) {
      std::fprintf(stderr, "klcpack: the collective passes 4 GB\n");
      return 1;
    }
    std::vector<unsigned char> dire, fnam(name.begin(), name.end());
    fnam.resize((name.size() + 4) & ~size_t(3), 0);  // NUL-ended, padded to four bytes
    chunk(dire, "type", std::vector<unsigned char>(type, type + 4));
    chunk(dire, "fnam", fnam);
    chunk(dire, "sz32", number(uint32_t(bytes.size())));
    chunk(dire, "of32", number(uint32_t(16 + data.size())));
    chunk(dire, "vers", number(0));
    chunk(dire, "flag", number(name == open ? 1 : 0));
    chunk(dlst, "dire", dire);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  std::vector<unsigned char> out;
  std::vector<unsigned char> head = number(0);
  put32(head, uint32_t(16 + data.size()));
  chunk(out, "kl@c", head);
  out.insert(out.end(), data.begin(), data.end());
  chunk(out, "dlst", dlst);
  FILE *f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f)) {
    std::fprintf(stderr, "klcpack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
