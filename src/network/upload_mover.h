// Moves finished uploads into a folder under their sent names, never replacing an entry. Within
// one file system the move is a rename, done at once. Across file systems it is a copy, which
// lasts as long as the file does: it runs on a thread of its own and its outcome comes back
// through the main loop, so a large upload never stalls the loop.
//
// Main loop only (the copy threads touch only their own paths).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "network/http_file_service.h"
#include "platform/fs/confined_folder.h"

namespace velk {

class UploadMover {
 public:
  UploadMover() = default;
  // Waits for the copies under way; their outcomes are not reported.
  ~UploadMover();
  UploadMover(const UploadMover&) = delete;
  UploadMover& operator=(const UploadMover&) = delete;

  // Moves the temporary file (a host path) to name in the held folder (renamed or copied through
  // its descriptor, so a swap of the folder's path meanwhile cannot redirect it). Without a name or a file nothing is
  // stored (a lone temporary file is removed); a name that cannot be given to a new entry (not
  // one plain entry, or holding control characters) is refused.
  // A temporary file that was not stored is removed. done is called once, on the main loop.
  void handOver(const std::optional<std::string>& name,
                const std::optional<std::string>& temporary_path,
                const platform::fs::host::ConfinedFolder& folder,
                UploadDone done);

  size_t copiesUnderWay() const { return copies_.size(); }

 private:
  std::map<uint64_t, std::thread> copies_;  // by id, main loop only
  uint64_t next_copy_ = 0;
  // False once the mover is gone; read and written on the main loop only.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk
