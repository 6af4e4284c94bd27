// Shared pieces of the fuzz targets: the trap on a broken property, and a scratch device root for
// the targets that read their input from a file (the settings, "record" and "savedstream" files).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/plist/plist.h"

namespace velk::fuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A device root of its own in memory-backed storage where there is one (the targets write and
// fsync a file on every run), removed when the process exits normally.
inline const std::string& scratchDeviceRoot() {
  static const std::string root = [] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/velk-fuzz-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr);
    velk::platform::setDeviceRoot(pattern);
    velk::setLogEnabled(false);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(velk::platform::deviceRoot(), ec);
    });
    return pattern;
  }();
  return root;
}

// Empties a folder of the scratch root (a device path) and writes `bytes` as the file `name` in it.
inline void placeFile(const std::string& device_folder, const std::string& name,
                      std::string_view bytes) {
  std::error_code ec;
  const std::filesystem::path folder = velk::platform::hostPath(device_folder);
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  FILE* f = std::fopen((folder / name).c_str(), "wb");
  check(f != nullptr);
  check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
}

// Every byte as a "%XX" escape.
inline std::string escapeEveryByte(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// Property-list values equal, letting NaN equal NaN and dates lose the fraction of a second (the
// writer keeps whole seconds; our files hold no dates).
inline bool same(const velk::platform::plist::Value& a, const velk::platform::plist::Value& b) {
  using Kind = velk::platform::plist::Value::Kind;
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Real:
      return a.real == b.real || (std::isnan(a.real) && std::isnan(b.real));
    case Kind::Date:
      return std::fabs(a.real - b.real) < 1;
    case Kind::Array:
      if (a.array.size() != b.array.size()) return false;
      for (size_t i = 0; i < a.array.size(); ++i)
        if (!same(a.array[i], b.array[i])) return false;
      return true;
    case Kind::Dict:
      if (a.dict.size() != b.dict.size()) return false;
      for (size_t i = 0; i < a.dict.size(); ++i)
        if (a.dict[i].first != b.dict[i].first || !same(a.dict[i].second, b.dict[i].second))
          return false;
      return true;
    default:
      return a == b;
  }
}

}  // namespace velk::fuzz
