/*
 * Reads UPnP XML documents with pugixml: device descriptions, DIDL-Lite listings, LastChange and
 * property-set events, Browse answers and SOAP faults. Every reader first calls load(), which
 * checks the size bound, parses, then checks nesting with nestingDepth(), and reports a refusal
 * through refuse(). Elements are matched by their local name, so any namespace prefix is accepted.
 * The pugixml null node returned for a missing child yields "" text, so absent fields read as
 * empty strings rather than failing.
 */
#include "platform/net/upnp_xml.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstring>

#include <pugixml.hpp>

#include "platform/core/log.h"
#include "platform/core/strformat.h"

namespace velk::platform::net {

namespace {

// Element names without their namespace prefix ("dc:title" -> "title").
const char* localName(const pugi::xml_node& node) {
  const char* name = node.name();
  // The last colon counts, so "a:b:c" gives "c"; a name without a colon is returned as it is.
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node& node, const char* local) {
  return node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0;
}

pugi::xml_node child(const pugi::xml_node& parent, const char* local) {
  // Only the first direct child element with that local name is returned; deeper elements are
  // never searched.
  for (pugi::xml_node c : parent.children())
    if (isNamed(c, local)) return c;
  return {};
}

std::string childText(const pugi::xml_node& parent, const char* local) {
  return child(parent, local).child_value();
}

// The deepest element nesting of a document, walked without recursion; stops counting once it
// passes limit.
size_t nestingDepth(const pugi::xml_document& doc, size_t limit) {
  // The document's top element counts as depth 1. For example, <a><b/></a> reaches 2 at b; from b
  // the walk climbs to a, finds no sibling there either, reaches the document node and returns 2.
  size_t depth = 1;
  size_t deepest = 0;
  pugi::xml_node node = doc.first_child();
  while (node) {
    deepest = std::max(deepest, depth);
    // The walk stops once the limit is passed, so an oversized document costs no more than limit+1
    // levels of descent.
    if (deepest > limit) break;
    if (const pugi::xml_node first = node.first_child()) {
      node = first;
      ++depth;
      continue;
    }
    while (!node.next_sibling()) {
      node = node.parent();
      --depth;
      // Reaching the document node means every element has been visited.
      if (node == doc) return deepest;
    }
    node = node.next_sibling();
  }
  return deepest;
}

// Says why a document was refused: into *why when the caller collects the reason, else in the log.
__attribute__((format(printf, 2, 3))) void refuse(std::string* why, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vstrformat(fmt, args);
  va_end(args);
  // With a reason collector the text goes only there and is never logged.
  if (why) {
    *why = std::move(text);
  } else {
    logf("%s", text.c_str());
  }
}

// Loads a document; false (saying why, naming what) when it is too large, nested too deeply or
// not well formed. A cut document keeps what was read before the error its end causes.
bool load(pugi::xml_document& doc, std::string_view xml, const char* what, std::string* why = nullptr,
          bool cut = false) {
  // The size bound is checked before parsing, so an oversized buffer is never handed to pugixml.
  if (xml.size() > kMaxXmlBytes) {
    refuse(why, "upnp: %s of %zu bytes refused (limit %zu)", what, xml.size(), kMaxXmlBytes);
    return false;
  }
  const pugi::xml_parse_result result =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  // With cut, a parse error is tolerated and the tree pugixml built up to the error is kept, but
  // it still has to pass the depth check below.
  if (!result && !cut) {
    refuse(why, "upnp: malformed %s dropped: %s at offset %lld", what, result.description(),
         static_cast<long long>(result.offset));
    return false;
  }
  // The depth is checked after parsing, because values such as these documents are later walked
  // and destroyed node by node.
  if (nestingDepth(doc, kMaxXmlDepth) > kMaxXmlDepth) {
    refuse(why, "upnp: %s nested deeper than %zu elements refused", what, kMaxXmlDepth);
    return false;
  }
  return true;
}

// The services of a device and of its embedded devices, depth first in document order, walked
// with a stack of its own.
void collectServices(const pugi::xml_node& root_device, std::vector<ServiceDescription>& out) {
  std::vector<pugi::xml_node> pending{root_device};
  while (!pending.empty()) {
    const pugi::xml_node device = pending.back();
    pending.pop_back();
    for (pugi::xml_node s : child(device, "serviceList").children()) {
      if (!isNamed(s, "service")) continue;
      out.push_back({childText(s, "serviceType"), childText(s, "serviceId"), childText(s, "controlURL"),
                     childText(s, "eventSubURL"), childText(s, "SCPDURL")});
    }
    // Embedded devices are pushed, then their run is reversed, so the first one is popped first.
    // For example, embedded A and B sit on the stack as B, A; A and A's own embedded devices are
    // handled before B, which keeps document order depth first.
    const size_t first_embedded = pending.size();
    for (pugi::xml_node d : child(device, "deviceList").children())
      if (isNamed(d, "device")) pending.push_back(d);
    std::reverse(pending.begin() + std::ptrdiff_t(first_embedded), pending.end());
  }
}

}  // namespace

const ServiceDescription* DeviceDescription::service(std::string_view type_prefix) const {
  for (const auto& s : services)
    if (std::string_view(s.serviceType).substr(0, type_prefix.size()) == type_prefix) return &s;
  return nullptr;
}

std::optional<DeviceDescription> parseDeviceDescription(std::string_view xml, std::string* refusal) {
  pugi::xml_document doc;
  if (!load(doc, xml, "device description", refusal)) return std::nullopt;
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node device = child(root, "device");
  // The root name is checked after the device lookup; a null root simply yields no device.
  if (!isNamed(root, "root") || !device) {
    refuse(refusal, "upnp: device description without root/device dropped");
    return std::nullopt;
  }
  DeviceDescription d;
  d.UDN = childText(device, "UDN");
  d.friendlyName = childText(device, "friendlyName");
  d.deviceType = childText(device, "deviceType");
  d.URLBase = childText(root, "URLBase");
  // A friendly name and URLBase may be empty, but a missing UDN or deviceType refuses the whole
  // description.
  if (d.UDN.empty() || d.deviceType.empty()) {
    refuse(refusal, "upnp: device description without UDN or deviceType dropped");
    return std::nullopt;
  }
  collectServices(device, d.services);
  return d;
}

bool parseDidlLite(std::string_view utf8, std::vector<DidlObject>& out, bool items_only) {
  pugi::xml_document doc;
  if (!load(doc, utf8, "DIDL-Lite")) return false;
  const pugi::xml_node root = doc.document_element();
  if (!isNamed(root, "DIDL-Lite")) {
    logf("upnp: DIDL-Lite document with the root <%s> dropped", root.name());
    return false;
  }
  // Only direct children of the root are read; nested containers are not descended into. Other
  // elements are skipped silently.
  for (pugi::xml_node node : root.children()) {
    const bool container = isNamed(node, "container");
    if (!container && !isNamed(node, "item")) continue;
    if (container && items_only) continue;
    DidlObject object;
    object.container = container;
    object.id = node.attribute("id").value();
    object.parentID = node.attribute("parentID").value();
    object.title = childText(node, "title");
    object.upnpClass = childText(node, "class");
    for (pugi::xml_node res : node.children()) {
      if (!isNamed(res, "res")) continue;
      object.resources.push_back({res.child_value(), res.attribute("protocolInfo").value(),
                                  res.attribute("size").value(), res.attribute("duration").value(),
                                  res.attribute("bitrate").value(), res.attribute("nrAudioChannels").value()});
    }
    // The uri is taken from the last res element, so {a, b} gives b.
    if (!object.resources.empty()) object.uri = object.resources.back().uri;
    out.push_back(std::move(object));
  }
  return true;
}

std::optional<StateVariables> parseLastChange(std::string_view xml) {
  pugi::xml_document doc;
  if (!load(doc, xml, "LastChange")) return std::nullopt;
  const pugi::xml_node event = doc.document_element();
  if (!isNamed(event, "Event")) {
    logf("upnp: LastChange without Event dropped");
    return std::nullopt;
  }
  StateVariables vars;
  for (pugi::xml_node instance : event.children()) {
    if (!isNamed(instance, "InstanceID")) continue;
    for (pugi::xml_node var : instance.children())
      if (var.type() == pugi::node_element) vars[localName(var)] = var.attribute("val").value();
  }
  return vars;
}

std::optional<StateVariables> parsePropertySet(std::string_view xml) {
  pugi::xml_document doc;
  if (!load(doc, xml, "event")) return std::nullopt;
  const pugi::xml_node set = doc.document_element();
  if (!isNamed(set, "propertyset")) {
    logf("upnp: event without propertyset dropped");
    return std::nullopt;
  }
  StateVariables vars;
  for (pugi::xml_node property : set.children()) {
    if (!isNamed(property, "property")) continue;
    for (pugi::xml_node var : property.children()) {
      if (var.type() != pugi::node_element) continue;
      const std::string value = var.child_value();
      // The raw LastChange text is stored first. The expansion then goes in through map insert,
      // which does not overwrite keys already present, but a property read later does overwrite an
      // expanded value.
      vars[localName(var)] = value;
      if (std::strcmp(localName(var), "LastChange") == 0) {
        // A LastChange that fails to load is logged by load() and leaves only its raw text.
        if (auto expanded = parseLastChange(value)) vars.insert(expanded->begin(), expanded->end());
      }
    }
  }
  return vars;
}

}  // namespace velk::platform::net

namespace velk::platform::net {

namespace {

// A count of a Browse answer: decimal digits, blanks around them allowed, below 2^32.
std::optional<uint32_t> count(std::string_view text) {
  // Blanks are trimmed on both sides, so " 12\n" reads as 12; text that is empty or all blanks
  // gives nullopt.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
  uint32_t value = 0;
  // from_chars into uint32_t rejects a sign, any trailing text, and values of 2^32 or more through
  // its error code.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<BrowseResponse> parseBrowseResponse(std::string_view xml) {
  pugi::xml_document doc;
  if (!load(doc, xml, "Browse answer")) return std::nullopt;
  // Lookups on a null node give null nodes, so the chain can be read before the Envelope check
  // without failing.
  const pugi::xml_node body = child(doc.document_element(), "Body");
  const pugi::xml_node response = child(body, "BrowseResponse");
  if (!isNamed(doc.document_element(), "Envelope") || !response) {
    logf("upnp: Browse answer without BrowseResponse dropped");
    return std::nullopt;
  }
  BrowseResponse out;
  // Result is the element's text, so escaped DIDL-Lite arrives as one string for parseDidlLite.
  out.Result = child(response, "Result").child_value();
  out.NumberReturned = count(childText(response, "NumberReturned"));
  out.TotalMatches = count(childText(response, "TotalMatches"));
  return out;
}

std::optional<SoapFault> parseSoapFault(std::string_view xml, bool cut) {
  pugi::xml_document doc;
  std::string why;
  // The reason is collected into a local string and dropped, so nothing is logged on this path.
  if (!load(doc, xml, "SOAP fault", &why, cut)) return std::nullopt;
  const pugi::xml_node envelope = doc.document_element();
  const pugi::xml_node fault = child(child(envelope, "Body"), "Fault");
  if (!isNamed(envelope, "Envelope") || !fault) return std::nullopt;
  const pugi::xml_node error = child(child(fault, "detail"), "UPnPError");
  // When detail or UPnPError is missing, both texts are "" but a fault is still returned.
  return SoapFault{childText(error, "errorCode"), childText(error, "errorDescription")};
}

}  // namespace velk::platform::net
