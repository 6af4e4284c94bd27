// ContentDirectory Browse of the control point: one SOAP call, the paging through a container's
// children, and the browse threads that run them away from the main loop.
#include <algorithm>
#include <unordered_set>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/net/control_point.h"
#include "platform/net/http_client.h"
#include "platform/net/http_url.h"

namespace velk::platform::net {

namespace {

// Replaces the five XML special characters with their entities so that caller values (object id,
// filter, service type) can sit in element text or an attribute of the SOAP body without changing
// its structure; every other byte, UTF-8 included, is copied as is.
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
  // text[end] is the first byte past the cut; stepping back while it is a continuation byte
  // (10xxxxxx) moves the cut to the start of a sequence. Example: "aé" is 61 C3 A9; with max 2,
  // text[2] is A9, end becomes 1, and the result is "a".
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The UPnP error of a fault as the server words it: "No such object (701)".
std::string describeFault(const SoapFault& fault) {
  // Shown to the user and logged: bounded, and without control characters.
  constexpr size_t kMaxDescriptionBytes = 200;
  std::string text = utf8Prefix(fault.errorDescription, kMaxDescriptionBytes);
  // The code goes in parentheses, cut to 16 bytes, with a space only after a description: "No such
  // object" with "701" gives "No such object (701)", and "701" alone gives "(701)". The
  // control-byte pass below runs after this, so it covers both parts; bytes from 0x80 up are kept,
  // so UTF-8 survives.
  if (!fault.errorCode.empty()) text += (text.empty() ? "" : " ") + ("(" + fault.errorCode.substr(0, 16) + ")");
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

// Builds a result that carries only the failure kind and its texts; server_error stays empty
// unless the server sent a fault, and the counts and Result stay unset.
BrowseResult failedBrowse(BrowseFailure failure, std::string error, std::string server_error = {}) {
  BrowseResult out;
  out.failure = failure;
  out.error = std::move(error);
  out.server_error = std::move(server_error);
  return out;
}

}  // namespace

// Wording for log lines; None and any value outside the listed ones give an empty string.
const char* browseShortfallName(BrowseShortfall shortfall) {
  switch (shortfall) {
    case BrowseShortfall::None:
      return "";
    case BrowseShortfall::Deadline:
      return "deadline";
    case BrowseShortfall::ItemBound:
      return "item bound";
    case BrowseShortfall::PageBound:
      return "page bound";
  }
  return "";
}

// Wording of a failure kind; None and any unlisted value give an empty string.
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

// One Browse action that uses the control point's shared requests_cancel_, so cancelling that
// object also ends this call; every argument passes through unchanged as text.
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
  // The type is given without a version number; a device without the service gets a ServerError,
  // logged, and no request is sent.
  const ServiceDescription* cd = device.description.service("urn:schemas-upnp-org:service:ContentDirectory:");
  if (!cd) {
    logf("upnp: %s has no ContentDirectory", device.friendlyName().c_str());
    return failedBrowse(BrowseFailure::ServerError, "no ContentDirectory service");
  }
  HttpRequest req;
  req.method = "POST";
  // The control URL may be relative, so it is resolved against the device's base URL.
  req.url = resolveUrl(device.base, cd->controlURL);
  req.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                 {"SOAPACTION", "\"" + cd->serviceType + "#Browse\""}};
  // Every argument is escaped; StartingIndex and RequestedCount go out exactly as the caller
  // formatted them.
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
  // A timeout of 0 or less selects options_.browse_timeout_ms; the body is capped at kMaxXmlBytes,
  // and cancel lets another thread end the wait.
  const HttpResponse res =
      httpRequest(req, timeout_ms > 0 ? timeout_ms : options_.browse_timeout_ms, kMaxXmlBytes, &cancel);
  BrowseResult out;
  if (!res.ok) {
    // A response that overran the size cap counts as a bad answer; any other transport failure
    // counts as no answer, with the client's error text.
    out = failedBrowse(res.over_limit ? BrowseFailure::BadAnswer : BrowseFailure::NoAnswer, res.error);
    // A Browse given up by its caller is no failure to report.
    if (res.error == "cancelled") return out;
  } else if (auto answer = res.status == 200 ? parseBrowseResponse(res.body) : std::nullopt) {
    // Only a status 200 whose body parses as a BrowseResponse succeeds; it returns without
    // logging, with failure left at None.
    out.result = std::move(answer->Result);
    out.number_returned = answer->NumberReturned;
    out.total_matches = answer->TotalMatches;
    return out;
  } else if (const auto fault = parseSoapFault(res.body, res.body_cut)) {
    // Mostly with status 500; a fault sent with 200 is a refusal all the same. A fault too long to
    // keep whole is read as far as it was kept.
    out = failedBrowse(BrowseFailure::ServerError, "status " + std::to_string(res.status) + ", fault",
                       describeFault(*fault));
    // The server's own wording is added to the error, giving for example "status 500, fault: No
    // such object (701)".
    if (!out.server_error.empty()) out.error += ": " + out.server_error;
  } else if (res.status != 200) {
    // A non-200 status without a readable fault.
    out = failedBrowse(BrowseFailure::ServerError, "status " + std::to_string(res.status));
  } else {
    // Status 200, but the body is neither a BrowseResponse nor a fault.
    out = failedBrowse(BrowseFailure::BadAnswer, "unreadable BrowseResponse");
  }
  // Every failure except a cancel reaches this one log line.
  logf("upnp: Browse of \"%s\" on %s failed: %s", object_id.c_str(), device.friendlyName().c_str(),
       out.error.c_str());
  return out;
}

// Collects every page into children; the list is cleared first so nothing from an earlier call
// mixes in, and cleared again when the result is not ok(), so a failed browse leaves no
// part-filled list.
BrowseResult ControlPoint::browseChildren(const UpnpDevice& device, const std::string& object_id,
                                          std::vector<DidlObject>& children, int64_t timeout_ms) const {
  children.clear();
  const PageSink append = [&children](std::vector<DidlObject>&& objects) {
    children.insert(children.end(), std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
  };
  BrowseResult out = pageChildren(device, object_id, append, timeout_ms, requests_cancel_);
  if (!out.ok()) children.clear();
  return out;
}

// Pages through a container with BrowseDirectChildren, filter "*" and sort "+dc:title", page_count
// objects per request, handing each page's new objects to sink as soon as it arrives. Paging ends
// on an empty page, on reaching TotalMatches, on a page of repeats, on a failure, or at the
// deadline, item or page bound; a bound reached after something was read is a shortfall, not a
// failure.
BrowseResult ControlPoint::pageChildren(const UpnpDevice& device, const std::string& object_id, const PageSink& sink,
                                        int64_t timeout_ms, HttpCancel& cancel) const {
  // At least 1, so that a zero option still asks for and advances over objects.
  const uint32_t page_count = std::max<uint32_t>(1, options_.browse_page_count);
  const int64_t page_timeout_ms = timeout_ms > 0 ? timeout_ms : options_.browse_timeout_ms;
  const int64_t began_ms = monotonic_ms();
  // With browse_deadline_ms at 0 or less the paging is untimed; deadline_ms then never decides
  // anything, since each page is asked the full page time and the deadline test below needs a
  // shorter wait.
  const bool timed = options_.browse_deadline_ms > 0;
  const int64_t deadline_ms = began_ms + options_.browse_deadline_ms;
  BrowseResult out;
  std::unordered_set<std::string> seen;  // the ids read, to notice a server starting over
  size_t read = 0;                       // objects handed to the sink
  size_t repeated = 0;                   // objects dropped as read before, on pages that brought new ones
  uint64_t start = 0;
  std::optional<uint32_t> total;
  // When the page that stopped the paging failed, the result is reset to an empty success before
  // the shortfall is set, so the objects already handed to the sink stand as the answer.
  const auto stopShort = [&](BrowseShortfall why, const std::string& detail) {
    if (!out.ok()) out = BrowseResult{};  // the page the deadline ended
    out.shortfall = why;
    out.shortfall_detail = detail;
    logf("upnp: Browse of \"%s\" on %s stopped short (%s): %s", object_id.c_str(), device.friendlyName().c_str(),
         browseShortfallName(why), detail.c_str());
  };
  // Gives "12 objects read", or "12 of 40 objects read" when a larger total is known.
  const auto howFar = [&] {
    return std::to_string(read) + (total.value_or(0) > read ? " of " + std::to_string(*total) : std::string()) +
           " objects read";
  };
  for (size_t page = 0;; ++page) {
    // Checked before each request: with 3, three pages are fetched and the fourth round stops;
    // with 0, paging stops at once with nothing read.
    if (page == options_.browse_max_pages) {
      stopShort(BrowseShortfall::PageBound, howFar() + " in " + std::to_string(page) + " pages");
      break;
    }
    // Each page waits the shorter of the page time-out and the time left: page time-out 5000 ms,
    // deadline 10000 ms, 8000 ms gone, so this page gets 2000 ms.
    const int64_t left_ms = timed ? deadline_ms - monotonic_ms() : page_timeout_ms;
    const int64_t asked_ms = std::min(page_timeout_ms, left_ms);
    // With no time left no request is sent, and out still holds the previous page's result.
    if (asked_ms > 0)
      out = browseOnce(device, object_id, "BrowseDirectChildren", "*", std::to_string(start),
                       std::to_string(page_count), "+dc:title", asked_ms, cancel);
    // The deadline ended the paging either when no time was left, or when a page got no answer
    // within a wait shortened by the deadline and the clock has passed it; a cancel is excluded so
    // that it stays reported as "cancelled".
    if (asked_ms <= 0 || (!out.ok() && out.failure == BrowseFailure::NoAnswer && asked_ms < page_timeout_ms &&
                          monotonic_ms() >= deadline_ms && out.error != "cancelled")) {
      // The deadline, not the server's page time-out, ended the wait.
      const std::string detail =
          howFar() + " in " + std::to_string(options_.browse_deadline_ms) + " ms, the deadline";
      // Nothing read yet makes the deadline a failure; otherwise it is a shortfall over what was
      // read.
      if (read == 0) {
        out = failedBrowse(BrowseFailure::NoAnswer, "no answer: " + detail);
        logf("upnp: Browse of \"%s\" on %s failed: %s", object_id.c_str(), device.friendlyName().c_str(),
             out.error.c_str());
      } else {
        stopShort(BrowseShortfall::Deadline, detail);
      }
      break;
    }
    // Any other failure, including a cancel or a page that used its full page time, ends paging
    // and is returned as it is.
    if (!out.ok()) break;
    std::vector<DidlObject> objects;
    // An empty Result string is read as no objects, which ends the paging just below.
    if (!out.result.empty() && !parseDidlLite(out.result, objects)) {
      out = failedBrowse(BrowseFailure::BadAnswer, "Result is not a DIDL-Lite document");
      logf("upnp: Browse of \"%s\" on %s failed: %s", object_id.c_str(), device.friendlyName().c_str(),
           out.error.c_str());
      break;
    }
    // Any TotalMatches the server sends, 0 included, replaces the earlier one.
    if (out.total_matches) total = out.total_matches;
    if (objects.empty()) break;
    // Objects whose id was read before are dropped; a page that brings only such objects ends the
    // paging, the server having started over. (Objects without an id cannot tell: they are kept
    // and never end the paging.)
    start += objects.size();
    // start has already moved past the whole page, repeats included, so the next request continues
    // after them.
    const size_t returned = objects.size();
    // insert reports false for an id already in seen, so only repeats are dropped; objects without
    // an id are never dropped.
    std::erase_if(objects, [&](const DidlObject& o) { return !o.id.empty() && !seen.insert(o.id).second; });
    if (objects.empty()) {
      logf("upnp: Browse of \"%s\" on %s: page %zu brings only objects already read; paging stopped",
           object_id.c_str(), device.friendlyName().c_str(), page);
      break;
    }
    // Counts repeats only from pages that also brought new objects.
    repeated += returned - objects.size();
    // Without a count of all matches (or with 0, "unknown"), only an empty page ends the list.
    const bool ended = total.value_or(0) > 0 && start >= *total;
    const size_t room = options_.browse_max_items - read;
    // Cut when the page overflows the room, or fills it exactly while more are expected. Example:
    // bound 100, 90 read, 10 new on the page: with a total of 100, start reaches 100, the list has
    // ended and nothing is cut; with a total of 200 it stops with ItemBound.
    const bool cut = objects.size() > room || (objects.size() == room && !ended);
    // Trims the page to the room, so read never exceeds browse_max_items.
    if (objects.size() > room) objects.resize(room);
    read += objects.size();
    // Each page reaches the sink before the next request is sent, so callers see objects as they
    // come.
    sink(std::move(objects));
    if (cut) {
      stopShort(BrowseShortfall::ItemBound, howFar());
      break;
    }
    if (ended) break;
  }
  // One summary line for all pages instead of one per page.
  if (repeated > 0)
    logf("upnp: Browse of \"%s\" on %s: %zu objects sent again dropped", object_id.c_str(),
         device.friendlyName().c_str(), repeated);
  // These counts describe a single page, not the whole list, so they are not passed on.
  out.number_returned.reset();
  out.total_matches.reset();
  return out;
}

// Queues a paging job and returns its ticket at once; the ticket is tied to requests_cancel_.
// After quit the ticket is still returned but nothing is queued, so page and done are never
// called.
std::shared_ptr<BrowseTicket> ControlPoint::browseChildrenLater(std::shared_ptr<const UpnpDevice> device,
                                                                std::string object_id, BrowsePage page,
                                                                BrowseDone done) {
  auto ticket = std::make_shared<BrowseTicket>(&requests_cancel_);
  {
    std::lock_guard<std::mutex> lock(browse_mutex_);
    if (browse_quit_) return ticket;
    browse_jobs_.push_back({std::move(device), std::move(object_id), ticket, std::move(page), std::move(done)});
    // A thread for every Browse no idle thread takes, up to the bound.
    if (browse_jobs_.size() > browse_idle_ && browse_threads_.size() < kBrowseThreads)
      browse_threads_.emplace_back([this] { browseThread(); });
  }
  // Called after the lock is released; it wakes one waiting worker, whether or not a new thread
  // was just started.
  browse_cv_.notify_one();
  return ticket;
}

// Worker loop: it counts itself idle while waiting so browseChildrenLater knows whether to start
// another thread, takes jobs in queue order, and keeps the ticket in browse_running_ while the job
// runs. It returns as soon as browse_quit_ is set, even with jobs still queued.
void ControlPoint::browseThread() {
  for (;;) {
    BrowseJob job;
    {
      std::unique_lock<std::mutex> lock(browse_mutex_);
      ++browse_idle_;
      browse_cv_.wait(lock, [&] { return browse_quit_ || !browse_jobs_.empty(); });
      --browse_idle_;
      if (browse_quit_) return;
      job = std::move(browse_jobs_.front());
      browse_jobs_.pop_front();
      // A ticket cancelled before its job started: the job is dropped and done is never called.
      if (job.ticket->cancelled()) continue;
      browse_running_.insert(job.ticket);
    }
    // Runs without the lock so other workers and callers can queue and take jobs meanwhile.
    runBrowse(job);
    std::lock_guard<std::mutex> lock(browse_mutex_);
    browse_running_.erase(job.ticket);
  }
}

// Pages on this worker thread and hands each page, then the final result, to deliver. The posted
// calls check the ticket when they run, so a cancel after posting still keeps them from reaching
// the caller. A timeout of 0 selects the default page time; a job without a device fails with "no
// media server" and sends no request.
void ControlPoint::runBrowse(BrowseJob& job) {
  const std::shared_ptr<BrowseTicket> ticket = job.ticket;
  const PageSink sink = [&](std::vector<DidlObject>&& objects) {
    if (!job.page) return;
    // The objects go into a shared vector so that copies of the posted function share them instead
    // of copying every object.
    deliver([ticket, page = job.page, objects = std::make_shared<std::vector<DidlObject>>(std::move(objects))] {
      if (!ticket->cancelled()) page(std::move(*objects));
    });
  };
  const BrowseResult browsed = job.device ? pageChildren(*job.device, job.object_id, sink, 0, ticket->http())
                                          : failedBrowse(BrowseFailure::ServerError, "no media server");
  // Without done the final result is dropped; pages were still delivered.
  if (!job.done) return;
  deliver([ticket, done = std::move(job.done), browsed] {
    if (!ticket->cancelled()) done(browsed);
  });
}

// Without a run loop fn runs at once on the calling thread; otherwise it is posted, and skipped
// when it runs if self_ has been released by then.
void ControlPoint::deliver(std::function<void()> fn) {
  if (!loop_) return fn();
  loop_->post([weak = std::weak_ptr<ControlPoint*>(self_), fn = std::move(fn)] {
    if (weak.lock()) fn();
  });
}

}  // namespace velk::platform::net
