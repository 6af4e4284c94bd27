// What the stream catalogue page does with an address: the catalogue page to request, and for
// every navigation of its web view whether to load it as a catalogue page or to play it as a
// stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "network/resource_object.h"

namespace velk {

// The catalogue page: the server's address (scheme and host, optionally a path) followed by
// "wapstream.aspx?v=<app version>&app=<edition>"; a "/" is put between them when the server's
// address does not end in one. Nothing when the server address is not an http or https URL with
// a host (the page then has nothing to load).
std::optional<std::string> catalogueAddress(std::string_view server, std::string_view app_version, int edition);

struct LinkDecision {
  bool load = false;                      // the web view loads the address (a catalogue page)
  std::optional<ResourceObject> stream;   // a stream to play (never together with load)
};

// Decides one navigation to `url` and follows the catalogue's stream category in stream_type:
// - an address containing "aspx" is a catalogue page: it is loaded, and the character after its
//   first "t=" (a digit's value, any other character 0) becomes stream_type; an address ending
//   right after "t=" is ignored (not loaded, stream_type kept);
// - any other address is a stream: not loaded; "+" read as a blank, then percent-decoded (an
//   address whose escapes do not decode as UTF-8 is ignored); the text from the first "#" (after
//   "#forsys" is set aside) is the title, without its "#"s, and is cut from the address; the type
//   follows stream_type: 2 TV, 1 radio, 0 music, anything else unset.
LinkDecision decideCatalogueLink(std::string_view url, int& stream_type);

// Every non-overlapping occurrence of `what` in `text` removed, scanning left to right once.
std::string removeOccurrences(std::string_view text, std::string_view what);

}  // namespace velk
