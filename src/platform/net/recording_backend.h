// A publication backend for tests: records every publish and stop, and answers with the outcome
// the test chose (published, or failed with an error text).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/net_service.h"

namespace velk::platform::net {

class RecordingPublications {
 public:
  struct Event {
    std::string what;  // "publish" or "stop"
    ServiceInfo info;
  };

  // Installs itself as the backend factory for its lifetime.
  RecordingPublications();
  ~RecordingPublications();

  // The outcome of later publications: success, or failure with this error text.
  void setOutcome(bool published, std::string error_text = "Not supported");

  std::vector<Event> events() const;

 private:
  friend class RecordingBackend;
  void record(const std::string& what, const ServiceInfo& info);

  mutable std::mutex mutex_;  // guards all fields
  std::vector<Event> events_;
  bool published_ = true;
  std::string error_text_;
};

}  // namespace velk::platform::net
