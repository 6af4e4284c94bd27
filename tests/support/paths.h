// Where tests find their generated fixtures, resources and scratch space.
#pragma once

#include <string>

namespace velk::test {

// A generated media fixture (tests/fixtures/make.sh), by file name.
std::string fixturePath(const std::string& name);
std::string resourcesDir();
std::string sourceDir();
std::string binaryDir();

// A fresh directory under $TMPDIR, removed with everything in it when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points the device root at a fresh temporary directory for the life of the object.
class ScopedDeviceRoot {
 public:
  ScopedDeviceRoot();
  ~ScopedDeviceRoot();
  const std::string& root() const { return dir_.path(); }
  // The host path of a device path under this root.
  std::string host(const std::string& device_path) const;

 private:
  TempDir dir_;
  std::string previous_;
};

// Writes bytes to a file (creating parent folders); returns false on failure.
bool writeFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when missing.
std::string readFile(const std::string& path);

}  // namespace velk::test
