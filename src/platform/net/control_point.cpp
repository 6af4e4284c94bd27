/*
 * Runs UPnP discovery. An SSDP thread drives an asio io_context that reads the multicast listener
 * and the search socket, applies each datagram to the entry table and turns new or vanished
 * devices into jobs. Description threads take those jobs, fetch and parse descriptions over HTTP,
 * and swap in a new device list. changeList posts snapshots of that list to observers on the main
 * loop. stop() halts the SSDP thread first, then clears the job books, wakes and joins the
 * workers, and closes the event server and sockets last. Each piece of state shared between
 * threads has its own mutex.
 */
#include "platform/net/control_point.h"

#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/net/http_client.h"
#include "platform/net/http_url.h"

namespace velk::platform::net {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// The SSDP multicast group; searches are sent to it on options_.ssdp_port.
constexpr const char* kSsdpGroup = "239.255.255.250";
// The interval at which the SSDP thread drops expired table entries.
constexpr int64_t kExpiryCheckMs = 2000;

std::string dotted(const std::array<uint8_t, 4>& address) {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) + "." +
         std::to_string(address[3]);
}

}  // namespace

// Each socket has its own buffer and sender endpoint, so the two pending receives never share
// storage; 65536 bytes holds any UDP datagram.
struct ControlPoint::Sockets {
  asio::io_context io;
  udp::socket listener{io};
  udp::socket searcher{io};
  asio::steady_timer expiry{io};
  std::array<char, 65536> listen_buf{};
  std::array<char, 65536> search_buf{};
  udp::endpoint listen_from;
  udp::endpoint search_from;
};

// self_ holds a pointer to this object; posted deliveries keep only weak references to it, so they
// do nothing once the control point is destroyed.
ControlPoint::ControlPoint(ControlPointOptions options, MainLoop* loop)
    : options_(std::move(options)),
      loop_(loop),
      events_(options_.browse_timeout_ms, 1800, options_.event_address),
      self_(std::make_shared<ControlPoint*>(this)) {}

// Stopping first joins every thread before the members they use are destroyed.
ControlPoint::~ControlPoint() { stop(); }

namespace {
ControlPoint* g_shared = nullptr;  // main thread only; made on first use, never freed
}  // namespace

// The first call builds and starts the control point; a failed start is not retried, because
// g_shared is already set.
ControlPoint& ControlPoint::shared() {
  if (!g_shared) {
    g_shared = new ControlPoint(ControlPointOptions{}, &MainLoop::main());
    g_shared->start();
  }
  return *g_shared;
}

// Only stops the control point and never deletes it, so references returned by shared() stay
// valid.
void ControlPoint::endShared() {
  if (g_shared) g_shared->stop();
}

// Calling this again while started does nothing and returns true. Without ssdp_sockets no socket
// or SSDP thread is made. A missing event server is only logged. quit_, browse_quit_ and the
// cancel token are reset, so a stopped control point can start again.
bool ControlPoint::start() {
  if (started_) return true;
  if (options_.ssdp_sockets && !openSockets()) return false;
  if (!events_.start()) logf("upnp: no event server; subscriptions will fail");
  started_ = true;
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    quit_ = false;
  }
  // stop() cancelled this token; it is reset before the threads that use it start.
  requests_cancel_.reset();
  if (sockets_) ssdp_thread_ = std::thread([this] { ssdpThread(); });
  for (size_t i = 0; i < kFetchThreads; ++i) description_threads_.emplace_back([this] { descriptionThread(); });
  {
    std::lock_guard<std::mutex> lock(browse_mutex_);
    browse_quit_ = false;
  }
  return true;
}

// Builds both sockets in a scratch Sockets and installs it only when every step succeeds, so any
// failure leaves sockets_ null.
bool ControlPoint::openSockets() {
  auto s = std::make_unique<Sockets>();
  boost::system::error_code ec;
  const auto group = asio::ip::make_address_v4(kSsdpGroup);
  // Any interface unless multicast_if names one; a malformed address fails the whole start.
  asio::ip::address_v4 interface_address = asio::ip::address_v4::any();
  if (!options_.multicast_if.empty()) {
    interface_address = asio::ip::make_address_v4(options_.multicast_if, ec);
    if (ec) {
      logf("upnp: bad multicast interface \"%s\"", options_.multicast_if.c_str());
      return false;
    }
  }
  s->listener.open(udp::v4(), ec);
  // reuse_address lets other SSDP listeners on this host bind the same port.
  if (!ec) s->listener.set_option(udp::socket::reuse_address(true), ec);
  if (!ec) s->listener.bind(udp::endpoint(asio::ip::address_v4::any(), options_.ssdp_port), ec);
  // Joining the group on the chosen interface is what lets NOTIFY multicasts reach the listener.
  if (!ec) s->listener.set_option(asio::ip::multicast::join_group(group, interface_address), ec);
  if (ec) {
    logf("upnp: SSDP listener on port %u failed: %s", unsigned(options_.ssdp_port), ec.message().c_str());
    return false;
  }
  s->searcher.open(udp::v4(), ec);
  // Port 0 gives an ephemeral port; unicast M-SEARCH replies come back to it, not to the listener.
  if (!ec) s->searcher.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
  if (!ec && !options_.multicast_if.empty())
    s->searcher.set_option(asio::ip::multicast::outbound_interface(interface_address), ec);
  // A multicast TTL of 2 keeps searches close by; loopback lets devices on this host hear them.
  if (!ec) s->searcher.set_option(asio::ip::multicast::hops(2), ec);
  if (!ec) s->searcher.set_option(asio::ip::multicast::enable_loopback(true), ec);
  if (ec) {
    logf("upnp: SSDP search socket failed: %s", ec.message().c_str());
    return false;
  }
  sockets_ = std::move(s);
  return true;
}

// Order matters. The io_context stops and the SSDP thread is joined first, so no new jobs arrive.
// Then quit_ is set and the books are cleared under the lock, running requests are cancelled, and
// both condition variables wake the idle threads before any join.
void ControlPoint::stop() {
  if (!started_) return;
  started_ = false;
  if (sockets_) sockets_->io.stop();
  if (ssdp_thread_.joinable()) ssdp_thread_.join();
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    quit_ = true;
    // Because the books are cleared here, a fetch that finishes after stop() returns without
    // touching them once it sees quit_.
    jobs_.clear();
    pending_uuids_.clear();
    pending_locations_.clear();
    senders_.clear();
    fetches_ = 0;
  }
  std::vector<std::thread> browse_threads;
  {
    // Pages already posted are not delivered either.
    std::lock_guard<std::mutex> lock(browse_mutex_);
    browse_quit_ = true;
    browse_jobs_.clear();
    for (const auto& ticket : browse_running_) ticket->cancel();
    // Browse threads are moved out under the lock and joined after it is released.
    browse_threads = std::move(browse_threads_);
    browse_threads_.clear();
  }
  requests_cancel_.cancel();
  jobs_cv_.notify_all();
  browse_cv_.notify_all();
  for (auto& thread : description_threads_) thread.join();
  description_threads_.clear();
  for (auto& thread : browse_threads) thread.join();
  events_.stop();
  // Sockets go last, after the SSDP thread that read them has been joined.
  sockets_.reset();
}

// Set under agent_mutex_ because search() copies it under the same lock.
void ControlPoint::setSearchUserAgent(const std::string& product, const std::string& os) {
  std::lock_guard<std::mutex> lock(agent_mutex_);
  user_agent_ = os + " UPnP/1.1 " + product;
}

// Nothing is sent without sockets (not started, or ssdp_sockets off). The agent is copied under
// its lock and sent outside it.
bool ControlPoint::search() {
  if (!sockets_) return false;
  std::string agent;
  {
    std::lock_guard<std::mutex> lock(agent_mutex_);
    agent = user_agent_;
  }
  // MX 3 lets responders spread their replies over up to 3 seconds; ST ssdp:all asks every device
  // and service to answer.
  const std::string msg = std::string("M-SEARCH * HTTP/1.1\r\n") + "HOST: " + kSsdpGroup + ":" +
                          std::to_string(options_.ssdp_port) +
                          "\r\nMAN: \"ssdp:discover\"\r\nMX: 3\r\nST: ssdp:all\r\nUSER-AGENT: " + agent + "\r\n\r\n";
  boost::system::error_code ec;
  // Sent synchronously on the caller's thread; replies arrive through the SSDP thread's pending
  // receive on the searcher.
  sockets_->searcher.send_to(asio::buffer(msg),
                             udp::endpoint(asio::ip::make_address_v4(kSsdpGroup), options_.ssdp_port), 0, ec);
  if (ec) {
    logf("upnp: M-SEARCH not sent: %s", ec.message().c_str());
    return false;
  }
  return true;
}

// Runs until io.stop(): one self-rearming receive chain per socket and a repeating expiry timer
// all run as handlers on this thread, so handleDatagram and expireEntries never overlap here.
void ControlPoint::ssdpThread() {
  Sockets& s = *sockets_;
  // receive is a std::function so its completion handler can call it again; it and its captures
  // live on this frame, which outlasts io.run().
  std::function<void(udp::socket&, std::array<char, 65536>&, udp::endpoint&)> receive =
      [&](udp::socket& socket, std::array<char, 65536>& buf, udp::endpoint& from) {
        socket.async_receive_from(asio::buffer(buf), from, [&](boost::system::error_code ec, size_t n) {
          // An aborted receive ends the chain without rearming.
          if (ec == asio::error::operation_aborted) return;
          // Failed receives and non-IPv4 senders are skipped, but the chain is still rearmed.
          if (!ec && from.address().is_v4()) {
            const auto bytes = from.address().to_v4().to_bytes();
            handleDatagram(std::string(buf.data(), n), {bytes[0], bytes[1], bytes[2], bytes[3]}, from.port());
          }
          receive(socket, buf, from);
        });
      };
  receive(s.listener, s.listen_buf, s.listen_from);
  receive(s.searcher, s.search_buf, s.search_from);
  std::function<void()> arm = [&] {
    s.expiry.expires_after(std::chrono::milliseconds(kExpiryCheckMs));
    // A cancelled or failed wait ends the timer chain; otherwise expiry runs every kExpiryCheckMs.
    s.expiry.async_wait([&](boost::system::error_code ec) {
      if (ec) return;
      expireEntries();
      arm();
    });
  };
  arm();
  s.io.run();
}

// Log lines a sender provokes are throttled by peer_log_, keyed by its dotted address.
void ControlPoint::handleDatagram(const std::string& datagram, const std::array<uint8_t, 4>& sender,
                                  uint16_t port) {
  const int64_t now_ms = monotonic_ms();
  const auto msg = readSsdpMessage(datagram);
  if (!msg) {
    if (peer_log_.allow(dotted(sender), now_ms))
      logf("upnp: unreadable SSDP datagram of %zu bytes from %s dropped", datagram.size(), dotted(sender).c_str());
    return;
  }
  const SsdpTable::Result r = table_.apply(*msg, sender, port, now_ms);
  if (!r.refusal.empty() && peer_log_.allow(dotted(sender), now_ms))
    logf("ssdp: from %s: %s", dotted(sender).c_str(), r.refusal.c_str());
  // A device evicted for room is removed only when no other entry with its uuid remains.
  for (const auto& gone : r.evicted)
    if (!table_.hasUuid(gone.info.uuid)) queueJob({Job::Remove, gone.info.uuid, {}, {}});
  switch (r.change) {
    case SsdpTable::Change::NewDevice:
      if (r.entry.info.root) break;
      // A refused location is forgotten so that a later announcement of it is fetched anew.
      if (queueJob({Job::Fetch, r.entry.info.uuid, r.entry.location, sender}) == Queued::Refused) {
        table_.forget(r.entry.usn);
        if (peer_log_.allow(dotted(sender), now_ms))
          logf("upnp: %s announces too many locations; \"%s\" not fetched now", dotted(sender).c_str(),
               r.entry.location.c_str());
      }
      break;
    case SsdpTable::Change::Removed:
      // Removal is queued only once the last entry with that uuid is gone.
      if (!table_.hasUuid(r.entry.info.uuid)) queueJob({Job::Remove, r.entry.info.uuid, {}});
      break;
    default:
      break;
  }
}

// The uuids go into a set, so a device with several expired entries is checked for removal once.
void ControlPoint::expireEntries() {
  std::set<std::string> uuids;
  for (const auto& e : table_.expire(monotonic_ms())) uuids.insert(e.info.uuid);
  for (const auto& uuid : uuids)
    if (!table_.hasUuid(uuid)) queueJob({Job::Remove, uuid, {}, {}});
}

// After stop() this returns AlreadyPending, a silent drop. A fetch whose uuid or location is
// already pending is dropped. A fetch is refused when its sender already has
// kMaxLocationsPerSender (8) fetches waiting or running, or when kMaxQueuedFetches are pending
// overall. Removals skip all the bookkeeping.
ControlPoint::Queued ControlPoint::queueJob(Job job) {
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    if (quit_) return Queued::AlreadyPending;
    if (job.kind == Job::Fetch) {
      if (pending_uuids_.count(job.uuid) || pending_locations_.count(job.location)) return Queued::AlreadyPending;
      auto load = senders_.find(job.sender);
      if ((load != senders_.end() && load->second.jobs >= kMaxLocationsPerSender) || fetches_ >= kMaxQueuedFetches)
        return Queued::Refused;
      pending_uuids_.insert(job.uuid);
      pending_locations_.insert(job.location);
      ++senders_[job.sender].jobs;
      ++fetches_;
    }
    jobs_.push_back(std::move(job));
  }
  // notify_all: a new job may free a thread whose wait found only held-back fetches.
  jobs_cv_.notify_all();
  return Queued::Yes;
}

// Scans in queue order and skips fetches whose sender is at its running limit. For example, if
// sender A already runs 2 fetches, A's third waits while B's fetch behind it is taken.
std::deque<ControlPoint::Job>::iterator ControlPoint::nextJob() {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (it->kind == Job::Remove) return it;
    auto load = senders_.find(it->sender);
    if (load == senders_.end() || load->second.running < kFetchesPerSender) return it;
  }
  return jobs_.end();
}

// Takes a job under jobs_mutex_ and runs it unlocked. A fetch counts as running for its sender
// until it ends. Afterwards its pending marks and counts are undone and all threads are woken,
// since the freed slot may release another fetch from that sender.
void ControlPoint::descriptionThread() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(jobs_mutex_);
      jobs_cv_.wait(lock, [&] { return quit_ || nextJob() != jobs_.end(); });
      if (quit_) return;
      auto it = nextJob();
      job = std::move(*it);
      jobs_.erase(it);
      if (job.kind == Job::Fetch) ++senders_[job.sender].running;
    }
    if (job.kind == Job::Fetch) {
      fetchDescription(job);
      {
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        if (quit_) return;  // stop() has cleared the books
        pending_uuids_.erase(job.uuid);
        pending_locations_.erase(job.location);
        auto load = senders_.find(job.sender);
        --load->second.running;
        // A sender's entry is erased once its last job ends.
        if (--load->second.jobs == 0) senders_.erase(load);
        --fetches_;
      }
      jobs_cv_.notify_all();
    } else {
      // Table uuids are compared with description UDNs by prepending "uuid:".
      const std::string udn = "uuid:" + job.uuid;
      changeList([&](DeviceList& list) {
        const auto before = list.size();
        std::erase_if(list, [&](const auto& d) { return d->udn() == udn; });
        // Returning false when nothing matched skips the observer calls and the post.
        return list.size() != before;
      });
    }
  }
}

bool ControlPoint::acceptableLocation(const std::string& location, const std::string& peer) {
  const auto url = parseHttpUrl(location);
  if (!url) {
    if (peer_log_.allow(peer, monotonic_ms()))
      logf("upnp: location \"%s\" from %s is not an http:// address; ignored", location.c_str(), peer.c_str());
    return false;
  }
  if (options_.own_ports.count(url->port) && isOwnHost(url->host)) {
    if (peer_log_.allow(peer, monotonic_ms()))
      logf("upnp: location \"%s\" from %s points at one of our own services; ignored", location.c_str(),
           peer.c_str());
    return false;
  }
  return true;
}

// Fetches with the description time-out, the kMaxXmlBytes bound and the shared cancel token, then
// parses the reply. The device is added under the list lock unless its uuid has left the table
// meanwhile or its UDN is already listed.
void ControlPoint::fetchDescription(const Job& job) {
  // Entries dropped meanwhile (byebye, expiry, room for others) are not fetched.
  if (!table_.hasUuid(job.uuid)) return;
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    for (const auto& d : devices_)
      if (d->location == job.location) {  // already listed through another entry
        table_.markDescribed(job.uuid);
        return;
      }
  }
  const std::string peer = dotted(job.sender);
  if (!acceptableLocation(job.location, peer)) return;
  HttpRequest req;
  req.url = job.location;
  const HttpResponse res = httpRequest(req, options_.description_timeout_ms, kMaxXmlBytes, &requests_cancel_);
  if (!res.ok || res.status != 200) {
    // Cancellation by stop() is not logged.
    if (res.error != "cancelled" && peer_log_.allow(peer, monotonic_ms()))
      logf("upnp: description %s (announced by %s) not loaded: %s", job.location.c_str(), peer.c_str(),
           res.ok ? ("status " + std::to_string(res.status)).c_str() : res.error.c_str());
    return;
  }
  std::string refusal;
  auto description = parseDeviceDescription(res.body, &refusal);
  if (!description) {
    if (peer_log_.allow(peer, monotonic_ms()))
      logf("%s (%s, announced by %s)", refusal.c_str(), job.location.c_str(), peer.c_str());
    return;
  }
  auto device = std::make_shared<UpnpDevice>();
  device->description = std::move(*description);
  device->location = job.location;
  // Relative service addresses resolve against URLBase, or against the location when the
  // description has none.
  device->base = device->description.URLBase.empty() ? job.location : device->description.URLBase;
  changeList([&](DeviceList& list) {
    // Checked under the list lock: a removal of this uuid runs either before (and the device is
    // not listed) or after (and takes it off again).
    if (!table_.hasUuid(job.uuid)) return false;
    table_.markDescribed(job.uuid);
    for (const auto& d : list)
      if (d->udn() == device->udn()) return false;
    list.push_back(device);
    return true;
  });
}

// Copies the list, lets change edit the copy, and installs it only when change returns true. Each
// delivery closure carries its own snapshot; observers are copied under their lock and called
// without it.
void ControlPoint::changeList(const std::function<bool(DeviceList&)>& change) {
  auto deliverer = [weak = std::weak_ptr<ControlPoint*>(self_)](DeviceList snapshot) {
    return [weak, snapshot = std::move(snapshot)] {
      auto self = weak.lock();
      if (!self) return;
      std::vector<DeviceListObserver*> observers;
      {
        std::lock_guard<std::mutex> lock((*self)->observers_mutex_);
        observers = (*self)->observers_;
      }
      for (auto* o : observers) o->deviceListUpdated(snapshot);
    };
  };
  std::function<void()> deliver;
  size_t listed = 0;
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    DeviceList next = devices_;
    if (!change(next)) return;
    {
      std::lock_guard<std::mutex> olock(observers_mutex_);
      // list_mutex_ is held here, so deviceListWillUpdate must not call rootDevices or anything
      // else that takes it.
      for (auto* o : observers_) o->deviceListWillUpdate(devices_.size());
    }
    devices_ = std::move(next);
    listed = devices_.size();
    // Posted under the list lock, so that the main loop receives the snapshots in the order the
    // description threads made them (the last one delivered is the current list); posted, never
    // waited for: the main thread may itself be waiting on this control point.
    if (loop_) {
      loop_->post(deliverer(devices_));
    } else {
      // Without a loop the delivery runs on this thread, after both locks are released.
      deliver = deliverer(devices_);
    }
  }
  logf("upnp: %zu devices listed", listed);
  if (deliver) deliver();
}

// Keyed by UDN plus service type. The lock is held across subscribe, so a second caller for the
// same key waits and reuses the stored id. Empty ids are not stored, so a refused subscription is
// tried again on the next call.
std::string ControlPoint::serviceSubscription(const UpnpDevice& device, const std::string& type_prefix) {
  const ServiceDescription* service = device.description.service(type_prefix);
  if (!service) {
    logf("upnp: %s has no service %s", device.friendlyName().c_str(), type_prefix.c_str());
    return {};
  }
  const std::string key = device.udn() + " " + service->serviceType;
  std::lock_guard<std::mutex> lock(subscriptions_mutex_);
  if (auto it = subscriptions_.find(key); it != subscriptions_.end()) return it->second;
  const std::string sid = events_.subscribe(resolveUrl(device.base, service->eventSubURL));
  if (!sid.empty()) subscriptions_[key] = sid;
  return sid;
}

// Copies the vector of shared pointers under the lock; the devices themselves stay shared.
DeviceList ControlPoint::rootDevices() const {
  std::lock_guard<std::mutex> lock(list_mutex_);
  return devices_;
}

// Null observers are ignored; an observer added twice is called twice.
void ControlPoint::addObserver(DeviceListObserver* observer) {
  if (!observer) return;
  std::lock_guard<std::mutex> lock(observers_mutex_);
  observers_.push_back(observer);
}

// std::erase removes every entry equal to observer.
void ControlPoint::removeObserver(DeviceListObserver* observer) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  std::erase(observers_, observer);
}

}  // namespace velk::platform::net
