#include "platform/net/ssdp_table.h"

#include "platform/core/log.h"

namespace velk::platform::net {

SsdpTable::Result SsdpTable::apply(const SsdpMessage& msg, const std::array<uint8_t, 4>& sender,
                                   uint16_t sender_port, int64_t now_ms) {
  Result result;
  if (msg.kind == SsdpMessage::Kind::Search) return result;
  const std::string usn = msg.header("USN");
  const auto info = readUsn(usn);
  if (!info) {
    logf("ssdp: ignoring a message with the USN \"%s\"", usn.c_str());
    return result;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (msg.kind == SsdpMessage::Kind::Notify) {
    const std::string nts = msg.header("NTS");
    if (nts == "ssdp:byebye") {
      auto it = entries_.find(usn);
      if (it == entries_.end()) return result;
      result.change = Change::Removed;
      result.entry = std::move(it->second);
      entries_.erase(it);
      return result;
    }
    if (nts != "ssdp:alive") return result;
  }
  const auto max_age_s = msg.maxAge_s();
  if (!max_age_s) return result;
  const int64_t expires_ms = now_ms + *max_age_s * 1000;
  if (auto it = entries_.find(usn); it != entries_.end()) {
    it->second.expires_ms = expires_ms;
    result.change = Change::Refreshed;
    result.entry = it->second;
    return result;
  }
  if (entries_.size() >= kMaxEntries) {
    logf("ssdp: table full, ignoring \"%s\"", usn.c_str());
    return result;
  }
  SsdpEntry entry;
  entry.usn = usn;
  entry.info = *info;
  entry.info.urn = fixRenderingControlUrn(entry.info.urn);
  entry.location = msg.header("LOCATION");
  if (msg.kind == SsdpMessage::Kind::Response) entry.location = fixLoopbackLocation(entry.location, sender);
  entry.sender = sender;
  entry.sender_port = sender_port;
  entry.expires_ms = expires_ms;
  result.change = entry.info.device   ? Change::NewDevice
                  : entry.info.service ? Change::NewService
                                       : Change::NewOther;
  result.entry = entry;
  entries_.emplace(usn, std::move(entry));
  return result;
}

std::vector<SsdpEntry> SsdpTable::expire(int64_t now_ms) {
  std::vector<SsdpEntry> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.expires_ms < now_ms) {
      gone.push_back(std::move(it->second));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

bool SsdpTable::hasUuid(const std::string& uuid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [usn, entry] : entries_)
    if (entry.info.uuid == uuid) return true;
  return false;
}

std::vector<SsdpEntry> SsdpTable::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<SsdpEntry> out;
  for (const auto& [usn, entry] : entries_) out.push_back(entry);
  return out;
}

}  // namespace velk::platform::net
