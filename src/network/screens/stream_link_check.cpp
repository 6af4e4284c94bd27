#include "network/screens/stream_link_check.h"

#include <utility>

#include "network/http_reply.h"
#include "network/page_fetch.h"
#include "platform/core/strformat.h"
#include "platform/ui/string_table.h"

namespace velk {

namespace {

constexpr long kConnectTimeout_s = 5;
constexpr long kTotalTimeout_s = 10;

}  // namespace

std::optional<StreamAnswer> askStreamServer(const std::string& address, const CertificateTrust& trust,
                                            const std::atomic<bool>* cancel) {
  if (!address.starts_with("http://") && !address.starts_with("https://")) return std::nullopt;
  PageFetchLimits limits;
  limits.max_body_bytes = 0;  // the status is all that is wanted: the first byte of a body ends it
  limits.connect_timeout_s = kConnectTimeout_s;
  limits.total_timeout_s = kTotalTimeout_s;
  const PageFetch fetch = fetchPage(address, trust, limits, cancel);
  StreamAnswer answer;
  answer.http_status = fetch.http_status;
  if (fetch.http_status >= 200 && fetch.http_status < 400) {
    answer.kind = StreamAnswer::Kind::Playable;  // also a body cut off at the limit
  } else if (fetch.http_status == 404 || fetch.http_status == 410) {
    answer.kind = StreamAnswer::Kind::NotFound;
  } else if (fetch.http_status >= 400) {
    answer.kind = StreamAnswer::Kind::Refused;
  } else {
    answer.kind = StreamAnswer::Kind::Unreachable;
    answer.detail = fetch.error;
  }
  return answer;
}

std::optional<std::string> streamFailureMessage(const StreamAnswer& answer) {
  using platform::ui::localizedString;
  std::string status = strformat("%ld", answer.http_status);
  if (const std::string_view phrase = reasonPhrase(int(answer.http_status)); phrase != "Unknown")
    status += " " + std::string(phrase);
  switch (answer.kind) {
    case StreamAnswer::Kind::Playable:
      return std::nullopt;
    case StreamAnswer::Kind::NotFound:
      return localizedString("TxtStreamNotFound") + "\n" + localizedString("TxtServerAnswered") + " " + status;
    case StreamAnswer::Kind::Refused:
      return localizedString("TxtStreamRefused") + "\n" + localizedString("TxtServerAnswered") + " " + status;
    case StreamAnswer::Kind::Unreachable:
      return localizedString("TxtStreamUnreachable") + (answer.detail.empty() ? "" : "\n" + answer.detail);
  }
  return std::nullopt;
}

}  // namespace velk
