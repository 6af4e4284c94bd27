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

constexpr const char* kSsdpGroup = "239.255.255.250";
constexpr int64_t kExpiryCheckMs = 2000;

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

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

ControlPoint::ControlPoint(ControlPointOptions options, MainLoop* loop)
    : options_(std::move(options)),
      loop_(loop),
      events_(options_.browse_timeout_ms, 1800, options_.event_address),
      self_(std::make_shared<ControlPoint*>(this)) {}

ControlPoint::~ControlPoint() { stop(); }

ControlPoint& ControlPoint::shared() {
  static ControlPoint* point = [] {
    auto* p = new ControlPoint(ControlPointOptions{}, &MainLoop::main());
    p->start();
    return p;
  }();
  return *point;
}

bool ControlPoint::start() {
  if (started_) return true;
  if (options_.ssdp_sockets && !openSockets()) return false;
  if (!events_.start()) logf("upnp: no event server; subscriptions will fail");
  started_ = true;
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    quit_ = false;
  }
  if (sockets_) ssdp_thread_ = std::thread([this] { ssdpThread(); });
  description_thread_ = std::thread([this] { descriptionThread(); });
  return true;
}

bool ControlPoint::openSockets() {
  auto s = std::make_unique<Sockets>();
  boost::system::error_code ec;
  const auto group = asio::ip::make_address_v4(kSsdpGroup);
  asio::ip::address_v4 interface_address = asio::ip::address_v4::any();
  if (!options_.multicast_if.empty()) {
    interface_address = asio::ip::make_address_v4(options_.multicast_if, ec);
    if (ec) {
      logf("upnp: bad multicast interface \"%s\"", options_.multicast_if.c_str());
      return false;
    }
  }
  s->listener.open(udp::v4(), ec);
  if (!ec) s->listener.set_option(udp::socket::reuse_address(true), ec);
  if (!ec) s->listener.bind(udp::endpoint(asio::ip::address_v4::any(), options_.ssdp_port), ec);
  if (!ec) s->listener.set_option(asio::ip::multicast::join_group(group, interface_address), ec);
  if (ec) {
    logf("upnp: SSDP listener on port %u failed: %s", unsigned(options_.ssdp_port), ec.message().c_str());
    return false;
  }
  s->searcher.open(udp::v4(), ec);
  if (!ec) s->searcher.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
  if (!ec && !options_.multicast_if.empty())
    s->searcher.set_option(asio::ip::multicast::outbound_interface(interface_address), ec);
  if (!ec) s->searcher.set_option(asio::ip::multicast::hops(2), ec);
  if (!ec) s->searcher.set_option(asio::ip::multicast::enable_loopback(true), ec);
  if (ec) {
    logf("upnp: SSDP search socket failed: %s", ec.message().c_str());
    return false;
  }
  sockets_ = std::move(s);
  return true;
}

void ControlPoint::stop() {
  if (!started_) return;
  started_ = false;
  if (sockets_) sockets_->io.stop();
  if (ssdp_thread_.joinable()) ssdp_thread_.join();
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    quit_ = true;
  }
  jobs_cv_.notify_all();
  if (description_thread_.joinable()) description_thread_.join();
  events_.stop();
  sockets_.reset();
}

void ControlPoint::setSearchUserAgent(const std::string& product, const std::string& os) {
  std::lock_guard<std::mutex> lock(agent_mutex_);
  user_agent_ = os + " UPnP/1.1 " + product;
}

bool ControlPoint::search() {
  if (!sockets_) return false;
  std::string agent;
  {
    std::lock_guard<std::mutex> lock(agent_mutex_);
    agent = user_agent_;
  }
  const std::string msg = std::string("M-SEARCH * HTTP/1.1\r\n") + "HOST: " + kSsdpGroup + ":" +
                          std::to_string(options_.ssdp_port) +
                          "\r\nMAN: \"ssdp:discover\"\r\nMX: 3\r\nST: ssdp:all\r\nUSER-AGENT: " + agent + "\r\n\r\n";
  boost::system::error_code ec;
  sockets_->searcher.send_to(asio::buffer(msg),
                             udp::endpoint(asio::ip::make_address_v4(kSsdpGroup), options_.ssdp_port), 0, ec);
  if (ec) {
    logf("upnp: M-SEARCH not sent: %s", ec.message().c_str());
    return false;
  }
  return true;
}

void ControlPoint::ssdpThread() {
  Sockets& s = *sockets_;
  std::function<void(udp::socket&, std::array<char, 65536>&, udp::endpoint&)> receive =
      [&](udp::socket& socket, std::array<char, 65536>& buf, udp::endpoint& from) {
        socket.async_receive_from(asio::buffer(buf), from, [&](boost::system::error_code ec, size_t n) {
          if (ec == asio::error::operation_aborted) return;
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
    s.expiry.async_wait([&](boost::system::error_code ec) {
      if (ec) return;
      expireEntries();
      arm();
    });
  };
  arm();
  s.io.run();
}

void ControlPoint::handleDatagram(const std::string& datagram, const std::array<uint8_t, 4>& sender,
                                  uint16_t port) {
  const auto msg = readSsdpMessage(datagram);
  if (!msg) {
    logf("upnp: unreadable SSDP datagram of %zu bytes from %u.%u.%u.%u dropped", datagram.size(),
         unsigned(sender[0]), unsigned(sender[1]), unsigned(sender[2]), unsigned(sender[3]));
    return;
  }
  const SsdpTable::Result r = table_.apply(*msg, sender, port, monotonic_ms());
  switch (r.change) {
    case SsdpTable::Change::NewDevice:
      if (!r.entry.info.root) queueJob({Job::Fetch, r.entry.info.uuid, r.entry.location});
      break;
    case SsdpTable::Change::Removed:
      if (!table_.hasUuid(r.entry.info.uuid)) queueJob({Job::Remove, r.entry.info.uuid, {}});
      break;
    default:
      break;
  }
}

void ControlPoint::expireEntries() {
  std::set<std::string> uuids;
  for (const auto& e : table_.expire(monotonic_ms())) uuids.insert(e.info.uuid);
  for (const auto& uuid : uuids)
    if (!table_.hasUuid(uuid)) queueJob({Job::Remove, uuid, {}});
}

void ControlPoint::queueJob(Job job) {
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    if (job.kind == Job::Fetch && !pending_uuids_.insert(job.uuid).second) return;
    jobs_.push_back(std::move(job));
  }
  jobs_cv_.notify_one();
}

void ControlPoint::descriptionThread() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(jobs_mutex_);
      jobs_cv_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      if (quit_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (job.kind == Job::Fetch) {
      fetchDescription(job);
      std::lock_guard<std::mutex> lock(jobs_mutex_);
      pending_uuids_.erase(job.uuid);
    } else {
      const std::string udn = "uuid:" + job.uuid;
      changeList([&](DeviceList& list) {
        const auto before = list.size();
        std::erase_if(list, [&](const auto& d) { return d->udn() == udn; });
        return list.size() != before;
      });
    }
  }
}

bool ControlPoint::acceptableLocation(const std::string& location) const {
  const auto url = parseHttpUrl(location);
  if (!url) {
    logf("upnp: location \"%s\" is not an http:// address; ignored", location.c_str());
    return false;
  }
  if (options_.own_ports.count(url->port) && isOwnHost(url->host)) {
    logf("upnp: location \"%s\" points at one of our own services; ignored", location.c_str());
    return false;
  }
  return true;
}

void ControlPoint::fetchDescription(const Job& job) {
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    for (const auto& d : devices_)
      if (d->location == job.location) return;  // already listed through another entry
  }
  if (!acceptableLocation(job.location)) return;
  HttpRequest req;
  req.url = job.location;
  const HttpResponse res = httpRequest(req, options_.description_timeout_ms, kMaxXmlBytes);
  if (!res.ok || res.status != 200) {
    logf("upnp: description %s not loaded: %s", job.location.c_str(),
         res.ok ? ("status " + std::to_string(res.status)).c_str() : res.error.c_str());
    return;
  }
  auto description = parseDeviceDescription(res.body);
  if (!description) return;
  auto device = std::make_shared<UpnpDevice>();
  device->description = std::move(*description);
  device->location = job.location;
  device->base = device->description.URLBase.empty() ? job.location : device->description.URLBase;
  changeList([&](DeviceList& list) {
    for (const auto& d : list)
      if (d->udn() == device->udn()) return false;
    list.push_back(device);
    return true;
  });
}

void ControlPoint::changeList(const std::function<bool(DeviceList&)>& change) {
  DeviceList snapshot;
  {
    std::lock_guard<std::mutex> lock(list_mutex_);
    DeviceList next = devices_;
    if (!change(next)) return;
    {
      std::lock_guard<std::mutex> olock(observers_mutex_);
      for (auto* o : observers_) o->deviceListWillUpdate(devices_.size());
    }
    devices_ = std::move(next);
    snapshot = devices_;
  }
  logf("upnp: %zu devices listed", snapshot.size());
  // Posted, never waited for: the main thread may itself be waiting on this control point.
  auto deliver = [weak = std::weak_ptr<ControlPoint*>(self_), snapshot] {
    auto self = weak.lock();
    if (!self) return;
    std::vector<DeviceListObserver*> observers;
    {
      std::lock_guard<std::mutex> lock((*self)->observers_mutex_);
      observers = (*self)->observers_;
    }
    for (auto* o : observers) o->deviceListUpdated(snapshot);
  };
  if (loop_) {
    loop_->post(std::move(deliver));
  } else {
    deliver();
  }
}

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

DeviceList ControlPoint::rootDevices() const {
  std::lock_guard<std::mutex> lock(list_mutex_);
  return devices_;
}

void ControlPoint::addObserver(DeviceListObserver* observer) {
  if (!observer) return;
  std::lock_guard<std::mutex> lock(observers_mutex_);
  observers_.push_back(observer);
}

void ControlPoint::removeObserver(DeviceListObserver* observer) {
  std::lock_guard<std::mutex> lock(observers_mutex_);
  std::erase(observers_, observer);
}

std::string ControlPoint::browse(const UpnpDevice& device, const std::string& object_id,
                                 const std::string& browse_flag, const std::string& filter,
                                 const std::string& starting_index, const std::string& requested_count,
                                 const std::string& sort_criteria) const {
  const ServiceDescription* cd = device.description.service("urn:schemas-upnp-org:service:ContentDirectory:");
  if (!cd) {
    logf("upnp: %s has no ContentDirectory", device.friendlyName().c_str());
    return {};
  }
  HttpRequest req;
  req.method = "POST";
  req.url = resolveUrl(device.base, cd->controlURL);
  req.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                 {"SOAPACTION", "\"" + cd->serviceType + "#Browse\""}};
  req.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
             "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
             "<u:Browse xmlns:u=\"" + xmlEscape(cd->serviceType) + "\">"
             "<ObjectID>" + xmlEscape(object_id) + "</ObjectID>"
             "<BrowseFlag>" + xmlEscape(browse_flag) + "</BrowseFlag>"
             "<Filter>" + xmlEscape(filter) + "</Filter>"
             "<StartingIndex>" + xmlEscape(starting_index) + "</StartingIndex>"
             "<RequestedCount>" + xmlEscape(requested_count) + "</RequestedCount>"
             "<SortCriteria>" + xmlEscape(sort_criteria) + "</SortCriteria>"
             "</u:Browse></s:Body></s:Envelope>\r\n";
  const HttpResponse res = httpRequest(req, options_.browse_timeout_ms, kMaxXmlBytes);
  if (!res.ok || res.status != 200) {
    logf("upnp: Browse of \"%s\" on %s failed: %s", object_id.c_str(), device.friendlyName().c_str(),
         res.ok ? ("status " + std::to_string(res.status)).c_str() : res.error.c_str());
    return {};
  }
  return parseBrowseResponse(res.body).value_or(std::string());
}

}  // namespace velk::platform::net
