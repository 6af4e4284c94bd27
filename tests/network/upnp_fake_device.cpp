/*
 * A fake UPnP device serves HTTP from one background thread that the constructor starts on a
 * loopback listener. serve accepts one connection at a time and reads the head plus a
 * Content-Length body. For Browse POSTs it then stalls, delays, holds back or trickles, and passes
 * the request to answer, which builds the description, the Browse SOAP reply or the SUBSCRIBE
 * reply. The tables, paging and callback set from the test thread sit under mutex_, while counters
 * and behaviour switches are atomics. Destruction raises quitting_ before joining, so every wait
 * loop in serve can end.
 */
#include "network/upnp_fake_device.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/net/http_client.h"

namespace velk::test {

namespace {

// Escapes the four characters so a DIDL document can travel as text inside Result or LastChange;
// apostrophes pass unchanged, so "a<b" becomes "a&lt;b".
std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// The value of a header in a request head (case-sensitive name), "" without it.
std::string headerValue(const std::string& head, const std::string& name) {
  // The leading CRLF in the pattern keeps the request line from matching. The start offset skips
  // that CRLF (2), the name and the colon (1). For example, "\r\nCALLBACK: <u>" yields "<u>".
  // Without a later CRLF the value runs to the end of head.
  const size_t at = head.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  size_t start = at + 3 + name.size();
  while (start < head.size() && head[start] == ' ') ++start;
  return head.substr(start, head.find("\r\n", start) - start);
}

// Text between the first `open` and the next `close` after it, or "" when either is absent.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t a = text.find(open);
  if (a == std::string::npos) return {};
  const size_t b = text.find(close, a + open.size());
  return b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

// Every status other than 200 gets the reason "Error". Connection: close matches serve closing
// each connection after one reply.
std::string reply(int status, const std::string& extra_headers, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") + "\r\n" + extra_headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

// thread_ is the last member declared, so listener_, the maps and the atomics are all constructed
// before serve starts running.
FakeUpnpDevice::FakeUpnpDevice(std::string type, std::string name, std::string udn)
    : type_(std::move(type)), name_(std::move(name)), udn_(std::move(udn)), thread_([this] { serve(); }) {}

// quitting_ is set first so the delay, hold and trickle loops stop waiting. join then waits for
// serve to return, which happens only when accept fails.
FakeUpnpDevice::~FakeUpnpDevice() {
  quitting_ = true;
  listener_.shutDown();
  thread_.join();
}

std::string FakeUpnpDevice::aliveNotify() const {
  return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " +
         location() + "\r\nNT: " + type_ + "\r\nNTS: ssdp:alive\r\nUSN: " + udn_ + "::" + type_ + "\r\n\r\n";
}

void FakeUpnpDevice::setChildren(const std::string& object_id, const std::string& didl_text) {
  std::lock_guard<std::mutex> lock(mutex_);
  children_[object_id] = didl_text;
}

void FakeUpnpDevice::setChildList(const std::string& object_id, std::vector<std::string> objects) {
  std::lock_guard<std::mutex> lock(mutex_);
  child_lists_[object_id] = std::move(objects);
}

void FakeUpnpDevice::setPaging(const Paging& paging) {
  std::lock_guard<std::mutex> lock(mutex_);
  paging_ = paging;
}

void FakeUpnpDevice::serve() {
  for (;;) {
    // A failed accept ends the thread; each accepted connection carries exactly one request.
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buf[4096];
    size_t head_end = std::string::npos;
    size_t need = 0;
    for (;;) {
      // When the blank line ending the head appears, need becomes the head length plus
      // Content-Length (atoi of a missing header gives 0). A 120-byte head with Content-Length 300
      // needs 420 bytes. Reading also stops when the peer closes or recv fails.
      if (head_end == std::string::npos && (head_end = request.find("\r\n\r\n")) != std::string::npos) {
        head_end += 4;
        need = head_end + size_t(std::atoi(headerValue(request.substr(0, head_end), "Content-Length").c_str()));
      }
      if (head_end != std::string::npos && request.size() >= need) break;
      const ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, size_t(n));
    }
    // rfind at position 0 is a prefix test on the request line.
    const bool browse = request.rfind("POST /cd ", 0) == 0;
    // A stalled Browse never reaches answer, so it is counted here. It then reads until the caller
    // closes. A close caused by destruction is not counted as an ended stall.
    if (browse && browse_answer_ == BrowseAnswer::Stall) {
      ++browses_;
      while (recv(client, buf, sizeof buf, 0) > 0) {
      }
      if (!quitting_) ++stalls_ended_;
    } else if (head_end != std::string::npos) {
      if (browse) {
        // A missing StartingIndex parses as 0.
        const size_t from = size_t(std::atoll(between(request, "<StartingIndex>", "</StartingIndex>").c_str()));
        int64_t delay_ms = 0;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          delay_ms = paging_.delay_ms;
        }
        // Sleeps in 10 ms steps until delay_ms has passed and the start lies below the hold, or
        // until quitting. A delay of 25 sleeps at 0, 10 and 20 ms. hold_from_ is re-read every
        // step, so holdFrom(SIZE_MAX) releases a waiting answer.
        for (int64_t waited_ms = 0; !quitting_ && (waited_ms < delay_ms || from >= hold_from_); waited_ms += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      const std::string out = answer(request.substr(0, head_end), request.substr(head_end));
      if (browse && browse_answer_ == BrowseAnswer::Trickle) {
        // One byte a second until the caller leaves or this device goes.
        for (size_t at = 0; at < out.size() && !quitting_; ++at) {
          // MSG_NOSIGNAL keeps a vanished caller from raising SIGPIPE; a failed send ends the
          // trickle.
          if (send(client, out.data() + at, 1, MSG_NOSIGNAL) != 1) break;
          // Twenty 50 ms sleeps make one byte a second while still noticing quitting_ within 50
          // ms.
          for (int tick = 0; tick < 20 && !quitting_; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      } else {
        send(client, out.data(), out.size(), MSG_NOSIGNAL);
      }
    }
    close(client);
  }
}

std::string FakeUpnpDevice::answer(const std::string& head, const std::string& body) {
  // Device types containing ":MediaServer:" describe a ContentDirectory at /cd; all others
  // describe an AVTransport at /avt with events at /evt.
  if (head.rfind("GET /desc.xml ", 0) == 0) {
    const bool server = type_.find(":MediaServer:") != std::string::npos;
    const std::string service =
        server ? "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>/cd</controlURL>"
               : "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/avt</controlURL>"
                 "<eventSubURL>/evt</eventSubURL>";
    return reply(200, "Content-Type: text/xml\r\n",
                 "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>" + type_ +
                     "</deviceType><friendlyName>" + name_ + "</friendlyName><UDN>" + udn_ +
                     "</UDN><serviceList><service>" + service + "</service></serviceList></device></root>");
  }
  if (head.rfind("POST /cd ", 0) == 0) {
    ++browses_;
    std::string result;
    size_t returned = 0;
    std::string total;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::string id = between(body, "<ObjectID>", "</ObjectID>");
      auto it = children_.find(id);
      auto list = child_lists_.find(id);
      // Past fault_from the list is treated as absent. The request then falls back to children_
      // for the same id, or to the 701 fault if there is none.
      if (list != child_lists_.end() &&
          size_t(std::atoll(between(body, "<StartingIndex>", "</StartingIndex>").c_str())) >= paging_.fault_from)
        list = child_lists_.end();
      if (list != child_lists_.end()) {
        const std::vector<std::string>& objects = list->second;
        const size_t asked_from = size_t(std::atoll(between(body, "<StartingIndex>", "</StartingIndex>").c_str()));
        const size_t asked = size_t(std::atoll(between(body, "<RequestedCount>", "</RequestedCount>").c_str()));
        // from is 0 under ignore_range, otherwise StartingIndex lowered to repeat_from. With 35
        // objects, StartingIndex 30, RequestedCount 10 and extra 5, count goes 15, then the cap,
        // then 35 − 30 = 5.
        const size_t from = paging_.ignore_range ? 0 : std::min(asked_from, paging_.repeat_from);
        size_t count = paging_.ignore_range || asked == 0 ? objects.size() : asked + paging_.extra;
        if (paging_.page_cap) count = std::min(count, paging_.page_cap);
        // Both the empty_from check and the out-of-range check zero the count before it is clamped
        // to the objects left.
        if (asked_from >= paging_.empty_from || from >= objects.size()) count = 0;
        count = std::min(count, objects.size() - std::min(from, objects.size()));
        std::string joined;
        for (size_t i = from; i < from + count; ++i) joined += objects[i];
        result = didl(joined);
        returned = count;
        // total −2 leaves the string empty, so TotalMatches is omitted; −1 reports the real list
        // size.
        total = paging_.total == -2 ? "" : std::to_string(paging_.total == -1 ? int64_t(objects.size()) : paging_.total);
      } else if (it != children_.end()) {
        result = it->second;
        // NumberReturned and TotalMatches for a whole document both equal the number of item and
        // container start tags in it.
        for (const char* tag : {"<item ", "<container "})
          for (size_t at = result.find(tag); at != std::string::npos; at = result.find(tag, at + 1)) ++returned;
        total = std::to_string(returned);
      }
      if (list == child_lists_.end() && it == children_.end())
        return reply(500, "Content-Type: text/xml\r\n",
                     "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                     "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                     "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
                     "<errorDescription>No such object</errorDescription></UPnPError></detail></s:Fault>"
                     "</s:Body></s:Envelope>");
    }
    return reply(200, "Content-Type: text/xml\r\n",
                 "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                 "<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>" +
                     xmlEscape(result) + "</Result><NumberReturned>" + std::to_string(returned) + "</NumberReturned>" +
                     (total.empty() ? "" : "<TotalMatches>" + total + "</TotalMatches>") +
                     "</u:BrowseResponse></s:Body></s:Envelope>");
  }
  if (head.rfind("SUBSCRIBE /evt ", 0) == 0) {
    ++subscribes_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The CALLBACK value has its angle brackets stripped, and the last SUBSCRIBE replaces any
      // earlier callback. A missing header stores "", which makes sendTransportState return −1.
      callback_ = between(headerValue(head, "CALLBACK"), "<", ">");
    }
    return reply(200, "SID: " + subscriptionId() + "\r\nTIMEOUT: Second-1800\r\n", "");
  }
  return reply(404, "", "");
}

int FakeUpnpDevice::sendTransportState(const std::string& state) {
  platform::net::HttpRequest req;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    req.url = callback_;
  }
  // Without a subscriber no request is made.
  if (req.url.empty()) return -1;
  req.method = "NOTIFY";
  req.headers = {{"SID", subscriptionId()}, {"NT", "upnp:event"}, {"NTS", "upnp:propchange"}, {"SEQ", "0"},
                 {"Content-Type", "text/xml"}};
  // The Event document is escaped so it travels as the text of LastChange.
  req.body = "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>" +
             xmlEscape("<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\"><InstanceID val=\"0\"><TransportState val=\"" +
                       state + "\"/></InstanceID></Event>") +
             "</LastChange></e:property></e:propertyset>";
  const auto res = platform::net::httpRequest(req, 10000, 4096);
  // A request that did not complete gives −1; otherwise the subscriber's status is returned as is,
  // even when it is not 200.
  return res.ok ? res.status : -1;
}

std::string didl(const std::string& objects) {
  return "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">" + objects + "</DIDL-Lite>";
}

std::string didlContainer(const std::string& id, const std::string& title) {
  return "<container id=\"" + id + "\" parentID=\"0\" restricted=\"1\"><dc:title>" + xmlEscape(title) +
         "</dc:title><upnp:class>object.container.storageFolder</upnp:class></container>";
}

std::string didlItem(const std::string& id, const std::string& title, const std::string& url) {
  // The thumbnail resource comes first and url last. Titles and URLs are escaped but the id is
  // not.
  return "<item id=\"" + id + "\" parentID=\"1\" restricted=\"1\"><dc:title>" + xmlEscape(title) +
         "</dc:title><upnp:class>object.item.videoItem</upnp:class>"
         "<res protocolInfo=\"http-get:*:video/mp4:*\" size=\"10\">" + xmlEscape(url + ".thumb") + "</res>"
         "<res protocolInfo=\"http-get:*:video/mp4:*\" size=\"300\" duration=\"0:00:01.000\">" + xmlEscape(url) +
         "</res></item>";
}

}  // namespace velk::test
