/*
 * Locates the app's bundled resources. It tries the VELK_RESOURCES folder, then "resources" or
 * "share/velkplayer" beside the executable and in each folder above it, and finally the
 * source-tree path built in at compile time. setupBuiltInDocroot points a device-path link at the
 * docroot folder found this way and has the server serve that folder.
 */
#include "network/builtin_docroot.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "network/http_server.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"

namespace velk {

namespace fs = std::filesystem;

std::string builtInResourcePath(const std::string& relative) {
  std::error_code ec;
  if (const char* resources = std::getenv("VELK_RESOURCES"); resources && *resources) {
    fs::path path = fs::path(resources) / relative;
    if (fs::exists(path, ec)) return path.string();
  }
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      for (const char* sub : {"resources", "share/velkplayer"}) {
        fs::path candidate = dir / sub / relative;
        if (fs::exists(candidate, ec)) return candidate.string();
      }
      // parent_path of "/" is "/" itself, so the walk would never end without this break.
      if (dir == dir.root_path()) break;
    }
  }
  return std::string(VELK_SOURCE_DIR) + "/resources/" + relative;
}

std::string builtInDocrootFolder() { return builtInResourcePath("docroot"); }

void HTTPServer::setupBuiltInDocroot() {
  const std::string bundle = builtInDocrootFolder();
  const fs::path link = platform::hostPath(kDocrootLinkDevicePath);
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link or a leftover real folder is also
  // removed before relinking.
  if (fs::symlink_status(link, ec).type() != fs::file_type::not_found) {
    fs::remove_all(link, ec);
    if (ec) logf("Can not remove old docroot: %s", ec.message().c_str());
  }
  fs::create_directories(link.parent_path(), ec);
  fs::create_directory_symlink(bundle, link, ec);
  if (ec) logf("Can not link docroot %s: %s", link.c_str(), ec.message().c_str());
  // The bundle is served directly, so a link that failed is only logged.
  setDocumentRoot(bundle);
}

}  // namespace velk
