// A private scratch directory for one test.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

// Made under /tmp when constructed; removed with everything in it when
// destroyed, read-only entries included.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "ruko") {
    std::string pattern = "/tmp/ruko-" + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern + "/";
  }
  ~ScratchDir() { remove(); }
  // Moving hands the directory over (a fixture made anew takes the new
  // one; the old one goes).
  ScratchDir(ScratchDir&& other) noexcept : dir_(std::move(other.dir_)) { other.dir_.clear(); }
  ScratchDir& operator=(ScratchDir&& other) noexcept {
    if (this != &other) {
      remove();
      dir_ = std::move(other.dir_);
      other.dir_.clear();
    }
    return *this;
  }

  // The directory, ending in '/'.
  const std::string& path() const { return dir_; }
  // The directory without its final '/'.
  std::string bare() const { return dir_.substr(0, dir_.size() - 1); }
  // A name inside it.
  std::string at(const std::string& name) const { return dir_ + name; }

  // Removes the directory now (nothing is left to remove afterwards).
  void remove() {
    if (dir_.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
    dir_.clear();
  }

 private:
  std::string dir_;
};
