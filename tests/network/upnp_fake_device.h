// UPnP devices for the screen tests, served over HTTP on 127.0.0.1: a media server whose
// ContentDirectory answers Browse from a table of DIDL-Lite documents by object id (whole, with
// their object count as NumberReturned and TotalMatches) or of object lists it pages through as
// asked, at once, late or held back, or as told to misbehave (an unknown id gets a SOAP fault, UPnP error 701 "No such
// object", with status 500), and a media renderer whose AVTransport accepts SUBSCRIBE and can
// send events to the subscriber.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_servers.h"

namespace velk::test {

class FakeUpnpDevice {
 public:
  // type: the device type URN; udn: "uuid:...".
  FakeUpnpDevice(std::string type, std::string name, std::string udn);
  ~FakeUpnpDevice();
  FakeUpnpDevice(const FakeUpnpDevice&) = delete;
  FakeUpnpDevice& operator=(const FakeUpnpDevice&) = delete;

  std::string location() const { return listener_.url("desc.xml"); }
  const std::string& udn() const { return udn_; }
  // An "ssdp:alive" NOTIFY announcing this device.
  std::string aliveNotify() const;

  // Media server: the DIDL-Lite document a Browse of object_id answers with.
  void setChildren(const std::string& object_id, const std::string& didl);
  // Media server: the objects (container and item elements) of object_id, answered page by page
  // from each Browse's StartingIndex, RequestedCount objects (0: all) as paging allows.
  void setChildList(const std::string& object_id, std::vector<std::string> objects);
  struct Paging {
    size_t page_cap = 0;                // objects in one answer at most (0: no cap)
    size_t extra = 0;                   // objects beyond RequestedCount in each answer
    int64_t total = -1;                 // the TotalMatches told (-1: the true count; -2: none)
    bool ignore_range = false;          // every answer starts at the first object
    size_t empty_from = SIZE_MAX;       // answers starting here or later are empty
    size_t fault_from = SIZE_MAX;       // answers starting here or later are the 701 fault
    size_t repeat_from = SIZE_MAX;      // answers asked from here or later start here again
    int64_t delay_ms = 0;               // each paged answer is sent this long after its request
  };
  void setPaging(const Paging& paging);
  // Paged answers asked from `first` or later wait until holdFrom(SIZE_MAX) (or this device goes).
  void holdFrom(size_t first) { hold_from_ = first; }
  int browseCount() const { return browses_; }
  // Stalled Browses whose caller closed the connection.
  int stallsEnded() const { return stalls_ended_; }
  enum class BrowseAnswer {
    Whole,    // the answer at once
    Stall,    // read and never answered (the connection stays open until the caller leaves)
    Trickle,  // the answer at one byte a second
  };
  void setBrowseAnswer(BrowseAnswer answer) { browse_answer_ = answer; }

  // Media renderer: the subscription id given to subscribers, and an event sent to the last
  // subscriber's callback with that id. The NOTIFY's HTTP status, or -1 when it was not sent.
  std::string subscriptionId() const { return "uuid:" + name_ + "-sub"; }
  int sendTransportState(const std::string& state);
  int subscribeCount() const { return subscribes_; }

 private:
  void serve();
  std::string answer(const std::string& head, const std::string& body);

  const std::string type_;
  const std::string name_;
  const std::string udn_;
  LoopbackListener listener_;
  std::mutex mutex_;  // guards children_, child_lists_, paging_, callback_
  std::map<std::string, std::string> children_;
  std::map<std::string, std::vector<std::string>> child_lists_;
  Paging paging_;
  std::string callback_;
  std::atomic<int> browses_{0};
  std::atomic<int> stalls_ended_{0};
  std::atomic<BrowseAnswer> browse_answer_{BrowseAnswer::Whole};
  std::atomic<size_t> hold_from_{SIZE_MAX};
  std::atomic<bool> quitting_{false};  // ends a trickle, a hold or a delay
  std::atomic<int> subscribes_{0};
  std::thread thread_;
};

// A DIDL-Lite document of the given container and item elements.
std::string didl(const std::string& objects);
std::string didlContainer(const std::string& id, const std::string& title);
// An item with two resources; the last one's URL is url.
std::string didlItem(const std::string& id, const std::string& title, const std::string& url);

}  // namespace velk::test
