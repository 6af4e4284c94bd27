// The persistent settings store (user defaults): typed values under text keys, kept in memory and
// written through to an XML property list on every change.
//
// The file is loaded once. Every change writes the whole file atomically (temporary file beside
// it, fsync, rename, fsync of the folder) with mode 0600, because folder passwords live here; when
// a write fails the old file stays and the change is kept in memory, written again by the next
// change or by synchronize(). A file read whole that is not a dictionary is moved aside and never
// overwritten; a file that cannot be read at all (read error) stays as it is, the store starts
// empty and writes nothing until a later read of the file succeeds. Temporary files of writes
// killed half way are removed at load. Reads coerce leniently between kinds. Safe from any
// thread; nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/defaults/plist_file.h"
#include "platform/plist/plist.h"

namespace velk::platform::defaults {

using Value = plist::Value;

class UserDefaults {
 public:
  // The process store: the settings file of the bundle under the current device root
  // ("/var/mobile/Library/Preferences/<bundle id>.plist"). Loaded on first use, and loaded again
  // when the device root has changed since (each test runs under its own root).
  static std::shared_ptr<UserDefaults> standard();
  static std::string standardDevicePath();

  // A store kept in the file at a device path; an empty path keeps it in memory only.
  explicit UserDefaults(std::string device_path);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& devicePath() const { return device_path_; }

  std::optional<Value> objectForKey(std::string_view key) const;
  bool hasKey(std::string_view key) const { return objectForKey(key).has_value(); }
  std::vector<std::string> keys() const;

  // Lenient reads: a bool from a number (non-zero) or a text ("YES", "true", "1"...); an integer
  // from a bool, a real (truncated) or a text (its leading integer); a text from a number. A key
  // that is absent, or whose value has no reading in the kind, reads as false, 0 or nothing.
  bool boolForKey(std::string_view key) const;
  int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;

  // Each setter changes the value and writes the file; it answers whether the file now holds it.
  bool setObject(std::string key, Value value);
  bool setBool(std::string key, bool value) { return setObject(std::move(key), Value::ofBool(value)); }
  bool setInteger(std::string key, int64_t value) {
    return setObject(std::move(key), Value::ofInteger(value));
  }
  bool setDouble(std::string key, double value) {
    return setObject(std::move(key), Value::ofReal(value));
  }
  bool setString(std::string key, std::string value) {
    return setObject(std::move(key), Value::ofString(std::move(value)));
  }
  bool setStringArray(std::string key, const std::vector<std::string>& value) {
    return setObject(std::move(key), plist::toStringArray(value));
  }
  bool removeObjectForKey(std::string_view key);
  // Several sets (a value) and removals (nothing) in one write.
  bool applyChanges(const std::vector<std::pair<std::string, std::optional<Value>>>& changes);

  // Writes the file again when an earlier write failed; answers whether the file holds every
  // change made so far.
  bool synchronize();

 private:
  void load();
  PlistFileRead readSettingsFile() const;
  // Records a key changed while the file is kept unread (data_mutex_ held).
  void noteChange(std::string_view key);
  // While the file is kept unread: reads it again and, when that works, takes its values with
  // this run's changes on top. Answers whether the file may be written (write_mutex_ held).
  bool readKeptFileAgain();
  bool writeThrough();

  const std::string device_path_;

  // data_mutex_ guards values_, generation_, file_kept_ and touched_keys_; write_mutex_
  // serialises file writes and guards written_generation_. Order: write_mutex_ before
  // data_mutex_.
  mutable std::mutex data_mutex_;
  Value values_ = Value::ofDict();
  uint64_t generation_ = 0;
  // The file could not be read (or a damaged file could not be moved aside): it is not written
  // until a later read succeeds; touched_keys_ are the keys changed meanwhile.
  bool file_kept_ = false;
  std::set<std::string, std::less<>> touched_keys_;

  std::mutex write_mutex_;
  uint64_t written_generation_ = 0;
};

}  // namespace velk::platform::defaults
