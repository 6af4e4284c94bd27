// The control point's table of SSDP entries, one per USN, filled from "ssdp:alive" NOTIFY messages
// and search answers, with the discovery fix-ups applied when an entry is created.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/ssdp_rules.h"

namespace velk::platform::net {

struct SsdpEntry {
  std::string usn;
  UsnInfo info;          // info.urn carries the fixed URN text
  std::string location;  // as stored (search answers: loopback replaced by the sender)
  std::array<uint8_t, 4> sender{};  // IPv4 address, network order
  uint16_t sender_port = 0;
  int64_t expires_ms = 0;  // loop time after which the entry is dropped
};

class SsdpTable {
 public:
  enum class Change {
    Ignored,     // malformed, not an entry message, no max-age, or the table is full
    Refreshed,   // known USN: only its cache time moved
    NewDevice,   // a new entry with the device or root flag
    NewService,  // a new entry with the service flag
    NewOther,    // a new plain "uuid:X" entry
    Removed,     // "ssdp:byebye" for a known USN
  };
  struct Result {
    Change change = Change::Ignored;
    SsdpEntry entry;  // the entry as stored (or as it was, for Removed)
  };

  static constexpr size_t kMaxEntries = 4096;

  // Applies one message from sender (network-order bytes) at loop time now_ms.
  Result apply(const SsdpMessage& msg, const std::array<uint8_t, 4>& sender, uint16_t sender_port,
               int64_t now_ms);
  // Drops the entries whose cache time ran out; returns them.
  std::vector<SsdpEntry> expire(int64_t now_ms);
  // Whether any live entry carries this uuid.
  bool hasUuid(const std::string& uuid) const;
  std::vector<SsdpEntry> entries() const;

 private:
  mutable std::mutex mutex_;               // guards entries_
  std::map<std::string, SsdpEntry> entries_;  // by USN
};

}  // namespace velk::platform::net
