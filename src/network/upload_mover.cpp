/*
 * Moves a finished upload's temporary file into the served folder under its requested name and
 * reports an UploadResult through done. handOver refuses missing or bad names and holds a
 * duplicate of the folder's descriptor; it moves on the calling thread when both lie on one file
 * system, otherwise on its own thread kept in copies_ by id, posting the result to the main loop.
 * Failing paths remove the temporary file when there is one.
 */
#include "network/upload_mover.h"

#include <cerrno>

#include <fcntl.h>

#include <sys/stat.h>

#include "platform/core/log.h"
#include "platform/core/path_util.h"
#include "platform/core/runloop.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"

namespace velk {

namespace fs = platform::fs::host;

namespace {

bool isDiskFull(const std::error_code& ec) {
  // EDQUOT (quota exceeded) is reported as a full disk too, compared through its generic
  // condition.
  return ec == std::errc::no_space_on_device ||
         ec.default_error_condition() == std::error_condition(EDQUOT, std::generic_category());
}

// Moves into the held folder without replacing; on failure the temporary file goes. Safe on any
// thread.
UploadResult place(const std::string& temporary_path, int folder, const std::string& name) {
  std::error_code ec;
  if (fs::moveItemAt(AT_FDCWD, temporary_path, folder, name, ec)) return {UploadOutcome::Stored, {}};
  std::error_code ignored;
  fs::removeItem(temporary_path, ignored);
  // A directory_not_empty error is also reported as the name being taken.
  if (ec == std::errc::file_exists || ec == std::errc::directory_not_empty)
    return {UploadOutcome::NameTaken, "a file of that name exists"};
  if (ec == std::errc::filename_too_long) return {UploadOutcome::BadName, ec.message()};
  if (isDiskFull(ec)) return {UploadOutcome::DiskFull, ec.message()};
  return {UploadOutcome::Failed, ec ? ec.message() : std::string("unknown error")};
}

// True unless both folders are known to lie on different file systems.
bool sameFileSystem(const std::string& a, int b) {
  struct stat sa {}, sb {};
  // A failed stat on either side counts as the same file system, so the move is tried inline and
  // place reports any error.
  return ::stat(a.c_str(), &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_dev == sb.st_dev;
}

void logFailure(const std::string& from, const std::string& to, const UploadResult& result) {
  if (result.outcome != UploadOutcome::Stored)
    logf("can not move %s to %s because: %s", from.c_str(), to.c_str(), result.reason.c_str());
}

}  // namespace

UploadMover::~UploadMover() {
  *alive_ = false;
  // alive is cleared before joining, so calls already posted by finished threads return without
  // touching this mover.
  for (auto& [id, thread] : copies_) thread.join();
}

void UploadMover::handOver(const std::optional<std::string>& name,
                           const std::optional<std::string>& temporary_path,
                           const platform::fs::host::ConfinedFolder& folder, UploadDone done) {
  std::error_code ignored;
  if (!name || !temporary_path) {
    if (temporary_path) fs::removeItem(*temporary_path, ignored);
    // An upload with no name or no temporary file ends as NothingAsked rather than as a failure.
    done({UploadOutcome::NothingAsked, {}});
    return;
  }
  if (const auto fault = platform::fs::newEntryNameFault(*name); fault != platform::fs::NewNameFault::None) {
    logf("Refused the upload name \"%s\"", platform::fs::printableEntryName(*name).c_str());
    fs::removeItem(*temporary_path, ignored);
    done({UploadOutcome::BadName, platform::fs::newEntryNameFaultText(fault)});
    return;
  }
  const std::string target = folder.path() + "/" + *name;
  // The folder stays held for the copy, wherever its path leads meanwhile.
  platform::fs::Fd held(folder.descriptor() < 0 ? -1 : ::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0));
  if (!held.isOpen()) {
    UploadResult result{UploadOutcome::Failed, std::error_code(errno, std::generic_category()).message()};
    fs::removeItem(*temporary_path, ignored);
    logFailure(*temporary_path, target, result);
    done(result);
    return;
  }
  // A move across file systems may have to copy the bytes, so only that case leaves the calling
  // thread.
  if (sameFileSystem(deletingLastPathComponent(*temporary_path), held.get())) {
    UploadResult result = place(*temporary_path, held.get(), *name);
    logFailure(*temporary_path, target, result);
    done(result);
    return;
  }
  // Several copies can run at once; the id lets the posted call find and join its own thread.
  const uint64_t id = next_copy_++;
  platform::MainLoop& loop = platform::MainLoop::main();
  copies_.emplace(id, std::thread([this, id, &loop, alive = alive_, from = *temporary_path, target,
                                   held = std::move(held), name = *name,
                                   done = std::move(done)]() mutable {
    UploadResult result = place(from, held.get(), name);
    logFailure(from, target, result);
    // Only the main loop reads alive and touches copies_; the destructor joins this thread
    // before the mover goes, so `this` outlives the posted call whenever alive holds.
    loop.post([this, id, alive, result = std::move(result), done = std::move(done)] {
      if (!*alive) return;
      auto it = copies_.find(id);
      if (it != copies_.end()) {
        // The thread posted this call as its last act, so the join waits at most for it to return.
        it->second.join();
        copies_.erase(it);
      }
      done(result);
    });
  }));
}

}  // namespace velk
