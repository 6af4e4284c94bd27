// The media library: lists a folder as media records, restores their remembered state, sorts
// them, collects the folder's subtitle files, builds the folder tree, makes folders, moves and
// copies entries, saves the records to the media-record file and keeps the favourite streams.
//
// One instance, held by the app's hub. Everything runs on the main thread; no lock is taken.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/j_item_data.h"

struct stat;

namespace velk {

class MediaItem;

// Told after each scan has filled mediaItems and restored the records (main thread).
class MediaFactoryDelegate {
 public:
  virtual ~MediaFactoryDelegate() = default;
  virtual void MediaDataUpdated() = 0;
};

// File types by name.
struct FileTypeInfo {
  int file_type;
  const char* icon;
};
FileTypeInfo fileTypeForName(std::string_view name);
// Hidden files (never listed): names ending in .sqlite, .rsub or .plist, the names "tvdata",
// "radiodata", "savedstream" and "record", and names starting with ".".
bool isHiddenFileName(std::string_view name);
// Subtitle files: names ending in .srt, .ass or .ssa (any case).
bool isSubtitleFileName(std::string_view name);
// "%.0f B", "%.0f K", "%.0f M" or "%.2f G" of a size in bytes.
std::string sizeText(int64_t size_bytes);

class MediaFactory {
 public:
  static constexpr const char* kFolderIcon = "Iconfolder.png";

  MediaFactory();
  ~MediaFactory();
  MediaFactory(const MediaFactory&) = delete;
  MediaFactory& operator=(const MediaFactory&) = delete;

  // Scans a folder (the media home when none is given): the first argument has no effect.
  void initMedias(int unused, const std::optional<std::string>& directory);
  // Scans currentPath again.
  void refreshCurrentDirectory();
  // Whether the folder scanned last now holds other names than that scan found (an upload or
  // another program added, removed or renamed an entry since).
  bool scannedFolderChanged() const;
  // Builds folderItems: with level 1 the media home and, depth first, the folders below `folder`
  // down to level 4, entering a folder only while the list holds 50 entries or fewer.
  void scanAllFolders(const std::string& folder, int level);
  // Makes preDirectory/name (with missing parents) and, when that succeeds, scans preDirectory.
  void createDirectory(const std::string& name);
  // Moves (deleteSource) or copies `path` into `folder` under its own name. Never replaces an
  // existing entry, never moves a folder into itself or below itself; across file systems the
  // source is removed only after a complete copy. The folder passwords of a moved protected
  // folder and of its protected folders move to the new paths (a copy gets them too). Answers
  // whether the entry arrived; nothing is rescanned.
  bool moveFile(const std::string& path, const std::string& folder, bool deleteSource);
  // Gives the entry at `path` a new name in its folder, carrying folder passwords as moveFile
  // does. A name that would leave the folder (empty, ".", "..", holding "/" or NUL) or that is
  // taken is refused; answers whether the entry was renamed.
  bool renameItem(const std::string& path, const std::string& new_name);
  // Drops the folder passwords of the entry at `path` and of everything below it (after it was
  // deleted, so that a folder made later at one of those paths is not protected by them).
  static void forgetFolderPasswords(const std::string& path);
  // Writes the lines of the records of usedMediaItems (kinds file and folder) to the media-record
  // file, each replacing every stored line under its key.
  void saveMediaInfos();
  void readFavedStreamFromFile();
  void saveFavedStreamToFile();

  // The entries of the folder scanned last, in sort order.
  const std::vector<std::shared_ptr<MediaItem>>& mediaItems() const { return media_items_; }
  // The records whose state saveMediaInfos writes: emptied (not replaced) by every scan, so a
  // list screen may hold this very collection.
  const std::shared_ptr<JItemList>& usedMediaItems() const { return used_media_items_; }
  // The lines of the media-record file, read at the first scan or save.
  const std::vector<std::string>& mediaInfos() const { return media_infos_; }
  // Full paths of the subtitle files of the folder scanned last.
  const std::vector<std::string>& stFiles() const { return st_files_; }
  std::vector<std::shared_ptr<MediaFolder>>& folderItems() { return folder_items_; }
  // Favourite streams: title to address, unscrambled. Callers change it and then save it.
  std::map<std::string, std::string>& savedStreams() { return saved_streams_; }
  MediaFactoryDelegate* mfDel() const { return mf_del_; }
  void setMfDel(MediaFactoryDelegate* receiver) { mf_del_ = receiver; }
  const std::string& preDirectory() const { return pre_directory_; }

  // The first stored line of exactly 17 fields whose key is `key`; null when there is none.
  const std::string* storedLineForKey(const std::string& key);

  // The browsing position shared with the browser screens: the folder scanned last and its
  // parent (left unchanged by a scan of "/").
  static std::string currentPath();
  static void setCurrentPath(std::string path);
  static std::string parentPath();
  static void setParentPath(std::string path);

  // The favourite-streams file holds each address with every byte XOR kStreamKey, except that a
  // byte equal to the key is kept (it would become a NUL, which the file cannot hold); the
  // operation is its own inverse.
  static constexpr unsigned char kStreamKey = 0x1B;
  static std::string scrambleAddress(std::string_view address);

 private:
  void loadMediaInfosOnce();
  // Reads a kept media-record file again; answers whether the lines may be written.
  bool mergeKeptRecordFile();
  // Reads a kept favourites file again; answers whether the favourites may be written.
  bool mergeKeptSavedStreamFile();
  bool moveEntry(const std::string& path, const std::string& target, bool deleteSource);
  std::shared_ptr<MediaItem> makeFolderRecord(const std::string& folder, const std::string& name,
                                              const std::string& path,
                                              const struct stat* attributes);
  void countEntries(const std::string& path, int& files, int& folders) const;

  std::vector<std::shared_ptr<MediaItem>> media_items_;
  std::shared_ptr<JItemList> used_media_items_;
  std::map<std::string, std::string> saved_streams_;
  std::vector<std::string> media_infos_;
  bool media_infos_loaded_ = false;
  // The media-record or favourites file could not be read and is kept as it is: nothing is
  // written over it until a later read works (then its content is merged with this run's).
  bool record_file_kept_ = false;
  bool saved_stream_file_kept_ = false;
  std::vector<std::string> st_files_;
  std::vector<std::string> scanned_names_;  // the names the last scan found, sorted
  std::vector<std::shared_ptr<MediaFolder>> folder_items_;
  MediaFactoryDelegate* mf_del_ = nullptr;  // not owned
  std::string pre_directory_;

  // Key -> index in media_infos_ of its first line of 17 fields; rebuilt when the lines change.
  std::unordered_map<std::string, size_t> stored_index_;
  bool stored_index_valid_ = false;
};

}  // namespace velk
