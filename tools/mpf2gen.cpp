// Makes a plug-in's parameter description (MPF2, little-endian) from its text form:
//   mpf2gen DESCRIPTION OUTPUT
// The description has one statement a line ('#' starts a comment):
//   file <plug-in file name>
//   words <w64> <w68> <w72> <w84> <w88> <w92>      the header's fixed words
//   param <id> <min> <max> [items <count>] <name>  one parameter
// The output is a 96-byte header (the file name, then words at 64..92: the highest id at 76 and
// the record count at 80) and a 76-byte record per parameter, highest id first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Param {
  int32_t id = 0, min = 0, max = 0, items = -1;
  std::string name;
};

void put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}
uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mpf2gen DESCRIPTION OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "mpf2gen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string file;
  uint32_t words[6] = {};
  std::vector<Param> params;
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream s(line);
    std::string what;
    if (!(s >> what)) continue;
    bool ok = true;
    if (what == "file") {
      ok = bool(s >> file) && file.size() < 64;
    } else if (what == "words") {
      for (uint32_t &w : words) ok = ok && bool(s >> w);
    } else if (what == "param") {
      Param p;
      ok = bool(s >> p.id >> p.min >> p.max) && p.id >= 0 && p.id <= 9999;
      std::string rest;
      std::getline(s >> std::ws, rest);
      if (rest.rfind("items ", 0) == 0) {
        std::istringstream r(rest.substr(6));
        ok = ok && bool(r >> p.items) && p.items >= 0;
        std::getline(r >> std::ws, rest);
      }
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
      p.name = rest;
      ok = ok && !p.name.empty() && p.name.size() < 32;
      params.push_back(p);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "mpf2gen: %s:%d: bad statement \"%s\"\n", argv[1], number, line.c_str());
      return 1;
    }
  }
  if (params.empty()) {
    std::fprintf(stderr, "mpf2gen: %s: no parameters\n", argv[1]);
    return 1;
  }
  std::stable_sort(params.begin(), params.end(), [](const Param &a, const Param &b) { return a.id > b.id; });
  std::vector<unsigned char> out(96 + 76 * params.size(), 0);
  std::memcpy(out.data(), file.data(), file.size());
  put32(&out[64], words[0]);
  put32(&out[68], words[1]);
  put32(&out[72], words[2]);
  put32(&out[76], uint32_t(params.front().id));
  put32(&out[80], uint32_t(params.size()));
  put32(&out[84], words[3]);
  put32(&out[88], words[4]);
  put32(&out[92], words[5]);
  for (size_t i = 0; i < params.size(); i++) {
    const Param &p = params[i];
    unsigned char *r = &out[96 + 76 * i];
    std::memcpy(r, p.name.data(), p.name.size());
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04d", int(p.id));
    for (int k = 0; k < 4; k++) r[32 + k] = (unsigned char)digits[3 - k];  // stored byte-reversed
    put32(r + 36, 1);
    put32(r + 40, p.items >= 0 ? 0x8006 : 0x8001);
    put32(r + 44, p.items >= 0 ? 1 : 0);
    put32(r + 52, uint32_t(p.min));
    put32(r + 56, float_bits(float(p.min)));
    put32(r + 60, uint32_t(p.max));
    put32(r + 64, float_bits(float(p.max)));
    put32(r + 68, p.items >= 0 ? uint32_t(p.items) : 0);
  }
  FILE *f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f)) {
    std::fprintf(stderr, "mpf2gen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
