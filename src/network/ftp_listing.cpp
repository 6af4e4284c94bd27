/*
 * Builds the ls -l style text for a folder listing. ftpListing reads the names of a folder already
 * held open and stats each one through that descriptor. It follows a symbolic link only when the
 * link's target resolves inside the root, and fills one FTPListingEntry per shown name.
 * ftpListingLine turns each entry into one fixed-width line, using the helpers for the permission
 * letters and the owner and group names, and the lines are then joined under a count line.
 */
#include "network/ftp_listing.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "platform/core/strformat.h"
#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"

namespace velk {

namespace {

// Nine characters, three each for owner, group and others; bit 0400 shifted right by i selects
// each one, so mode 0755 gives "rwxr-xr-x".
std::string permissionText(unsigned mode) {
  static const char kLetters[] = "rwx";
  std::string text(9, '-');
  for (int i = 0; i < 9; ++i)
    if (mode & (0400u >> i)) text[size_t(i)] = kLetters[i % 3];
  return text;
}

// Falls back to the decimal number when the lookup fails or finds no entry, so uid 501 with no
// account entry shows as "501".
std::string ownerName(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[1024];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string groupName(gid_t gid) {
  group entry{}, *found = nullptr;
  char buffer[1024];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

}  // namespace

std::string ftpListingLine(const FTPListingEntry& entry) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&entry.modified, &local);
  // tm_mon % 12 keeps the table index in range; no year is shown, only month, day and time.
  const std::string when = strformat("%s %02d %02d:%02d", kMonths[local.tm_mon % 12], local.tm_mday,
                                     local.tm_hour, local.tm_min);
  return strformat("%s%s %5i %12s %12s %10llu %s %s", entry.is_directory ? "d" : "-",
                   permissionText(entry.mode).c_str(), entry.link_count, entry.owner.c_str(),
                   entry.group.c_str(), static_cast<unsigned long long>(entry.size_bytes),
                   when.c_str(), entry.name.c_str());
}

std::optional<std::string> ftpListing(int folder, const std::string& host_folder,
                                      const platform::fs::host::ConfinedFolder& root) {
  namespace pfs = platform::fs::host;
  std::error_code ec;
  const std::vector<std::string> names = pfs::contentsOfDirectoryAt(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    // Empty names are skipped along with hidden ones.
    if (name.empty() || name.front() == '.') continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW stats a link itself rather than its target; an entry that vanished after
    // the names were read is skipped.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // What the entry describes, held open: the entry itself, or for a link what it leads to
    // inside the root (by itself when that is missing). A link that leads out is left out.
    platform::fs::Fd described;
    if (S_ISLNK(st.st_mode)) {
      const std::string path = host_folder + "/" + name;
      if (!pfs::resolvedInside(path, root.path())) continue;
      described.reset(root.open(path, O_PATH));
      struct stat target {};
      // st describes the target only when it opened and fstat succeeded; otherwise the link's own
      // details stay.
      if (described.isOpen() && ::fstat(described.get(), &target) == 0) st = target;
    } else if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes the open fail if the entry became a link after it was stated; link_count
      // then stays 1.
      described.reset(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    FTPListingEntry entry;
    entry.name = platform::fs::listedEntryName(name);
    entry.is_directory = S_ISDIR(st.st_mode);
    // Keeps only the permission bits, dropping the file type and the setuid, setgid and sticky
    // bits.
    entry.mode = st.st_mode & 0777;
    if (entry.is_directory && described.isOpen()) {
      std::error_code inner;
      // Counts the folder's entries; an empty folder or a failed read gives 1.
      entry.link_count = std::max<int>(1, int(pfs::contentsOfDirectoryAt(described.get(), inner).size()));
    }
    entry.owner = ownerName(st.st_uid);
    entry.group = groupName(st.st_gid);
    entry.size_bytes = uint64_t(st.st_size);
    entry.modified = st.st_mtime;
    lines.push_back(ftpListingLine(entry));
  }
  // The count is the number of entry lines, so three shown entries give "total 3"; this line ends
  // in CR LF and each entry line in LF alone.
  std::string text = strformat("total %d\r\n", int(lines.size()));
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace velk
