// Fetching a web page over http or https for the web view. Certificates are verified as usual,
// except for the hosts the certificate policy trusts (the catalogue server and the stream hosts it
// handed over); the decision is made for each request and for each redirect hop on its own, never
// for the whole process.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace velk {

class CertificateTrust;

struct PageFetch {
  bool ok = false;
  std::string body;         // the page, when ok
  std::string error;        // what went wrong, when not ok and not redirected
  std::string redirect_to;  // the absolute address the server sent the request to, when not following
  long http_status = 0;     // the status of the last answer, 0 when none came
  bool timed_out = false;   // the transfer was given up at a time limit
};

struct PageFetchLimits {
  size_t max_body_bytes = 8 * 1024 * 1024;
  // Followed here, or (false) answered with redirect_to for the caller to decide about.
  bool follow_redirects = true;
  int max_redirects = 5;
  long connect_timeout_s = 15;
  long total_timeout_s = 60;
  std::string user_agent;  // sent as User-Agent when not empty
};

// Fetches `url` (http or https only) and follows redirects up to the limit (or reports the first
// one, see follow_redirects); a reply other than 2xx ("HTTP <status>", whatever its body's size),
// a body above the limit, a time-out or a certificate that does not verify (for a host the
// policy does not trust) is an error. Blocks: call it off the main thread. Setting *cancel ends
// the transfer early with an error.
PageFetch fetchPage(const std::string& url, const CertificateTrust& trust, const PageFetchLimits& limits = {},
                    const std::atomic<bool>* cancel = nullptr);

}  // namespace velk
