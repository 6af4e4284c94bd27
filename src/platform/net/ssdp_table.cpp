/*
 * Keeps one SSDP entry per USN, created, refreshed or removed by apply() and dropped by expire()
 * or forget(). Each entry is also listed in a creation-order index, a per-sender index and a
 * per-uuid count, and erase() is the one place that removes all of these together. Eviction goes
 * through oldest(), which passes over entries whose uuid was marked by markDescribed() until
 * nothing else is left. Every public method takes mutex_, so the helpers run with it already held.
 */
#include "platform/net/ssdp_table.h"

namespace velk::platform::net {

SsdpTable::Result SsdpTable::apply(const SsdpMessage& msg, const std::array<uint8_t, 4>& sender,
                                   uint16_t sender_port, int64_t now_ms) {
  Result result;
  // Search requests never touch the table, and they come back Ignored with no refusal text.
  if (msg.kind == SsdpMessage::Kind::Search) return result;
  const std::string usn = msg.header("USN");
  const auto info = readUsn(usn);
  if (!info) {
    result.refusal = "a message with the USN \"" + usn + "\" ignored";
    return result;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (msg.kind == SsdpMessage::Kind::Notify) {
    const std::string nts = msg.header("NTS");
    // A byebye for an unknown USN, or any NTS other than alive or byebye, is Ignored without a
    // refusal.
    if (nts == "ssdp:byebye") {
      auto it = entries_.find(usn);
      if (it == entries_.end()) return result;
      result.change = Change::Removed;
      result.entry = erase(it);
      return result;
    }
    if (nts != "ssdp:alive") return result;
  }
  const auto max_age_s = msg.maxAge_s();
  if (!max_age_s) return result;
  // For example, now_ms 10,000 and max-age 1800 give 1,810,000.
  const int64_t expires_ms = now_ms + *max_age_s * 1000;
  if (auto it = entries_.find(usn); it != entries_.end()) {
    // A refresh moves only the cache time; LOCATION, sender and port keep what was stored when the
    // entry was created.
    it->second.expires_ms = expires_ms;
    result.change = Change::Refreshed;
    result.entry = it->second;
    return result;
  }
  // Room for the new entry: a sender holding its share gives up its own oldest entry; otherwise,
  // in a full table, the oldest entry of a device never described goes.
  if (auto mine = by_sender_.find(sender); mine != by_sender_.end() && mine->second.size() >= kMaxEntriesPerSender) {
    // any_described is true here, so a sender whose entries are all described still loses its
    // oldest one; the total does not grow, because one entry goes and one comes.
    result.evicted.push_back(erase(oldest(mine->second, true)));
  } else if (entries_.size() >= kMaxEntries) {
    // Across the whole table only undescribed entries can go; when there are none, the new USN is
    // refused rather than pushing out a described device.
    const auto victim = oldest(by_age_, false);
    if (victim == entries_.end()) {
      result.refusal = "table full of described devices, \"" + usn + "\" ignored";
      return result;
    }
    result.evicted.push_back(erase(victim));
  }
  SsdpEntry entry;
  entry.usn = usn;
  entry.info = *info;
  // The fix-ups run only on creation, so an entry stores the rewritten URN from the start.
  entry.info.urn = fixRenderingControlUrn(entry.info.urn);
  entry.location = msg.header("LOCATION");
  if (msg.kind == SsdpMessage::Kind::Response) entry.location = fixLoopbackLocation(entry.location, sender);
  entry.sender = sender;
  entry.sender_port = sender_port;
  entry.expires_ms = expires_ms;
  entry.order = next_order_++;
  // A root marker sets device as well, so it is reported as NewDevice; device is tested before
  // service.
  result.change = entry.info.device   ? Change::NewDevice
                  : entry.info.service ? Change::NewService
                                       : Change::NewOther;
  result.entry = entry;
  // All three indexes and the uuid count must be filled here, because erase() takes each of them
  // back out.
  by_age_.emplace(entry.order, usn);
  by_sender_[sender].emplace(entry.order, usn);
  ++uuid_entries_[entry.info.uuid];
  entries_.emplace(usn, std::move(entry));
  return result;
}

SsdpEntry SsdpTable::erase(Entries::iterator it) {
  // The entry is moved out before its map node is destroyed, because its order, sender and uuid
  // are still needed to clean up the indexes.
  SsdpEntry entry = std::move(it->second);
  entries_.erase(it);
  by_age_.erase(entry.order);
  if (auto s = by_sender_.find(entry.sender); s != by_sender_.end()) {
    s->second.erase(entry.order);
    if (s->second.empty()) by_sender_.erase(s);
  }
  // When a uuid's last entry goes, its described mark goes with it, so a device that comes back
  // later is treated as undescribed.
  if (auto u = uuid_entries_.find(entry.info.uuid); u != uuid_entries_.end() && --u->second == 0) {
    uuid_entries_.erase(u);
    described_.erase(entry.info.uuid);
  }
  return entry;
}

SsdpTable::Entries::iterator SsdpTable::oldest(const std::map<uint64_t, std::string>& order, bool any_described) {
  for (const auto& [age, usn] : order) {
    auto it = entries_.find(usn);
    // The lookup cannot miss, because every USN in an index also has a node in entries_.
    if (!described_.count(it->second.info.uuid)) return it;
  }
  if (any_described && !order.empty()) return entries_.find(order.begin()->second);
  return entries_.end();
}

std::vector<SsdpEntry> SsdpTable::expire(int64_t now_ms) {
  std::vector<SsdpEntry> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    // The next iterator is taken first because erase() invalidates it. An entry whose expires_ms
    // equals now_ms is kept.
    if (it->second.expires_ms < now_ms) gone.push_back(erase(it));
    it = next;
  }
  return gone;
}

bool SsdpTable::hasUuid(const std::string& uuid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uuid_entries_.count(uuid) != 0;
}

void SsdpTable::markDescribed(const std::string& uuid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only uuids with live entries are marked, so described_ never holds a uuid that uuid_entries_
  // lacks.
  if (uuid_entries_.count(uuid)) described_.insert(uuid);
}

bool SsdpTable::forget(const std::string& usn) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(usn);
  if (it == entries_.end()) return false;
  erase(it);
  return true;
}

std::vector<SsdpEntry> SsdpTable::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<SsdpEntry> out;
  // The copies are taken under the lock and come out in USN order.
  for (const auto& [usn, entry] : entries_) out.push_back(entry);
  return out;
}

}  // namespace velk::platform::net
