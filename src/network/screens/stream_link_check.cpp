#include "network/screens/stream_link_check.h"

#include <string>

#include "network/page_fetch.h"
#include "network/screens/playback_failure.h"
#include "platform/core/log.h"
#include "platform/core/user_agent.h"

namespace velk {

namespace {

constexpr long kConnectTimeout_s = 5;
constexpr long kTotalTimeout_s = 10;

}  // namespace

StreamAnswer askStreamServer(const std::string& address, const CertificateTrust& trust,
                             const std::atomic<bool>* cancel) {
  StreamAnswer answer;
  if (!address.starts_with("http://") && !address.starts_with("https://")) return answer;
  PageFetchLimits limits;
  limits.max_body_bytes = 0;  // the status is all that is wanted: the first byte of a body ends it
  limits.connect_timeout_s = kConnectTimeout_s;
  limits.total_timeout_s = kTotalTimeout_s;
  limits.user_agent = platform::kMediaUserAgent;
  const PageFetch fetch = fetchPage(address, trust, limits, cancel);
  if (fetch.http_status >= 200 && fetch.http_status < 400) return answer;  // also a body cut off at the limit
  if (fetch.http_status >= 400) {
    answer.failure = failureOfHttpStatus(int(fetch.http_status));
    return answer;
  }
  // No answer: the transfer library's words go to the log only.
  logf("stream check %s: %s", address.c_str(), fetch.error.c_str());
  PlaybackFailure failure;
  failure.kind = fetch.timed_out ? PlaybackFailure::Kind::NotAnswering : PlaybackFailure::Kind::Unreachable;
  failure.stream = true;
  answer.failure = failure;
  return answer;
}

}  // namespace velk
