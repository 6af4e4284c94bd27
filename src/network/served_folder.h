// The entries directly inside one folder as the HTTP transfer service offers them: their names,
// the file a name downloads and the removal of a named entry. A symbolic link that leads out of
// the folder is not listed, served or removed; one that leads inside is served as what it leads
// to and removed as the link. A name missing as formed reaches the one entry listed under it
// (see platform::fs::entryNamedAs), so that a name shown with "?" in place of control characters
// still reaches its file.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/confined_folder.h"

namespace velk {

class ServedFolder {
 public:
  // The host folder, made absolute and its links resolved once.
  explicit ServedFolder(const std::string& host_folder);

  const std::string& folder() const { return folder_.path(); }
  // The folder held open: removals and uploads act through it (see ConfinedFolder).
  const platform::fs::host::ConfinedFolder& confinedFolder() const { return folder_; }

  // The names in byte order, links that lead out left out; empty with ec set when the folder
  // cannot be listed.
  std::vector<std::string> names(std::error_code& ec) const;
  // The resolved host path of the file a name downloads; "" when the name is not one plain entry
  // name or leads out of the folder.
  std::string pathForName(const std::string& name) const;
  // Removes the named entry (a folder with everything in it; a link as itself). False with ec
  // set when it cannot: permission_denied for a name that is not plain or a link that leads out.
  // What lies below a removed folder is removed through descriptors, links never followed.
  bool remove(const std::string& name, std::error_code& ec) const;

 private:
  platform::fs::host::ConfinedFolder folder_;
};

}  // namespace velk
