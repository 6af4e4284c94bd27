// ContentDirectory Browse of the control point: one SOAP call, the paging through a container's
// children, and the browse thread that runs them away from the main loop.
#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/net/control_point.h"
#include "platform/net/http_client.h"
#include "platform/net/http_url.h"

namespace velk::platform::net {

namespace {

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

// The first bytes of text, at most max, not ending inside a UTF-8 sequence.
std::string utf8Prefix(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The UPnP error of a fault as the server words it: "No such object (701)".
std::string describeFault(const SoapFault& fault) {
  // Shown to the user and logged: bounded, and without control characters.
  constexpr size_t kMaxDescriptionBytes = 200;
  std::string text = utf8Prefix(fault.errorDescription, kMaxDescriptionBytes);
  if (!fault.errorCode.empty()) text += (text.empty() ? "" : " ") + ("(" + fault.errorCode.substr(0, 16) + ")");
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

BrowseResult failedBrowse(BrowseFailure failure, std::string error, std::string server_error = {}) {
  BrowseResult out;
  out.failure = failure;
  out.error = std::move(error);
  out.server_error = std::move(server_error);
  return out;
}

}  // namespace

const char* browseFailureName(BrowseFailure failure) {
  switch (failure) {
    case BrowseFailure::None:
      return "";
    case BrowseFailure::NoAnswer:
      return "no answer";
    case BrowseFailure::ServerError:
      return "server error";
    case BrowseFailure::BadAnswer:
      return "bad answer";
  }
  return "";
}

BrowseResult ControlPoint::browse(const UpnpDevice& device, const std::string& object_id,
                                  const std::string& browse_flag, const std::string& filter,
                                  const std::string& starting_index, const std::string& requested_count,
                                  const std::string& sort_criteria, int64_t timeout_ms) const {
  return browseOnce(device, object_id, browse_flag, filter, starting_index, requested_count, sort_criteria, timeout_ms,
                    requests_cancel_);
}

BrowseResult ControlPoint::browseOnce(const UpnpDevice& device, const std::string& object_id,
                                      const std::string& browse_flag, const std::string& filter,
                                      const std::string& starting_index, const std::string& requested_count,
                                      const std::string& sort_criteria, int64_t timeout_ms, HttpCancel& cancel) const {
  const ServiceDescription* cd = device.description.service("urn:schemas-upnp-org:service:ContentDirectory:");
  if (!cd) {
    logf("upnp: %s has no ContentDirectory", device.friendlyName().c_str());
    return failedBrowse(BrowseFailure::ServerError, "no ContentDirectory service");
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
  const HttpResponse res =
      httpRequest(req, timeout_ms > 0 ? timeout_ms : options_.browse_timeout_ms, kMaxXmlBytes, &cancel);
  BrowseResult out;
  if (!res.ok) {
    out = failedBrowse(res.over_limit ? BrowseFailure::BadAnswer : BrowseFailure::NoAnswer, res.error);
    // A Browse given up by its caller is no failure to report.
    if (res.error == "cancelled") return out;
  } else if (auto answer = res.status == 200 ? parseBrowseResponse(res.body) : std::nullopt) {
    out.result = std::move(answer->Result);
    out.number_returned = answer->NumberReturned;
    out.total_matches = answer->TotalMatches;
    return out;
  } else if (const auto fault = parseSoapFault(res.body, res.body_cut)) {
    // Mostly with status 500; a fault sent with 200 is a refusal all the same. A fault too long to
    // keep whole is read as far as it was kept.
    out = failedBrowse(BrowseFailure::ServerError, "status " + std::to_string(res.status) + ", fault",
                       describeFault(*fault));
    if (!out.server_error.empty()) out.error += ": " + out.server_error;
  } else if (res.status != 200) {
    out = failedBrowse(BrowseFailure::ServerError, "status " + std::to_string(res.status));
  } else {
    out = failedBrowse(BrowseFailure::BadAnswer, "unreadable BrowseResponse");
  }
  logf("upnp: Browse of \"%s\" on %s failed: %s", object_id.c_str(), device.friendlyName().c_str(),
       out.error.c_str());
  return out;
}

BrowseResult ControlPoint::browseChildren(const UpnpDevice& device, const std::string& object_id,
                                          std::vector<DidlObject>& children, int64_t timeout_ms) const {
  return pageChildren(device, object_id, children, timeout_ms, requests_cancel_);
}

BrowseResult ControlPoint::pageChildren(const UpnpDevice& device, const std::string& object_id,
                                        std::vector<DidlObject>& children, int64_t timeout_ms,
                                        HttpCancel& cancel) const {
  children.clear();
  const uint32_t page_count = std::max<uint32_t>(1, options_.browse_page_count);
  BrowseResult out;
  std::string first_id;  // the first object of the first page, to notice a server starting over
  uint64_t start = 0;
  for (size_t page = 0;; ++page) {
    if (page == options_.browse_max_pages) {
      logf("upnp: Browse of \"%s\" on %s stopped after %zu pages (%zu objects)", object_id.c_str(),
           device.friendlyName().c_str(), page, children.size());
      break;
    }
    out = browseOnce(device, object_id, "BrowseDirectChildren", "*", std::to_string(start),
                     std::to_string(page_count), "+dc:title", timeout_ms, cancel);
    if (!out.ok()) break;
    std::vector<DidlObject> objects;
    if (!out.result.empty() && !parseDidlLite(out.result, objects)) {
      out = failedBrowse(BrowseFailure::BadAnswer, "Result is not a DIDL-Lite document");
      logf("upnp: Browse of \"%s\" on %s failed: %s", object_id.c_str(), device.friendlyName().c_str(),
           out.error.c_str());
      break;
    }
    if (objects.empty()) break;
    if (page == 0) {
      first_id = objects.front().id;
    } else if (!first_id.empty() && objects.front().id == first_id) {
      logf("upnp: Browse of \"%s\" on %s: page %zu starts over; paging stopped", object_id.c_str(),
           device.friendlyName().c_str(), page);
      break;
    }
    start += objects.size();
    const size_t room = options_.browse_max_items - children.size();
    if (objects.size() > room) objects.resize(room);
    children.insert(children.end(), std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
    if (children.size() == options_.browse_max_items) {
      logf("upnp: Browse of \"%s\" on %s stopped at %zu objects", object_id.c_str(), device.friendlyName().c_str(),
           children.size());
      break;
    }
    // Without a count of all matches (or with 0, "unknown"), only an empty page ends the list.
    const uint32_t total = out.total_matches.value_or(0);
    if (total > 0 && start >= total) break;
  }
  if (!out.ok()) children.clear();
  out.number_returned.reset();
  out.total_matches.reset();
  return out;
}

std::shared_ptr<BrowseTicket> ControlPoint::browseChildrenLater(std::shared_ptr<const UpnpDevice> device,
                                                                std::string object_id, BrowseDone done) {
  auto ticket = std::make_shared<BrowseTicket>(&requests_cancel_);
  {
    std::lock_guard<std::mutex> lock(browse_mutex_);
    if (browse_quit_) return ticket;
    browse_jobs_.push_back({std::move(device), std::move(object_id), ticket, std::move(done)});
  }
  browse_cv_.notify_all();
  return ticket;
}

void ControlPoint::browseThread() {
  for (;;) {
    BrowseJob job;
    {
      std::unique_lock<std::mutex> lock(browse_mutex_);
      browse_cv_.wait(lock, [&] { return browse_quit_ || !browse_jobs_.empty(); });
      if (browse_quit_) return;
      job = std::move(browse_jobs_.front());
      browse_jobs_.pop_front();
    }
    if (job.ticket->cancelled()) continue;
    auto children = std::make_shared<std::vector<DidlObject>>();
    auto browsed = std::make_shared<BrowseResult>(
        job.device ? pageChildren(*job.device, job.object_id, *children, 0, job.ticket->http())
                   : failedBrowse(BrowseFailure::ServerError, "no media server"));
    {
      // A Browse that stop() ended has no outcome to tell.
      std::lock_guard<std::mutex> lock(browse_mutex_);
      if (browse_quit_) return;
    }
    auto deliver = [ticket = job.ticket, done = std::move(job.done), browsed, children] {
      if (!ticket->cancelled() && done) done(*browsed, std::move(*children));
    };
    if (!loop_) {
      deliver();
      continue;
    }
    loop_->post([weak = std::weak_ptr<ControlPoint*>(self_), deliver = std::move(deliver)] {
      if (weak.lock()) deliver();
    });
  }
}

}  // namespace velk::platform::net
