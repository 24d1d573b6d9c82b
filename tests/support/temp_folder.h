// A folder of a test's own under the temporary folder, removed with everything in it.
#pragma once

#include <errno.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// A folder that cannot be made, or a file that cannot be written, throws: the test fails
// there, and never goes on with an empty name that would point at the root folder.

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kel-test-XXXXXX";
    char *made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("cannot make a temporary folder " + tmpl + ": " + std::strerror(errno));
    // Canonical, so that names the runtime gives back compare equal.
    path_ = std::filesystem::canonical(made).string();
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  // The folder's absolute name, without a trailing separator.
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

  std::string mkdir(const std::string &rel) const {
    std::filesystem::create_directories(*this / rel);
    return *this / rel;
  }
  std::string write(const std::string &rel, const std::string &bytes) const {
    std::ofstream out(*this / rel, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + (*this / rel));
    return *this / rel;
  }
  std::string read(const std::string &rel) const {
    std::ifstream in(*this / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string &rel) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(*this / rel, ec));
  }
  void link(const std::string &target, const std::string &rel) const {
    std::filesystem::create_symlink(target, *this / rel);
  }

 private:
  std::string path_;
};
