// Notifications of the transfer server, posted synchronously on the main loop to every observer.
//
// A small centre of its own: whoever shows the upload (the Wi-Fi transfer screen) registers an
// observer here, or forwards these to the UI layer's notification centre.
#pragma once

#include <string>
#include <vector>

namespace velk {

// Object: the sent file name; posted when the head of an uploaded file part has been read.
inline constexpr const char* kUploadingStartedNotification = "UploadingStarted";
// Object: the fraction done as "%f" text; posted once before the first body chunk of a request
// with a body (0) and after every body chunk.
inline constexpr const char* kUploadingProgressNotification = "UploadingProgress";
// Object: how the upload last announced by "UploadingStarted" on a connection ended, one of the
// texts below. Posted once for each announced upload: when its hand-over ended, when it was
// refused, or when it stopped before it was handed over (the client left, its body stalled, the
// service was switched off).
inline constexpr const char* kUploadingEndedNotification = "UploadingEnded";
inline constexpr const char* kUploadEndStored = "stored";
inline constexpr const char* kUploadEndNameTaken = "name taken";
inline constexpr const char* kUploadEndBadName = "bad name";
inline constexpr const char* kUploadEndDiskFull = "disk full";
// Not stored for another reason: cut short, not writable, no "newfile" field, not under /files.
inline constexpr const char* kUploadEndNotStored = "not stored";
inline constexpr const char* kUploadEndStopped = "stopped";

class HTTPNotificationObserver {
 public:
  virtual ~HTTPNotificationObserver() = default;
  virtual void httpNotification(const std::string& name, const std::string& object) = 0;
};

// The process-wide centre. Main loop only.
class HTTPNotificationCenter {
 public:
  static HTTPNotificationCenter& defaultCenter();

  // Not owned; an observer removes itself before it dies.
  void addObserver(HTTPNotificationObserver* observer);
  void removeObserver(HTTPNotificationObserver* observer);
  bool hasObservers() const { return !observers_.empty(); }
  // Calls every observer registered when the post began and still registered when its turn comes.
  void post(const std::string& name, const std::string& object);

 private:
  std::vector<HTTPNotificationObserver*> observers_;
};

}  // namespace velk
