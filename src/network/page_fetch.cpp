/*
 * Fetches one page with libcurl and follows redirects itself, so CertificateTrust chooses
 * certificate checking for each hop's address. One easy handle is reset and configured anew on
 * every hop. appendBody collects the body under the size limit, and checkCancel is polled for
 * cancellation. After each transfer, the size, the curl result and the HTTP status decide, in that
 * order, between an error, a redirect and success.
 */
#include "network/page_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "network/certificate_trust.h"

namespace velk {

namespace {

void initCurlOnce() {
  static std::once_flag once;
  // call_once runs the global init a single time even when fetches start on several threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body;
  size_t limit;
  bool too_large = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->limit) {
    sink->too_large = true;
    // Returning fewer bytes than given makes libcurl end the transfer with a write error;
    // fetchPage then goes by too_large instead of that error. Example: with the 8 MiB limit, 10
    // bytes short of it, the next 16 KiB piece aborts.
    return 0;  // aborts the transfer
  }
  sink->body->append(data, bytes);
  return bytes;
}

int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  // A nonzero answer makes libcurl abort the transfer, which is then reported as a failed transfer
  // in out.error.
  return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

PageFetch fetchPage(const std::string& url, const CertificateTrust& trust, const PageFetchLimits& limits,
                    const std::atomic<bool>* cancel) {
  initCurlOnce();
  PageFetch out;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    out.error = "no transfer handle";
    return out;
  }
  std::string target = url;
  for (int hop = 0;; ++hop) {
    CURL* h = curl.get();
    // The reset drops every option of the previous hop, so each hop, its certificate checks
    // included, is set up from scratch.
    curl_easy_reset(h);
    out.body.clear();
    Sink sink{&out.body, limits.max_body_bytes};
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    // This is set on every hop, so a redirect to another scheme fails on the hop that reaches it.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // No signals are used for time-outs, since the fetch runs on a worker thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_s);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, limits.total_timeout_s);
    // An empty string accepts every encoding libcurl supports; the write callback sees decoded
    // bytes, so the limit counts the decoded page.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    if (!limits.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, limits.user_agent.c_str());
    if (cancel) {
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkCancel);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancel);
    }
    // Redirects are followed here, one hop at a time, so that each hop's host gets its own
    // certificate decision.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    const bool accept_any = trust.acceptsAnyCertificate(target);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, accept_any ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, accept_any ? 0L : 2L);

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    out.http_status = status;
    // An answer other than 2xx is reported as such, even with a body above the limit.
    if (sink.too_large && status >= 200 && status < 300) {
      out.error = "page larger than " + std::to_string(limits.max_body_bytes) + " bytes";
      out.body.clear();
      return out;
    }
    // A too-large answer that is not 2xx passes here despite its write error and is reported by
    // its status below.
    if (code != CURLE_OK && !sink.too_large) {
      out.timed_out = code == CURLE_OPERATION_TIMEDOUT;
      out.error = error_text[0] ? error_text : curl_easy_strerror(code);
      out.body.clear();
      return out;
    }
    if (status >= 300 && status < 400) {
      char* next = nullptr;
      // libcurl gives the absolute target even though it does not follow it; the text belongs to
      // the handle and is copied before the next reset.
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      if (!next) {
        out.error = "redirect without a location (HTTP " + std::to_string(status) + ")";
        out.body.clear();
        return out;
      }
      if (!limits.follow_redirects) {
        out.redirect_to = next;
        out.body.clear();
        return out;
      }
      // hop counts from 0, so with max_redirects 5, hops 0–4 follow their redirects and a redirect
      // on hop 5 is an error.
      if (hop >= limits.max_redirects) {
        out.error = "too many redirects";
        out.body.clear();
        return out;
      }
      target = next;
      continue;
    }
    // A 1xx status, or 0 when no status came, also ends here as an error.
    if (status < 200 || status >= 300) {
      out.error = "HTTP " + std::to_string(status);
      out.body.clear();
      return out;
    }
    out.ok = true;
    return out;
  }
}

}  // namespace velk
