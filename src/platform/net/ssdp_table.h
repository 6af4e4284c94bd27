// The control point's table of SSDP entries, one per USN, filled from "ssdp:alive" NOTIFY messages
// and search answers, with the discovery fix-ups applied when an entry is created. The table is
// bounded in all and per sending address; when a new entry finds no room, an older entry gives way
// (the sender's own oldest when it holds its share, else the oldest of a device never described),
// so a flood of made-up USNs cannot keep later devices out.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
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
  uint64_t order = 0;      // creation order within the table (older entries are smaller)
};

class SsdpTable {
 public:
  enum class Change {
    Ignored,     // malformed, not an entry message, no max-age, or no room (see refusal)
    Refreshed,   // known USN: only its cache time moved
    NewDevice,   // a new entry with the device or root flag
    NewService,  // a new entry with the service flag
    NewOther,    // a new plain "uuid:X" entry
    Removed,     // "ssdp:byebye" for a known USN
  };
  struct Result {
    Change change = Change::Ignored;
    SsdpEntry entry;  // the entry as stored (or as it was, for Removed)
    std::string refusal;  // why a message was ignored, for the log ("" when it was expected)
    std::vector<SsdpEntry> evicted;  // entries dropped to make room for this one
  };

  static constexpr size_t kMaxEntries = 4096;
  static constexpr size_t kMaxEntriesPerSender = 256;

  // Applies one message from sender (network-order bytes) at loop time now_ms.
  Result apply(const SsdpMessage& msg, const std::array<uint8_t, 4>& sender, uint16_t sender_port,
               int64_t now_ms);
  // Drops the entries whose cache time ran out; returns them.
  std::vector<SsdpEntry> expire(int64_t now_ms);
  // Whether any live entry carries this uuid.
  bool hasUuid(const std::string& uuid) const;
  // The device of this uuid was described: its entries give way to new ones only last.
  void markDescribed(const std::string& uuid);
  // Drops one entry (its next announcement creates it anew); false when it was not there.
  bool forget(const std::string& usn);
  std::vector<SsdpEntry> entries() const;

 private:
  using Sender = std::array<uint8_t, 4>;
  using Entries = std::map<std::string, SsdpEntry>;

  // Removes an entry and its traces in the indexes; returns it.
  SsdpEntry erase(Entries::iterator it);
  // The oldest entry in `order` (creation order -> USN) of a device not described, else the
  // oldest of all (when any_described) or none.
  Entries::iterator oldest(const std::map<uint64_t, std::string>& order, bool any_described);

  mutable std::mutex mutex_;  // guards every field below
  Entries entries_;           // by USN
  std::map<uint64_t, std::string> by_age_;                     // creation order -> USN
  std::map<Sender, std::map<uint64_t, std::string>> by_sender_;  // per sender: creation order -> USN
  std::map<std::string, size_t> uuid_entries_;                 // uuid -> how many entries carry it
  std::set<std::string> described_;                            // uuids described (with live entries)
  uint64_t next_order_ = 0;
};

}  // namespace velk::platform::net
