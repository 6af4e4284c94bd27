/*
 * Keeps the settings as one plist dictionary in memory and writes it whole to the file after each
 * change. Readers copy values under data_mutex_. Every mutation bumps generation_ under that mutex
 * and then calls writeThrough, which under write_mutex_ snapshots the dictionary and writes it
 * unless written_generation_ already matches. When load finds the file unreadable, file_kept_
 * holds off writes and touched_keys_ collects the changed keys until readKeptFileAgain rereads the
 * file and lays those keys over its values.
 */
#include "platform/defaults/user_defaults.h"

#include <cmath>
#include <limits>

#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/path_util.h"
#include "platform/core/strformat.h"
#include "platform/defaults/plist_file.h"
#include "platform/defaults/text_numbers.h"
#include "platform/device/bundle.h"
#include "platform/fs/file_manager.h"

namespace velk::platform::defaults {

namespace {

constexpr unsigned kFileMode = 0600;

std::mutex g_standard_mutex;  // guards g_standard and g_standard_host
std::shared_ptr<UserDefaults> g_standard;
std::string g_standard_host;

// 9.2233720368547758e18 is 2^63 as a double; at or beyond it the cast would be undefined
// behaviour, so it saturates. NaN reads as 0, and other values truncate toward zero (-2.9 -> -2).
int64_t truncateToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace

std::string UserDefaults::standardDevicePath() {
  return std::string("/var/mobile/Library/Preferences/") + device::kBundleIdentifier + ".plist";
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  std::string device_path = standardDevicePath();
  // Computed before the lock is taken. A changed host path makes a fresh store, while callers
  // still holding the old pointer keep the old store.
  std::string host = hostPath(device_path);
  std::lock_guard<std::mutex> lock(g_standard_mutex);
  if (!g_standard || g_standard_host != host) {
    g_standard = std::make_shared<UserDefaults>(device_path);
    g_standard_host = host;
  }
  return g_standard;
}

UserDefaults::UserDefaults(std::string device_path) : device_path_(std::move(device_path)) {
  load();
}

void UserDefaults::load() {
  if (device_path_.empty()) return;
  fs::removeStaleTemporaryFiles(device_path_);
  PlistFileRead read = readSettingsFile();
  if (read.value) values_ = std::move(*read.value);
  // When the read is not writable, the file is left alone and nothing is written until a reread
  // succeeds; values_ keeps whatever the read gave, if anything.
  file_kept_ = !read.writable();
}

PlistFileRead UserDefaults::readSettingsFile() const {
  return readPlistFile(
      device_path_, [](const Value& root) { return root.kind == Value::Kind::Dict; },
      "settings file");
}

void UserDefaults::noteChange(std::string_view key) {
  if (file_kept_) touched_keys_.emplace(key);
}

bool UserDefaults::readKeptFileAgain() {
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    // The flag is checked under data_mutex_, but the file is read outside it so readers are not
    // held up; write_mutex_, held by the caller, keeps a second rereader out.
    if (!file_kept_) return true;
  }
  PlistFileRead read = readSettingsFile();
  if (!read.writable()) return false;
  std::lock_guard<std::mutex> lock(data_mutex_);
  if (read.value) {
    // The file's values, with the keys changed during this run as they are now.
    Value merged = std::move(*read.value);
    // Example: the file holds a=1 and b=2, and this run set a=5 and removed b; the merge gives a=5
    // without b, and untouched keys keep the file's values.
    for (const std::string& key : touched_keys_) {
      if (const Value* now = values_.find(key))
        merged.set(key, *now);
      else
        merged.erase(key);
    }
    values_ = std::move(merged);
    ++generation_;
  }
  touched_keys_.clear();
  file_kept_ = false;
  return true;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard<std::mutex> lock(data_mutex_);
  const Value* v = values_.find(key);
  if (!v) return std::nullopt;
  return *v;
}

std::vector<std::string> UserDefaults::keys() const {
  std::lock_guard<std::mutex> lock(data_mutex_);
  std::vector<std::string> out;
  out.reserve(values_.dict.size());
  for (const auto& [k, v] : values_.dict) out.push_back(k);
  return out;
}

bool UserDefaults::boolForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  switch (v->kind) {
    case Value::Kind::Bool: return v->boolean;
    case Value::Kind::Integer: return v->integer != 0;
    case Value::Kind::Real: return v->real != 0;
    case Value::Kind::String: return boolValueOfText(v->text);
    default: return false;
  }
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  switch (v->kind) {
    case Value::Kind::Bool: return v->boolean ? 1 : 0;
    case Value::Kind::Integer: return v->integer;
    case Value::Kind::Real: return truncateToInt64(v->real);
    case Value::Kind::String: return longValueOfText(v->text);
    default: return 0;
  }
}

double UserDefaults::doubleForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  switch (v->kind) {
    case Value::Kind::Bool: return v->boolean ? 1 : 0;
    case Value::Kind::Integer: return static_cast<double>(v->integer);
    case Value::Kind::Real: return v->real;
    case Value::Kind::String: return doubleValueOfText(v->text);
    default: return 0;
  }
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  switch (v->kind) {
    case Value::Kind::String: return v->text;
    // These texts read back through the lenient readers: "1" and "0" read as true and false, and
    // %.17g keeps enough digits for any double to read back unchanged (1.5 -> "1.5").
    case Value::Kind::Bool: return std::string(v->boolean ? "1" : "0");
    case Value::Kind::Integer: return strformat("%lld", static_cast<long long>(v->integer));
    case Value::Kind::Real: return strformat("%.17g", v->real);
    default: return std::nullopt;
  }
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(
    std::string_view key) const {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  return plist::fromStringArray(*v);
}

bool UserDefaults::setObject(std::string key, Value value) {
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    noteChange(key);
    values_.set(std::move(key), std::move(value));
    ++generation_;
  }
  return writeThrough();
}

bool UserDefaults::removeObjectForKey(std::string_view key) {
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    // Only a key that was present counts as a change; removing an absent key leaves generation_
    // alone.
    if (values_.erase(key)) {
      noteChange(key);
      ++generation_;
    }
  }
  return writeThrough();  // also when nothing changed: a failed earlier write is retried
}

bool UserDefaults::applyChanges(
    const std::vector<std::pair<std::string, std::optional<Value>>>& changes) {
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    for (const auto& [key, value] : changes) {
      noteChange(key);
      if (value)
        values_.set(key, *value);
      else
        values_.erase(key);
    }
    // One bump for the whole batch, so it is written once, even for an empty list.
    ++generation_;
  }
  return writeThrough();
}

bool UserDefaults::synchronize() { return writeThrough(); }

bool UserDefaults::writeThrough() {
  std::lock_guard<std::mutex> write_lock(write_mutex_);
  if (!readKeptFileAgain()) return false;
  Value snapshot;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(data_mutex_);
    generation = generation_;
    // Both counters start at 0, so a synchronize() before any change writes nothing and answers
    // true.
    if (generation == written_generation_) return true;  // a later writer already wrote this
    // Copied under data_mutex_ so setters can go on while the file is written; a change made after
    // the copy bumps generation_, and its own writeThrough writes it.
    snapshot = values_;
  }
  if (device_path_.empty()) {
    written_generation_ = generation;
    return true;
  }
  std::error_code ec;
  std::string folder = deletingLastPathComponent(device_path_);
  if (!fs::fileExists(folder)) fs::createDirectory(folder, true, ec);
  // On failure written_generation_ stays behind, so the next change or synchronize() writes again.
  if (!fs::writeFileAtomically(device_path_, plist::toXml(snapshot), kFileMode, ec)) {
    logf("settings file %s not written: %s", device_path_.c_str(), ec.message().c_str());
    return false;
  }
  written_generation_ = generation;
  return true;
}

}  // namespace velk::platform::defaults
