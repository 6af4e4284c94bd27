// The UPnP control point: SSDP discovery (a listener on port 1900 and a separate search socket),
// the SSDP entry table with expiry, device descriptions fetched by a few threads of their own, the
// live list of root devices with observers, and ContentDirectory Browse over SOAP.
//
// Threads: the SSDP thread reads both sockets and applies messages to the table; the description
// threads fetch descriptions and change the device list. Several descriptions load at once, at
// most kFetchesPerSender of them for one sending address, which may have at most
// kMaxLocationsPerSender waiting or loading: a slow or flooding host holds back only its own
// devices. Browse threads page through containers for browseChildrenLater, one container each,
// made as Browses come and at most kBrowseThreads of them: a slow server's container holds up
// no other Browse while fewer are under way. stop() cancels the fetches and Browses under way. Observers hear of each change first on a
// description thread (deviceListWillUpdate, under the list lock, for logging only) and then on the
// main loop with a snapshot of the list (deviceListUpdated), posted without waiting.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/gena.h"
#include "platform/net/http_client.h"
#include "platform/net/peer_log_limiter.h"
#include "platform/net/ssdp_table.h"
#include "platform/net/upnp_xml.h"

namespace velk::platform {
class MainLoop;
}

namespace velk::platform::net {

inline constexpr const char* kMediaServerType = "urn:schemas-upnp-org:device:MediaServer:1";
inline constexpr const char* kMediaRendererType = "urn:schemas-upnp-org:device:MediaRenderer:1";

// A root device whose description loaded. Immutable once listed.
struct UpnpDevice {
  DeviceDescription description;
  std::string location;  // the description's address
  std::string base;      // URLBase, else location: what relative service addresses resolve against

  const std::string& friendlyName() const { return description.friendlyName; }
  const std::string& deviceType() const { return description.deviceType; }
  const std::string& udn() const { return description.UDN; }
};

using DeviceList = std::vector<std::shared_ptr<const UpnpDevice>>;

// Why a Browse failed.
enum class BrowseFailure {
  None,
  NoAnswer,     // not reached, no whole answer within the time-out, the connection broke, or stop()
  ServerError,  // an HTTP error status or a SOAP fault, or no ContentDirectory to ask
  BadAnswer,    // an answer over the size bounds, or one that could not be read
};

// "no answer", "server error", "bad answer" ("" for None).
const char* browseFailureName(BrowseFailure failure);

// Why the paging of a container stopped before the server's list ended; the objects read until
// then are kept.
enum class BrowseShortfall {
  None,
  Deadline,   // the container's overall deadline passed
  ItemBound,  // browse_max_items objects were read
  PageBound,  // browse_max_pages pages were read
};

// "deadline", "item bound", "page bound" ("" for None).
const char* browseShortfallName(BrowseShortfall shortfall);

struct BrowseResult {
  BrowseFailure failure = BrowseFailure::None;
  std::string result;        // the Result text (DIDL-Lite; of the last page when paged); "" when the call failed
  std::string error;         // what went wrong, for logs and tools; "" on success
  std::string server_error;  // a fault's UPnP error as the server gave it ("No such object (701)")
  std::optional<uint32_t> number_returned;  // the answer's counts, when it gave them (one Browse only)
  std::optional<uint32_t> total_matches;
  // Paging only: the list is cut short (the Browse still succeeded), and how far it came
  // ("2000 of 5000 objects read in 60000 ms").
  BrowseShortfall shortfall = BrowseShortfall::None;
  std::string shortfall_detail;

  bool ok() const { return failure == BrowseFailure::None; }
};

// A Browse running on a browse thread (ControlPoint::browseChildrenLater).
class BrowseTicket {
 public:
  explicit BrowseTicket(HttpCancel* parent) : http_(parent) {}
  // Ends the Browse at once (the page being read is abandoned). Called on the main loop's thread,
  // it also keeps pages not yet delivered and the outcome from being delivered.
  void cancel() {
    cancelled_ = true;
    http_.cancel();
  }
  bool cancelled() const { return cancelled_; }
  HttpCancel& http() { return http_; }

 private:
  std::atomic<bool> cancelled_{false};
  HttpCancel http_;  // a child of the control point's: stop() ends it too
};

// The children of one page of browseChildrenLater, in order, as they come.
using BrowsePage = std::function<void(std::vector<DidlObject> objects)>;
// How browseChildrenLater ended, after its last page.
using BrowseDone = std::function<void(const BrowseResult& browsed)>;

class DeviceListObserver {
 public:
  virtual ~DeviceListObserver() = default;
  // Description thread, list lock held: the list is about to change (count before the change).
  virtual void deviceListWillUpdate(size_t count) { (void)count; }
  // Main loop: the list as it stood after a change.
  virtual void deviceListUpdated(const DeviceList& devices) = 0;
};

struct ControlPointOptions {
  uint16_t ssdp_port = 1900;          // listener port and the port searches go to
  std::string multicast_if;           // IPv4 address of the interface for multicast ("" any)
  int64_t browse_timeout_ms = 15000;  // SOAP Browse, each page
  int64_t description_timeout_ms = 15000;
  std::set<uint16_t> own_ports{8080, 2121};  // our services: locations on this host there are ignored
  std::string event_address = "0.0.0.0";  // where the NOTIFY server listens
  bool ssdp_sockets = true;  // false: no sockets, datagrams come only through handleDatagram (tests)
  // Paging of browseChildren: the RequestedCount of each page, and the bounds of one container.
  uint32_t browse_page_count = 500;
  size_t browse_max_items = 100000;
  size_t browse_max_pages = 1000;
  // All pages of one container (0: none): past it the paging stops with what came.
  int64_t browse_deadline_ms = 60000;
};

class ControlPoint {
 public:
  ControlPoint(ControlPointOptions options, MainLoop* loop);
  ~ControlPoint();
  ControlPoint(const ControlPoint&) = delete;
  ControlPoint& operator=(const ControlPoint&) = delete;

  // The process-wide control point on the main loop, started on first use.
  static ControlPoint& shared();
  // For the process's end: stops the process-wide control point, if it was ever used, and joins
  // its threads. Main thread only, after the screens that used it are gone.
  static void endShared();

  // Opens the sockets and starts the threads; false (logged) when the sockets cannot be opened.
  bool start();
  void stop();

  // USER-AGENT of later searches: "<os> UPnP/1.1 <product>".
  void setSearchUserAgent(const std::string& product, const std::string& os);
  // One M-SEARCH to 239.255.255.250 with ST "ssdp:all" and MX 3; false when it could not be sent.
  bool search();

  DeviceList rootDevices() const;
  void addObserver(DeviceListObserver* observer);
  void removeObserver(DeviceListObserver* observer);

  // ContentDirectory Browse, synchronous on the calling thread within timeout_ms (0: the browse
  // time-out of the options). The Result text (DIDL-Lite), or why the call failed, timed out or
  // was cancelled by stop() (logged) with an empty Result.
  BrowseResult browse(const UpnpDevice& device, const std::string& object_id, const std::string& browse_flag,
                      const std::string& filter, const std::string& starting_index,
                      const std::string& requested_count, const std::string& sort_criteria,
                      int64_t timeout_ms = 0) const;
  // The direct children of a container (filter "*", sorted by "+dc:title"), parsed into children,
  // page by page: each Browse asks for browse_page_count objects from the first one not yet read,
  // within timeout_ms (0: the browse time-out) and what is left of browse_deadline_ms. Paging goes
  // on while the server has returned fewer than its TotalMatches (when it gives none or 0: until a
  // page comes back empty); it ends at an empty page and at a page that brings only objects whose
  // ids were read before (a server starting over; that page is dropped). At browse_max_items,
  // browse_max_pages or the deadline it stops short: the objects read so far are kept, the
  // shortfall logged and told in the result (a deadline that passes before any page came is a
  // failure, "no answer"). A Result that is not a DIDL-Lite document counts as a bad answer; any
  // failed page fails the whole Browse (children stay empty). An empty Result is an empty
  // container.
  BrowseResult browseChildren(const UpnpDevice& device, const std::string& object_id,
                              std::vector<DidlObject>& children, int64_t timeout_ms = 0) const;
  // The same on a browse thread of its own, while other Browses go on: page gets each page's
  // objects and done the outcome, on the main loop (on the browse thread without one), unless the
  // ticket was cancelled before. Pages delivered before a failed page stay delivered: done tells
  // the failure. A Browse waits for a thread only while kBrowseThreads others are under way.
  // Browses still queued or running when the control point stops are dropped without an outcome.
  std::shared_ptr<BrowseTicket> browseChildrenLater(std::shared_ptr<const UpnpDevice> device, std::string object_id,
                                                    BrowsePage page, BrowseDone done);

  // The event subscription of a device's service whose type starts with type_prefix
  // ("urn:schemas-upnp-org:service:AVTransport:"): subscribed synchronously on first use, then
  // reused and renewed. The subscription id, or "" when the service is missing or refuses.
  std::string serviceSubscription(const UpnpDevice& device, const std::string& type_prefix);
  EventSubscriber& events() { return events_; }

  // Handles one SSDP datagram as the SSDP thread does (sender: IPv4 bytes in network order).
  void handleDatagram(const std::string& datagram, const std::array<uint8_t, 4>& sender, uint16_t port);
  // Drops expired entries and the devices left without one.
  void expireEntries();

  static constexpr size_t kFetchThreads = 4;
  static constexpr size_t kFetchesPerSender = 2;
  static constexpr size_t kMaxLocationsPerSender = 8;
  static constexpr size_t kMaxQueuedFetches = 256;
  static constexpr size_t kBrowseThreads = 8;

 private:
  using Sender = std::array<uint8_t, 4>;
  struct Job {
    enum Kind { Fetch, Remove } kind;
    std::string uuid;
    std::string location;
    Sender sender{};
  };
  struct BrowseJob {
    std::shared_ptr<const UpnpDevice> device;
    std::string object_id;
    std::shared_ptr<BrowseTicket> ticket;
    BrowsePage page;
    BrowseDone done;
  };
  // Takes the objects of each page pageChildren accepts.
  using PageSink = std::function<void(std::vector<DidlObject>&& objects)>;
  struct SenderLoad {
    size_t jobs = 0;     // fetches waiting or running
    size_t running = 0;  // fetches running
  };
  enum class Queued { Yes, AlreadyPending, Refused };
  struct Sockets;

  bool openSockets();
  void ssdpThread();
  void descriptionThread();
  Queued queueJob(Job job);
  // The next job a description thread may take (jobs_mutex_ held): a removal, or a fetch whose
  // sender has fewer than kFetchesPerSender running.
  std::deque<Job>::iterator nextJob();
  void fetchDescription(const Job& job);
  // Changes the device list under its lock, tells the observers, posts the snapshot.
  void changeList(const std::function<bool(DeviceList&)>& change);
  void browseThread();
  void runBrowse(BrowseJob& job);
  // Runs fn on the main loop while this control point lives (at once without a loop).
  void deliver(std::function<void()> fn);
  BrowseResult browseOnce(const UpnpDevice& device, const std::string& object_id, const std::string& browse_flag,
                          const std::string& filter, const std::string& starting_index,
                          const std::string& requested_count, const std::string& sort_criteria, int64_t timeout_ms,
                          HttpCancel& cancel) const;
  BrowseResult pageChildren(const UpnpDevice& device, const std::string& object_id, const PageSink& sink,
                            int64_t timeout_ms, HttpCancel& cancel) const;
  bool acceptableLocation(const std::string& location, const std::string& peer);

  const ControlPointOptions options_;
  MainLoop* const loop_;
  SsdpTable table_;

  mutable std::mutex list_mutex_;  // guards devices_
  DeviceList devices_;

  mutable std::mutex observers_mutex_;  // guards observers_
  std::vector<DeviceListObserver*> observers_;

  std::mutex jobs_mutex_;  // guards jobs_, pending_uuids_, pending_locations_, senders_, fetches_, quit_
  std::condition_variable jobs_cv_;
  std::deque<Job> jobs_;
  std::set<std::string> pending_uuids_;      // fetches queued or running
  std::set<std::string> pending_locations_;  // their locations
  std::map<Sender, SenderLoad> senders_;     // the fetches of each sending address
  size_t fetches_ = 0;                       // fetches queued or running
  bool quit_ = false;

  mutable HttpCancel requests_cancel_;  // descriptions and Browse calls under way; cancelled by stop()
  PeerLogLimiter peer_log_;             // log lines a sending address provokes

  std::mutex agent_mutex_;  // guards user_agent_
  std::string user_agent_ = "OSX UPnP/1.1 VelkPlayer/1.0";

  bool started_ = false;
  EventSubscriber events_;
  std::mutex subscriptions_mutex_;  // guards subscriptions_ (and serialises first subscriptions)
  std::map<std::string, std::string> subscriptions_;  // UDN + " " + service type -> id
  std::unique_ptr<Sockets> sockets_;
  // guards browse_jobs_, browse_running_, browse_threads_, browse_idle_, browse_quit_
  std::mutex browse_mutex_;
  std::condition_variable browse_cv_;
  std::deque<BrowseJob> browse_jobs_;
  std::set<std::shared_ptr<BrowseTicket>> browse_running_;  // the tickets of the Browses under way
  std::vector<std::thread> browse_threads_;  // made as Browses come, kept until stop()
  size_t browse_idle_ = 0;                   // browse threads waiting for a Browse
  bool browse_quit_ = false;
  std::thread ssdp_thread_;
  std::vector<std::thread> description_threads_;
  // Alive while the control point lives; posted calls hold a weak reference.
  std::shared_ptr<ControlPoint*> self_;
};

}  // namespace velk::platform::net
