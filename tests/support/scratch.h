// A private scratch directory for one test.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Made under /tmp when constructed; removed with everything in it when
// destroyed, read-only entries included.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "ruko") {
    std::string pattern = "/tmp/ruko-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern + "/";
  }
  ~ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory, ending in '/'.
  const std::string& path() const { return dir_; }
  // The directory without its final '/'.
  std::string bare() const { return dir_.substr(0, dir_.size() - 1); }
  // A name inside it.
  std::string at(const std::string& name) const { return dir_ + name; }

 private:
  std::string dir_;
};
