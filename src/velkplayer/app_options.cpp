/*
 * Parses velkplayer's command line into AppOptions and supplies the usage text. Arguments are read
 * left to right, and each flag that takes a value consumes the argument after it. The first bad
 * argument stops parsing, leaves a message in *error and returns no options. A repeated flag keeps
 * its last value.
 */
#include "velkplayer/app_options.h"

#include <cstring>

#include "network/stream_links.h"

namespace velk {

std::string appUsage() {
  return "usage: velkplayer [--root DIR] [--device phone|pad] [--resources DIR] [--catalogue URL]\n"
         "                  [--help]\n"
         "  --root DIR        the device's file system root (default: $VELK_ROOT, else\n"
         "                    $XDG_DATA_HOME/velkplayer/device); the media home is\n"
         "                    DIR/var/mobile/Media\n"
         "  --device KIND     phone (320 x 480, the default) or pad (768 x 1024)\n"
         "  --resources DIR   the folder of images, strings, shaders and the upload page\n"
         "  --catalogue URL   the stream catalogue server (http or https, a host and\n"
         "                    optionally a path); its page wapstream.aspx is what the\n"
         "                    menu's stream button shows. Without one that page fails\n"
         "                    to load\n"
         "  --help            this text\n";
}

std::optional<AppOptions> parseAppOptions(int argc, const char* const* argv, std::string* error) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the consumed value, so the loop's ++i lands on the next flag. A missing or
    // empty value is an error; for example, a trailing "--root" gives "--root needs a value".
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc || std::strlen(argv[i + 1]) == 0) {
        *error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    // Only sets a flag and keeps parsing, so a later bad argument still fails the whole parse.
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--root") {
      if (!(o.root = value("--root"))) return std::nullopt;
    } else if (a == "--resources") {
      if (!(o.resources = value("--resources"))) return std::nullopt;
    } else if (a == "--catalogue") {
      if (!(o.catalogue = value("--catalogue"))) return std::nullopt;
      // Only whether catalogueAddress accepts the string matters here; a rejected URL fails the
      // parse with the URL quoted.
      if (!catalogueAddress(*o.catalogue, "", 0)) {
        *error = "--catalogue takes an http or https URL with a host, not " + *o.catalogue;
        return std::nullopt;
      }
    } else if (a == "--device") {
      auto v = value("--device");
      if (!v) return std::nullopt;
      // Only the exact words phone and pad are accepted; any other spelling or case is an error.
      if (*v == "phone") o.device = platform::device::DeviceKind::Phone;
      else if (*v == "pad") o.device = platform::device::DeviceKind::Pad;
      else {
        *error = "--device takes phone or pad, not " + *v;
        return std::nullopt;
      }
    } else {
      *error = "unknown argument " + a;
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace velk
