/*
 * Scans a device folder into media items and keeps the media-record lines and favourite streams in
 * memory between saves. initMedias loads the record lines once, lists the folder with stat data,
 * builds folder and file items, sorts them, and lets each file item read its stored settings
 * through storedLineForKey. The current and parent paths are process-wide and lock-guarded, so
 * every instance sees the same position. Moving, renaming and deleting carry or drop the folder
 * passwords kept in user defaults under full-path keys. When the record or favourites file cannot
 * be read at load, it is kept and merged back at save time rather than overwritten.
 */
#include "library/media_factory.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "app/data_helper.h"
#include "library/media_item.h"
#include "library/media_sort.h"
#include "library/record_line.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/path_util.h"
#include "platform/core/strformat.h"
#include "platform/defaults/plist_file.h"
#include "platform/defaults/user_defaults.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"
#include "platform/plist/plist.h"

namespace velk {

namespace fs = platform::fs;
namespace plist = platform::plist;

namespace {

constexpr const char* kAppsFolder = "/var/mobile/Applications";
constexpr const char* kSideFolder = "/VelkPlayer";
constexpr unsigned kSavedStreamMode = 0644;

std::mutex g_position_mutex;  // guards g_current_path and g_parent_path
std::string g_current_path;
std::string g_parent_path;

// Only the name's tail is lowered, so suffix must be given in lowercase: "Clip.MP4" matches
// ".mp4", but nothing matches ".MP4".
bool endsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  std::string_view tail = name.substr(name.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The names of a host folder with whether each is a folder (links followed); empty when the
// folder cannot be listed.
struct Entry {
  std::string name;
  bool is_directory = false;
  bool has_stat = false;
  struct stat st {};
};

std::vector<Entry> listFolder(const std::string& host_dir, bool want_stat) {
  std::vector<Entry> entries;
  std::error_code ec;
  std::vector<std::string> names = fs::host::contentsOfDirectory(host_dir, ec);
  if (ec || names.empty()) return entries;
  // If the folder cannot be opened, the names are still returned, but none has stat data and none
  // counts as a folder.
  int dirfd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  entries.reserve(names.size());
  for (auto& name : names) {
    Entry e;
    e.name = std::move(name);
    if (dirfd >= 0) {
      if (::fstatat(dirfd, e.name.c_str(), &e.st, 0) == 0) {
        e.has_stat = true;
        e.is_directory = S_ISDIR(e.st.st_mode);
      } else if (want_stat && ::fstatat(dirfd, e.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) == 0) {
        e.has_stat = true;  // a dangling link: its own attributes
      }
    }
    entries.push_back(std::move(e));
  }
  if (dirfd >= 0) ::close(dirfd);
  return entries;
}

MediaItem::Date dateOf(const struct stat& st) {
  // Seconds and nanoseconds of the modification time are added, then converted to the Date's own
  // duration.
  return MediaItem::Date(std::chrono::duration_cast<MediaItem::Date::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

FileTypeInfo fileTypeForName(std::string_view name) {
  // A subtitle name gets code 9 and any other unmatched name gets 10; ".rmvb" and ".rm" share one
  // entry.
  if (endsWithNoCase(name, ".mov")) return {8, "Iconmov.png"};
  if (endsWithNoCase(name, ".mp4")) return {5, "Iconmp4.png"};
  if (endsWithNoCase(name, ".rmvb") || endsWithNoCase(name, ".rm")) return {4, "Iconrmvb.png"};
  if (endsWithNoCase(name, ".avi")) return {3, "Iconavi.png"};
  if (endsWithNoCase(name, ".wmv")) return {6, "Iconwmv.png"};
  if (endsWithNoCase(name, ".mp3")) return {7, "Iconmp3.png"};
  if (isSubtitleFileName(name)) return {9, "Iconfile.png"};
  return {10, "Iconfile.png"};
}

bool isSubtitleFileName(std::string_view name) {
  return endsWithNoCase(name, ".srt") || endsWithNoCase(name, ".ass") ||
         endsWithNoCase(name, ".ssa");
}

bool isHiddenFileName(std::string_view name) {
  // Besides the listed suffixes and exact names, any name starting with '.' is hidden.
  return endsWithNoCase(name, ".sqlite") || endsWithNoCase(name, ".rsub") ||
         endsWithNoCase(name, ".plist") || name == "tvdata" || name == "radiodata" ||
         name == "savedstream" || name == "record" || (!name.empty() && name[0] == '.');
}

std::string sizeText(int64_t s) {
  double size = static_cast<double>(s);
  // Each unit has its own threshold: 1500000 bytes is below 1048576*1024, giving 1500000/1048576 ≈
  // 1.43, printed as "1 M". 3221225472 gives "3.00 G".
  if (s < 1024) return strformat("%.0f B", size);
  if (s < 1048576) return strformat("%.0f K", size / 1024);
  if (s < 1073741824) return strformat("%.0f M", size / 1048576);
  return strformat("%.2f G", size / 1073741824);
}

MediaFactory::MediaFactory() : used_media_items_(std::make_shared<JItemList>()) {}
MediaFactory::~MediaFactory() = default;

std::string MediaFactory::currentPath() {
  std::lock_guard<std::mutex> lock(g_position_mutex);
  return g_current_path;
}
void MediaFactory::setCurrentPath(std::string path) {
  std::lock_guard<std::mutex> lock(g_position_mutex);
  g_current_path = std::move(path);
}
std::string MediaFactory::parentPath() {
  std::lock_guard<std::mutex> lock(g_position_mutex);
  return g_parent_path;
}
void MediaFactory::setParentPath(std::string path) {
  std::lock_guard<std::mutex> lock(g_position_mutex);
  g_parent_path = std::move(path);
}

void MediaFactory::loadMediaInfosOnce() {
  if (media_infos_loaded_) return;
  // Once per process: temporary files of saves that a kill cut short.
  fs::removeStaleTemporaryFiles(DataHelper::recordFilePath());
  fs::removeStaleTemporaryFiles(DataHelper::savedStreamFilePath());
  // A failed read leaves the file marked as kept, so the first save merges with it rather than
  // replacing it.
  record_file_kept_ = !DataHelper::fetchMediaInfo(media_infos_);
  media_infos_loaded_ = true;
  // Any index over the old lines is dropped; storedLineForKey rebuilds it from the loaded lines on
  // the next lookup.
  stored_index_valid_ = false;
}

bool MediaFactory::mergeKeptRecordFile() {
  // Returns false while the file is still unreadable, which makes saveMediaInfos skip writing.
  if (!record_file_kept_) return true;
  std::vector<std::string> merged;
  if (!DataHelper::fetchMediaInfo(merged)) return false;
  // Every line in memory was saved during this run: it replaces the file's lines of its key.
  for (const std::string& line : media_infos_) {
    if (auto key = record_line::keyOfLine(line)) {
      merged.erase(std::remove_if(merged.begin(), merged.end(),
                                  [&](const std::string& old) {
                                    return record_line::keyOfLine(old) == key;
                                  }),
                   merged.end());
    }
    merged.push_back(line);
  }
  media_infos_ = std::move(merged);
  stored_index_valid_ = false;
  record_file_kept_ = false;
  return true;
}

const std::string* MediaFactory::storedLineForKey(const std::string& key) {
  if (!stored_index_valid_) {
    stored_index_.clear();
    for (size_t i = 0; i < media_infos_.size(); ++i) {
      const std::string& line = media_infos_[i];
      // Lines without exactly kFieldCount fields are never found by key; with duplicate keys,
      // emplace keeps the first line's index.
      if (std::count(line.begin(), line.end(), ',') != record_line::kFieldCount - 1) continue;
      if (auto line_key = record_line::keyOfLine(line)) stored_index_.emplace(*line_key, i);
    }
    stored_index_valid_ = true;
  }
  auto it = stored_index_.find(key);
  // The pointer refers into media_infos_ and is only good until that vector changes.
  return it == stored_index_.end() ? nullptr : &media_infos_[it->second];
}

void MediaFactory::countEntries(const std::string& path, int& files, int& folders) const {
  // Entries whose stat failed count as files.
  files = folders = 0;
  for (const auto& e : listFolder(platform::hostPath(path), false)) {
    if (e.is_directory)
      ++folders;
    else
      ++files;
  }
}

std::shared_ptr<MediaItem> MediaFactory::makeFolderRecord(const std::string& folder,
                                                          const std::string& name,
                                                          const std::string& path,
                                                          const struct stat* attributes) {
  auto item = std::make_shared<MediaItem>();
  item->setSpItem(MediaItem::kFolder);
  item->setItemName(name);
  item->setMediaPath(path);
  // Read after setMediaPath, so the flag reflects the password state of this folder's path.
  item->setIsPrivate(item->hasSetPrivate() ? 1 : 0);
  item->setFileSize(0);
  item->setItemImage(kFolderIcon);
  if (attributes) item->setModifiedDate(dateOf(*attributes));
  int files = 0, folders = 0;
  countEntries(path, files, folders);
  item->setNumberOfFiles(files);
  item->setNumberOfFolders(folders);
  if (folder == kAppsFolder) {
    // An app's folder is shown by the name of the app bundle inside it (the last one listed).
    std::error_code ec;
    for (const auto& entry : fs::contentsOfDirectory(path, ec))
      if (endsWithNoCase(entry, ".app")) item->setItemName(entry.substr(0, entry.size() - 4));
  }
  return item;
}

void MediaFactory::initMedias(int /*unused*/, const std::optional<std::string>& directory) {
  readFavedStreamFromFile();
  loadMediaInfosOnce();
  if (!fs::fileExists(kSideFolder)) {
    std::error_code ec;
    fs::createDirectory(kSideFolder, true, ec);
  }
  const std::string folder = directory ? *directory : DataHelper::getPlusHomeDirectory();

  media_items_.clear();
  used_media_items_->clear();
  // At the root the parent path is left as it was.
  if (folder != "/") setParentPath(deletingLastPathComponent(folder));
  st_files_.clear();
  pre_directory_ = folder;
  setCurrentPath(folder);

  std::vector<Entry> entries = listFolder(platform::hostPath(folder), true);
  logf("%s", folder.c_str());
  scanned_names_.clear();
  for (const auto& e : entries) scanned_names_.push_back(e.name);
  // Sorted names are kept so scannedFolderChanged can compare listings regardless of their order.
  std::sort(scanned_names_.begin(), scanned_names_.end());
  media_items_.reserve(entries.size());
  for (const auto& e : entries) {
    std::string path = appendingPathComponent(folder, e.name);
    // "/tmp" always becomes a folder row, even when its stat failed.
    if (path == "/tmp" || e.is_directory) {
      media_items_.push_back(makeFolderRecord(folder, e.name, path, e.has_stat ? &e.st : nullptr));
      continue;
    }
    // Subtitle paths are collected before the hidden check; subtitle names are not hidden, so they
    // also get rows.
    if (isSubtitleFileName(e.name)) st_files_.push_back(path);
    if (isHiddenFileName(e.name)) continue;
    auto item = std::make_shared<MediaItem>();
    item->setSpItem(MediaItem::kFile);
    item->setItemName(e.name);
    // The index is the position at scan time, set before sorting, so it need not match the row
    // order afterwards.
    item->setItemIndex(static_cast<int>(media_items_.size()));
    item->setMediaPath(path);
    item->setEncoding("Auto");
    item->setVideoIndex(-1);
    item->setSubtitleIndex(-1);
    item->setAudioIndex(-1);
    item->setIshw(-1);
    int64_t size = e.has_stat ? static_cast<int64_t>(e.st.st_size) : 0;
    if (e.has_stat) item->setModifiedDate(dateOf(e.st));
    // The stored size is clamped to INT_MAX, while the size text uses the full 64-bit size.
    item->setFileSize(static_cast<int>(std::min<int64_t>(size, INT_MAX)));
    item->setMediaSize(sizeText(size));
    FileTypeInfo type = fileTypeForName(e.name);
    item->setFileType(type.file_type);
    item->setItemImage(type.icon);
    media_items_.push_back(std::move(item));
  }

  sortMediaItems(media_items_, DataHelper::getSortType());
  for (const auto& item : media_items_)
    if (item->spItem() == MediaItem::kFile) item->getInfoFromStorage(*this);
  if (mf_del_) mf_del_->MediaDataUpdated();
}

void MediaFactory::refreshCurrentDirectory() { initMedias(0, currentPath()); }

bool MediaFactory::scannedFolderChanged() const {
  // No folder has been scanned yet, so there is nothing to compare with.
  if (pre_directory_.empty()) return false;
  std::error_code ec;
  std::vector<std::string> names = fs::host::contentsOfDirectory(platform::hostPath(pre_directory_), ec);
  std::sort(names.begin(), names.end());
  // An unlistable folder yields no names, which counts as changed when the scan had found any.
  return names != scanned_names_;
}

void MediaFactory::scanAllFolders(const std::string& folder, int level) {
  // Only the top call (level 1) resets the list and adds the home folder at level 0.
  if (level == 1) {
    folder_items_.clear();
    std::string home = DataHelper::getHomeDirectory();
    auto root = std::make_shared<MediaFolder>();
    root->setItemName(lastPathComponent(home));
    root->setMediaPath(home);
    root->setItemImage(kFolderIcon);
    root->setIndexLevel(0);
    folder_items_.push_back(std::move(root));
  }
  // Both limits are checked on entry, so a folder's loop keeps adding its direct subfolders once
  // the count passes 50; only the descent into them stops.
  if (level > 4 || folder_items_.size() > 50) return;
  for (const auto& e : listFolder(platform::hostPath(folder), false)) {
    if (!e.is_directory) continue;
    auto entry = std::make_shared<MediaFolder>();
    std::string path = appendingPathComponent(folder, e.name);
    entry->setItemName(e.name);
    entry->setMediaPath(path);
    entry->setItemImage(kFolderIcon);
    entry->setIndexLevel(level);
    folder_items_.push_back(std::move(entry));
    scanAllFolders(path, level + 1);
  }
}

void MediaFactory::createDirectory(const std::string& name) {
  std::error_code ec;
  // The listing is rescanned only when the folder was created.
  if (fs::createDirectory(appendingPathComponent(pre_directory_, name), true, ec))
    initMedias(0, pre_directory_);
}

bool MediaFactory::moveFile(const std::string& path, const std::string& folder,
                            bool deleteSource) {
  return moveEntry(path, appendingPathComponent(folder, lastPathComponent(path)), deleteSource);
}

bool MediaFactory::renameItem(const std::string& path, const std::string& new_name) {
  // An unacceptable name is refused before anything on disk or in the defaults is touched.
  if (platform::fs::newEntryNameFault(new_name) != platform::fs::NewNameFault::None) return false;
  return moveEntry(path, appendingPathComponent(deletingLastPathComponent(path), new_name), true);
}

namespace {
// The password keys of the entry at `path` and of everything below it (keys are full paths).
std::vector<std::string> passwordKeysAt(const platform::defaults::UserDefaults& store, const std::string& path) {
  std::vector<std::string> keys;
  // The trailing slash keeps "/a/bc" from matching a search for "/a/b".
  const std::string below = path + "/";
  for (const auto& key : store.keys())
    if (key == path || key.compare(0, below.size(), below) == 0) keys.push_back(key);
  return keys;
}
}  // namespace

void MediaFactory::forgetFolderPasswords(const std::string& path) {
  auto store = platform::defaults::UserDefaults::standard();
  std::vector<std::pair<std::string, std::optional<platform::defaults::Value>>> changes;
  // Each matching key is paired with nullopt, so applyChanges removes it.
  for (const auto& key : passwordKeysAt(*store, path)) changes.emplace_back(key, std::nullopt);
  if (changes.empty()) return;
  store->applyChanges(changes);
  store->synchronize();
}

bool MediaFactory::moveEntry(const std::string& path, const std::string& target, bool deleteSource) {
  auto store = platform::defaults::UserDefaults::standard();
  std::vector<std::pair<std::string, std::string>> carried;  // old key, new key
  // For path "/a/b" and target "/x/b", the key "/a/b/c" becomes "/x/b/c".
  for (const auto& key : passwordKeysAt(*store, path)) carried.emplace_back(key, target + key.substr(path.size()));

  std::error_code ec;
  bool done = deleteSource ? fs::moveItem(path, target, ec) : fs::copyItem(path, target, ec);
  // Passwords are carried only after the disk operation succeeds, so a failed move or copy leaves
  // the defaults untouched.
  if (!done) {
    logf("%s %s to %s failed: %s", deleteSource ? "move" : "copy", path.c_str(), target.c_str(),
         ec.message().c_str());
    return false;
  }
  if (!carried.empty()) {
    std::vector<std::pair<std::string, std::optional<platform::defaults::Value>>> changes;
    for (const auto& [old_key, new_key] : carried) {
      changes.emplace_back(new_key, store->objectForKey(old_key));
      // A copy keeps the source's keys as well; only a move removes them.
      if (deleteSource) changes.emplace_back(old_key, std::nullopt);
    }
    store->applyChanges(changes);
    store->synchronize();
  }
  return true;
}

void MediaFactory::saveMediaInfos() {
  loadMediaInfosOnce();  // a save before the first scan must not write an empty list over the file
  // Each saved record removes every stored line under its key and appends its own line; when
  // several records share a key, the last one's line stands, at the place of that last record.
  std::vector<std::shared_ptr<MediaItem>> records;
  std::unordered_map<std::string, size_t> last_of_key;
  for (const auto& entry : *used_media_items_) {
    auto record = std::dynamic_pointer_cast<MediaItem>(entry);
    if (!record || (record->spItem() != MediaItem::kFile && record->spItem() != MediaItem::kFolder))
      continue;
    // For records A(key k), B(key j), C(key k), this gives k→2 and j→1. The old k and j lines are
    // dropped, then B's line and C's line are appended, in that order.
    last_of_key[record->storageKey()] = records.size();
    records.push_back(std::move(record));
  }
  if (!last_of_key.empty()) {
    std::vector<std::string> kept;
    kept.reserve(media_infos_.size() + records.size());
    for (auto& line : media_infos_) {
      // A line too short to hold a key is kept as it is.
      auto key = record_line::keyOfLine(line);
      if (key && last_of_key.count(*key)) continue;
      kept.push_back(std::move(line));
    }
    for (size_t i = 0; i < records.size(); ++i)
      if (last_of_key[records[i]->storageKey()] == i) kept.push_back(records[i]->getInfoString());
    media_infos_ = std::move(kept);
    stored_index_valid_ = false;
  }
  // With the record file still unreadable, the merged lines stay only in memory and the file is
  // left as it is.
  if (!mergeKeptRecordFile()) {
    logf("media-record file kept unread; the records stay in memory");
    return;
  }
  DataHelper::saveMediaInfo(media_infos_);
}

std::string MediaFactory::scrambleAddress(std::string_view address) {
  std::string out(address);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes equal to kStreamKey are left unchanged, so the result never turns such a byte into
    // zero. Reading and saving both pass addresses through this function.
    if (byte != kStreamKey) c = static_cast<char>(byte ^ kStreamKey);
  }
  return out;
}

namespace {

platform::defaults::PlistFileRead readSavedStreamFile() {
  return platform::defaults::readPlistFile(
      DataHelper::savedStreamFilePath(),
      [](const plist::Value& root) { return root.kind == plist::Value::Kind::Dict; },
      "favourite-streams file");
}

}  // namespace

void MediaFactory::readFavedStreamFromFile() {
  saved_streams_.clear();
  auto read = readSavedStreamFile();
  // An unwritable read marks the file as kept, so the next save merges with it first.
  saved_stream_file_kept_ = !read.writable();
  if (!read.value) return;
  for (const auto& [title, value] : read.value->dict)
    if (value.kind == plist::Value::Kind::String) saved_streams_[title] = scrambleAddress(value.text);
}

bool MediaFactory::mergeKeptSavedStreamFile() {
  if (!saved_stream_file_kept_) return true;
  auto read = readSavedStreamFile();
  // Still unreadable: the save is skipped so the file is not overwritten.
  if (!read.writable()) return false;
  // The file's favourites were never shown this run, so none of them was removed: keep each one
  // that this run did not set itself.
  if (read.value)
    for (const auto& [title, value] : read.value->dict)
      if (value.kind == plist::Value::Kind::String)
        saved_streams_.try_emplace(title, scrambleAddress(value.text));
  saved_stream_file_kept_ = false;
  return true;
}

void MediaFactory::saveFavedStreamToFile() {
  if (!mergeKeptSavedStreamFile()) {
    logf("favourite-streams file kept unread; the favourites stay in memory");
    return;
  }
  plist::Value root = plist::Value::ofDict();
  for (const auto& [title, address] : saved_streams_)
    root.set(title, plist::Value::ofString(scrambleAddress(address)));
  std::error_code ec;
  // The write is atomic with mode 0644; on failure the favourites remain only in memory, and the
  // error is logged.
  if (!fs::writeFileAtomically(DataHelper::savedStreamFilePath(), plist::toXml(root),
                               kSavedStreamMode, ec))
    logf("favourite-streams file not written: %s", ec.message().c_str());
}

}  // namespace velk
