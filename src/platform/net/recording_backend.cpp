/*
 * RecordingPublications installs a factory whose backends reach it through a shared cell; publish
 * records the call and answers at once, on the caller's thread, with the outcome set by
 * setOutcome.
 */
#include "platform/net/recording_backend.h"

namespace velk::platform::net {

class RecordingBackend : public PublicationBackend {
 public:
  explicit RecordingBackend(std::shared_ptr<RecordingPublications*> owner) : owner_(owner) {}

  void publish(const ServiceInfo& info, Outcome outcome) override {
    info_ = info;
    // The cell is null once the recorder is gone: nothing is recorded and the outcome is never
    // called.
    RecordingPublications* owner = *owner_;
    if (!owner) return;
    owner->record("publish", info);
    bool published;
    std::string text;
    {
      // Read under the recorder's mutex, since setOutcome may run on another thread.
      std::lock_guard<std::mutex> lock(owner->mutex_);
      published = owner->published_;
      text = owner->error_text_;
    }
    ErrorDict error;
    if (!published) {
      error[kNetServicesErrorCode] = "-1";
      error[kNetServicesErrorText] = text;
    }
    outcome(published, error);
  }

  void stop() override {
    // Records the info of the last publish call, or an empty one if none came.
    if (RecordingPublications* owner = *owner_) owner->record("stop", info_);
  }

 private:
  std::shared_ptr<RecordingPublications*> owner_;
  ServiceInfo info_;
};

namespace {
// Backends may outlive the recorder; they find it through this cell, cleared on destruction.
std::shared_ptr<RecordingPublications*> g_cell;
}  // namespace

RecordingPublications::RecordingPublications() {
  g_cell = std::make_shared<RecordingPublications*>(this);
  auto cell = g_cell;
  setBackendFactory([cell] { return std::make_unique<RecordingBackend>(cell); });
}

RecordingPublications::~RecordingPublications() {
  // The default factory is restored first so no new backend gets the cell; clearing the cell then
  // silences backends that outlive the recorder.
  setBackendFactory(nullptr);
  if (g_cell) *g_cell = nullptr;
  g_cell.reset();
}

void RecordingPublications::setOutcome(bool published, std::string error_text) {
  std::lock_guard<std::mutex> lock(mutex_);
  published_ = published;
  error_text_ = std::move(error_text);
}

std::vector<RecordingPublications::Event> RecordingPublications::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

void RecordingPublications::record(const std::string& what, const ServiceInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back({what, info});
}

}  // namespace velk::platform::net
