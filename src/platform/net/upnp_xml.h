// Readers of the UPnP XML documents the control point receives: device descriptions, DIDL-Lite
// browse results and event property sets (with their LastChange expanded). All of them are
// untrusted input: a document over kMaxXmlBytes, nested deeper than kMaxXmlDepth elements,
// malformed or truncated is refused with a log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::platform::net {

inline constexpr size_t kMaxXmlBytes = 1 << 20;
// Real descriptions, DIDL-Lite and event bodies nest about ten elements deep.
inline constexpr size_t kMaxXmlDepth = 64;

struct ServiceDescription {
  std::string serviceType;  // "urn:schemas-upnp-org:service:ContentDirectory:1"
  std::string serviceId;
  std::string controlURL;   // as written (may be relative to the description's address)
  std::string eventSubURL;
  std::string SCPDURL;
};

struct DeviceDescription {
  std::string UDN;  // "uuid:..."
  std::string friendlyName;
  std::string deviceType;
  std::string URLBase;  // empty when the description has none
  // The root device's services, then those of its embedded devices, in document order.
  std::vector<ServiceDescription> services;

  const ServiceDescription* service(std::string_view type_prefix) const;
};

// A refused description is logged, or when refusal is given, the reason is stored there instead.
std::optional<DeviceDescription> parseDeviceDescription(std::string_view xml, std::string* refusal = nullptr);

struct DidlResource {
  std::string uri;
  std::string protocolInfo;
  std::string size;
  std::string duration;
  std::string bitrate;
  std::string nrAudioChannels;
};

// A child of a container as a browse returns it.
struct DidlObject {
  bool container = false;
  std::string id;
  std::string parentID;
  std::string title;      // dc:title
  std::string upnpClass;  // upnp:class
  std::vector<DidlResource> resources;
  std::string uri;  // the last res element's URI in document order; "" without one
};

// Appends the containers and items of a DIDL-Lite document to out, in document order (items only
// when items_only). Returns false, appending nothing, for a refused document.
bool parseDidlLite(std::string_view utf8, std::vector<DidlObject>& out, bool items_only = false);

using StateVariables = std::map<std::string, std::string>;

// A LastChange value (<Event><InstanceID val="0"><TransportState val="STOPPED"/>...): each
// variable of the instances with its "val".
std::optional<StateVariables> parseLastChange(std::string_view xml);

// A GENA event body (e:propertyset): each property's variable with its text; a LastChange
// variable is kept and also expanded into the variables it carries.
std::optional<StateVariables> parsePropertySet(std::string_view xml);

}  // namespace velk::platform::net

namespace velk::platform::net {

// The outputs of a SOAP BrowseResponse. A count is nullopt when it is missing or not a decimal
// number below 2^32.
struct BrowseResponse {
  std::string Result;  // DIDL-Lite
  std::optional<uint32_t> NumberReturned;
  std::optional<uint32_t> TotalMatches;
};

// A SOAP BrowseResponse; nullopt for a refused document or a fault.
std::optional<BrowseResponse> parseBrowseResponse(std::string_view xml);

// The UPnP error a SOAP fault carries (s:Fault/detail/UPnPError); each text is "" when missing.
struct SoapFault {
  std::string errorCode;         // "701"
  std::string errorDescription;  // "No such object"
};

// A SOAP fault's UPnP error; nullopt when the document is refused or is not a fault. Never logs:
// the caller reports the failed call. With cut, xml is the start of a longer document (an answer
// cut at the size bound): what it holds up to the cut is read, a text cut off included.
std::optional<SoapFault> parseSoapFault(std::string_view xml, bool cut = false);

}  // namespace velk::platform::net
