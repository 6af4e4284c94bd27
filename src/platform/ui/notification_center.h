// A synchronous notification centre: post runs every matching observer at once, on the posting
// thread (the main thread in this app). An observation lasts as long as its handle.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velk::platform::ui {

struct Notification {
  std::string name;
  const void* sender = nullptr;  // the object that posted it, if any
  std::any object;               // what it carries (a text, a pointer)
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  // Removes its observation when destroyed or reset.
  class Observation {
   public:
    Observation() = default;
    Observation(NotificationCenter* center, uint64_t id) : center_(center), id_(id) {}
    Observation(Observation&& o) noexcept : center_(o.center_), id_(o.id_) { o.center_ = nullptr; }
    Observation& operator=(Observation&& o) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { reset(); }
    void reset();
    bool active() const { return center_ != nullptr; }

   private:
    NotificationCenter* center_ = nullptr;
    uint64_t id_ = 0;
  };

  static NotificationCenter& defaultCenter();

  // Observes notifications of that name (every name when empty) from that sender (any sender
  // when null).
  [[nodiscard]] Observation addObserver(const std::string& name, const void* sender, Handler handler);
  void post(const std::string& name, const void* sender = nullptr, std::any object = {});

 private:
  struct Entry {
    uint64_t id;
    std::string name;
    const void* sender;
    std::shared_ptr<Handler> handler;
  };
  void remove(uint64_t id);

  std::mutex mutex_;  // guards entries_ and next_id_
  std::vector<Entry> entries_;
  uint64_t next_id_ = 1;
};

}  // namespace velk::platform::ui
