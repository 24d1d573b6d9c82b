// Makes the resource directory an ELF file carries, and reads resources back out of a built file
// through its section headers:
//   kel_rsrc pack OUTPUT TYPE NAME ID FILE [TYPE NAME ID FILE ...]
//   kel_rsrc extract ELF TYPE NAME OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/kel_rsrc.h"

namespace {

// Packs files into a resource directory, or finds one resource in an ELF file and writes its bytes
// out. Packing reads the inputs into memory, has kel_rsrc_build lay them out and writes the result
// last. Extraction goes the other way: the whole ELF file is read, elf_section locates the
// directory's section, and kel_rsrc_find searches inside it. Failures print a message and end with
// status 1, while a wrong command line ends with 2.
bool read_file(const char *path, std::vector<unsigned char> &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_file(const char *path, const unsigned char *p, size_t n) {
  FILE *f = std::fopen(path, "wb");
  // The result of fclose counts as well, because buffered bytes may fail to reach the disk only
  // then.
  return f && std::fwrite(p, 1, n, f) == n && !std::fclose(f);
}

// The bytes of the section of that name in a 64-bit little-endian ELF file; every header is
// checked to lie inside the file.
bool elf_section(const std::vector<unsigned char> &elf, const char *name, size_t *at, size_t *size) {
  Elf64_Ehdr eh;
  if (elf.size() < sizeof eh) return false;
  std::memcpy(&eh, elf.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr))
    return false;
  auto header = [&](size_t i, Elf64_Shdr &sh) {
    // The offset is tested first so that the subtraction cannot wrap, and the division avoids an
    // overflowing i * size. With 640 bytes left and 64-byte headers, indexes 0 to 9 pass.
    if (eh.e_shoff > elf.size() || i >= (elf.size() - eh.e_shoff) / sizeof sh) return false;
    // Copied out because the offset in the file need not be aligned for the struct.
    std::memcpy(&sh, elf.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    return true;
  };
  Elf64_Shdr names;
  if (!header(eh.e_shstrndx, names) || names.sh_offset > elf.size() || names.sh_size > elf.size() - names.sh_offset)
    return false;
  for (size_t i = 0; i < eh.e_shnum; i++) {
    Elf64_Shdr sh;
    if (!header(i, sh)) return false;
    // A name offset outside the string table skips just this section, whereas an unreadable header
    // ends the search.
    if (sh.sh_name >= names.sh_size) continue;
    const char *s = reinterpret_cast<const char *>(elf.data() + names.sh_offset + sh.sh_name);
    if (strnlen(s, names.sh_size - sh.sh_name) != std::strlen(name) || std::strcmp(s, name)) continue;
    // A NOBITS section takes no room in the file, so there is nothing to return. The first section
    // with the name decides; later ones are not tried.
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset > elf.size() || sh.sh_size > elf.size() - sh.sh_offset) return false;
    *at = sh.sh_offset;
    *size = sh.sh_size;
    return true;
  }
  return false;
}

int usage() {
  std::fprintf(stderr,
               "usage: kel_rsrc pack OUTPUT TYPE NAME ID FILE [TYPE NAME ID FILE ...]\n"
               "       kel_rsrc extract ELF TYPE NAME OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // Three arguments come before the groups of four, so argc must be 7, 11, 15 and so on.
  if (argc >= 7 && !std::strcmp(argv[1], "pack") && (argc - 3) % 4 == 0) {
    std::vector<KelRsrcItem> items;
    for (int i = 3; i < argc; i += 4) {
      KelRsrcItem item;
      item.type = argv[i];
      item.name = argv[i + 1];
      item.id = uint32_t(std::strtoul(argv[i + 2], nullptr, 10));
      if (!read_file(argv[i + 3], item.bytes)) {
        std::fprintf(stderr, "kel_rsrc: cannot read %s\n", argv[i + 3]);
        return 1;
      }
      items.push_back(std::move(item));
    }
    std::vector<unsigned char> out;
    std::string why;
    // The inputs are read and the directory is built before the output is opened, so a failure up
    // to here leaves an existing OUTPUT untouched.
    if (!kel_rsrc_build(items, out, why)) {
      std::fprintf(stderr, "kel_rsrc: %s\n", why.c_str());
      return 1;
    }
    if (!write_file(argv[2], out.data(), out.size())) {
      std::fprintf(stderr, "kel_rsrc: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc == 6 && !std::strcmp(argv[1], "extract")) {
    std::vector<unsigned char> elf;
    if (!read_file(argv[2], elf)) {
      std::fprintf(stderr, "kel_rsrc: cannot read %s\n", argv[2]);
      return 1;
    }
    size_t at = 0, size = 0;
    if (!elf_section(elf, KEL_RSRC_SECTION, &at, &size)) {
      std::fprintf(stderr, "kel_rsrc: %s has no %s section\n", argv[2], KEL_RSRC_SECTION);
      return 1;
    }
    uint32_t length = 0;
    // The search is given the section's bytes alone, using the offset and size that elf_section
    // checked against the file.
    const unsigned char *p = kel_rsrc_find(elf.data() + at, size, argv[3], argv[4], &length);
    if (!p) {
      std::fprintf(stderr, "kel_rsrc: %s has no resource %s %s\n", argv[2], argv[3], argv[4]);
      return 1;
    }
    if (!write_file(argv[5], p, length)) {
      std::fprintf(stderr, "kel_rsrc: cannot write %s\n", argv[5]);
      return 1;
    }
    return 0;
  }
  return usage();
}
