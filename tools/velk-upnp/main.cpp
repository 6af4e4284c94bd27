// velk-upnp [--wait S] [--interface ADDR]
//   Searches for S seconds (default 5) and prints {"servers": [{"name", "udn", "location"}]}
//   for the media servers found.
// velk-upnp --wait S --browse NAME [--object ID] [--deadline S] [--interface ADDR]
//   Browses the direct children of object ID (default "0") on the media server named NAME, page by
//   page (at most 100,000 of them in 1,000 pages, each answer at most 1 MiB, all pages within the
//   deadline, default 60 s), and prints {"items": [{"title", "id", "container", "url"}]}; url is an
//   item's last res, "" for a container. When the server is not found or the Browse fails, "items"
//   is empty and "error" says why: {"kind": "not found" | "no answer" | "server error" | "bad
//   answer", "detail"} (detail names the time-out, status, the server's UPnP error or the bound
//   broken). A listing cut short by the deadline or the bounds lists what came and adds
//   "shortfall": {"kind": "deadline" | "item bound" | "page bound", "detail"} (how many objects
//   came, of how many when the server told).
// Each page of a Browse gets what is left of the wait plus a second (a server that does not answer
// ends the run within about a second of the wait), within the deadline; descriptions still loading
// are cancelled.
// --interface gives the IPv4 address of the interface multicast goes through (127.0.0.1 inside a
// private network namespace). Exit status 1 when the named server was not found, 3 when the Browse
// failed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "json_writer.h"
#include "platform/core/runloop.h"
#include "platform/net/control_point.h"
#include "platform/net/upnp_xml.h"

namespace {

using namespace velk::platform::net;
using velk::probe::JsonWriter;

int usage() {
  std::fprintf(stderr,
               "usage: velk-upnp [--wait S] [--interface ADDR] [--browse NAME [--object ID] [--deadline S]]\n");
  return 2;
}

DeviceList mediaServers(const ControlPoint& point) {
  DeviceList servers;
  for (const auto& d : point.rootDevices())
    if (d->deviceType() == kMediaServerType) servers.push_back(d);
  return servers;
}

}  // namespace

int main(int argc, char** argv) {
  double wait_s = 5;
  std::string browse_name;
  bool browsing = false;
  std::string object_id = "0";
  ControlPointOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--wait") {
      char* end = nullptr;
      wait_s = std::strtod(value.c_str(), &end);
      if (*end || wait_s < 0 || wait_s > 3600) return usage();
    } else if (arg == "--browse") {
      browse_name = value;
      browsing = true;
    } else if (arg == "--deadline") {
      char* end = nullptr;
      const double deadline_s = std::strtod(value.c_str(), &end);
      if (*end || !(deadline_s > 0) || deadline_s > 3600) return usage();
      options.browse_deadline_ms = int64_t(deadline_s * 1000);
    } else if (arg == "--object") {
      object_id = value;
    } else if (arg == "--interface") {
      options.multicast_if = value;
    } else {
      return usage();
    }
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(wait_s * 1000));
  velk::platform::MainLoop loop;
  ControlPoint point(options, &loop);
  if (!point.start()) return 1;
  point.setSearchUserAgent("VelkPlayer/1.0", "OSX");
  point.search();
  // Stop early once a browsed server is listed; otherwise search for the whole time.
  loop.runUntil(
      [&] {
        if (!browsing) return false;
        for (const auto& d : mediaServers(point))
          if (d->friendlyName() == browse_name) return true;
        return false;
      },
      int64_t(wait_s * 1000));
  const DeviceList servers = mediaServers(point);

  JsonWriter json;
  json.beginObject();
  int status = 0;
  if (!browsing) {
    json.key("servers").beginArray();
    for (const auto& d : servers) {
      json.beginObject();
      json.key("name").value(d->friendlyName().c_str());
      json.key("udn").value(d->udn().c_str());
      json.key("location").value(d->location.c_str());
      json.endObject();
    }
    json.endArray();
  } else {
    std::shared_ptr<const UpnpDevice> server;
    for (const auto& d : servers)
      if (d->friendlyName() == browse_name) server = d;
    std::vector<DidlObject> children;
    std::string error_kind, error_detail;
    BrowseShortfall shortfall = BrowseShortfall::None;
    std::string shortfall_detail;
    if (server) {
      const int64_t left_ms = std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      const BrowseResult browsed = point.browseChildren(*server, object_id, children, left_ms + 1000);
      if (!browsed.ok()) {
        error_kind = browseFailureName(browsed.failure);
        error_detail = browsed.error;
        std::fprintf(stderr, "velk-upnp: Browse of \"%s\" failed: %s: %s\n", object_id.c_str(), error_kind.c_str(),
                     error_detail.c_str());
        status = 3;
      } else if (browsed.shortfall != BrowseShortfall::None) {
        shortfall = browsed.shortfall;
        shortfall_detail = browsed.shortfall_detail;
        std::fprintf(stderr, "velk-upnp: Browse of \"%s\" stopped short: %s: %s\n", object_id.c_str(),
                     browseShortfallName(shortfall), shortfall_detail.c_str());
      }
    } else {
      error_kind = "not found";
      error_detail = "no media server named \"" + browse_name + "\"";
      std::fprintf(stderr, "velk-upnp: %s found\n", error_detail.c_str());
      status = 1;
    }
    json.key("items").beginArray();
    for (const auto& c : children) {
      json.beginObject();
      json.key("title").value(c.title.c_str());
      json.key("id").value(c.id.c_str());
      json.key("container").boolean(c.container);
      json.key("url").value(c.container ? "" : c.uri.c_str());
      json.endObject();
    }
    json.endArray();
    if (shortfall != BrowseShortfall::None) {
      json.key("shortfall").beginObject();
      json.key("kind").value(browseShortfallName(shortfall));
      json.key("detail").value(shortfall_detail.c_str());
      json.endObject();
    }
    if (!error_kind.empty()) {
      json.key("error").beginObject();
      json.key("kind").value(error_kind.c_str());
      json.key("detail").value(error_detail.c_str());
      json.endObject();
    }
  }
  json.endObject();
  point.stop();
  std::printf("%s\n", json.str().c_str());
  return status;
}
