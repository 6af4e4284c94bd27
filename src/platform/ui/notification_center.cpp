/*
 * Keeps a mutex-guarded list of observer entries, each with a unique id. The id is handed back
 * inside an Observation, whose destruction or reset removes the entry. post collects the matching
 * handlers under the lock, then calls them with the lock released, so a handler may add, remove or
 * post without deadlocking.
 */
#include "platform/ui/notification_center.h"

#include <algorithm>

namespace velk::platform::ui {

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& o) noexcept {
  // Self-move does nothing. Otherwise this handle drops its own observation first and the source
  // gives up its id, so only one handle ever removes it.
  if (this != &o) {
    reset();
    center_ = o.center_;
    id_ = o.id_;
    o.center_ = nullptr;
  }
  return *this;
}

void NotificationCenter::Observation::reset() {
  if (center_) center_->remove(id_);
  center_ = nullptr;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::Observation NotificationCenter::addObserver(const std::string& name,
                                                                const void* sender, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ids start at 1 and only grow, so a removed id is not handed out again.
  uint64_t id = next_id_++;
  // The handler is held by shared_ptr, so the snapshot in post keeps it alive even if its entry is
  // erased meanwhile.
  entries_.push_back(Entry{id, name, sender, std::make_shared<Handler>(std::move(handler))});
  return Observation(this, id);
}

void NotificationCenter::remove(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; }),
                 entries_.end());
}

void NotificationCenter::post(const std::string& name, const void* sender, std::any object) {
  Notification n{name, sender, std::move(object)};
  std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_)
      if ((e.name.empty() || e.name == name) && (!e.sender || e.sender == sender))
        matching.emplace_back(e.id, e.handler);
  }
  for (auto& [observer_id, handler] : matching) {
    // An observer removed by an earlier handler of this post is not called.
    bool still = false;
    {
      const auto id = observer_id;  // clang 14 cannot capture a structured binding
      std::lock_guard<std::mutex> lock(mutex_);
      still = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    }
    if (still && *handler) (*handler)(n);
  }
}

}  // namespace velk::platform::ui
