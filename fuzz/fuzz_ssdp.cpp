// SSDP datagrams from the network: the message reader, the USN reader and the table's insert step
// must never crash, and the fix-ups keep their invariants.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/core/log.h"
#include "platform/net/ssdp_rules.h"
#include "platform/net/ssdp_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk::platform::net;
  velk::setLogEnabled(false);
  if (size < 4) return 0;
  const std::array<uint8_t, 4> sender{data[0], data[1], data[2], data[3]};
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

  const auto usn = readUsn(text);
  if (usn) check(!(usn->device && usn->service));
  const std::string fixed = fixRenderingControlUrn(text);
  check(fixed.size() <= text.size() + 1);
  fixLoopbackLocation(text, sender);

  const auto msg = readSsdpMessage(text);
  if (!msg) return 0;
  msg->maxAge_s();
  SsdpTable table;
  const auto first = table.apply(*msg, sender, 1900, 0);
  const auto again = table.apply(*msg, sender, 1900, 1);
  if (first.change == SsdpTable::Change::NewDevice || first.change == SsdpTable::Change::NewService ||
      first.change == SsdpTable::Change::NewOther) {
    check(again.change == SsdpTable::Change::Refreshed);
    check(again.entry.location == first.entry.location && again.entry.info.urn == first.entry.info.urn);
  }
  // Described, forgotten and announced again: the indexes behind eviction stay consistent.
  table.markDescribed(first.entry.info.uuid);
  if (table.forget(msg->header("USN"))) {
    check(!table.forget(msg->header("USN")) && table.entries().empty());
    check(table.apply(*msg, sender, 1900, 2).change == first.change);
  }
  table.expire(INT64_MAX / 2);
  check(table.entries().empty());
  return 0;
}
