// velk-serve --home DIR [--port N]: runs the HTTP transfer service over a folder for real
// clients (curl, a browser). Prints {"port": N, "home": "...", "docroot": "..."} once listening;
// runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <boost/asio/signal_set.hpp>

#include "folder_file_service.h"
#include "network/builtin_docroot.h"
#include "network/http_server.h"
#include "platform/core/runloop.h"

namespace {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

int usage() {
  std::fprintf(stderr, "usage: velk-serve --home DIR [--port N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home;
  long port = 8080;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (!end || *end || port < 0 || port > 65535) return usage();
    } else {
      return usage();
    }
  }
  std::error_code ec;
  if (home.empty() || !std::filesystem::is_directory(home, ec)) return usage();
  home = std::filesystem::absolute(home, ec).lexically_normal().string();
  while (home.size() > 1 && home.back() == '/') home.pop_back();

  velk::platform::MainLoop& loop = velk::platform::MainLoop::main();
  velk::tools::FolderFileService service(home);
  velk::HTTPServer server;
  server.setPort(uint16_t(port));
  server.setDocumentRoot(velk::builtInDocrootFolder());
  server.setTemporaryDirectory(std::filesystem::temp_directory_path(ec).string());
  server.setFileService(&service);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "velk-serve: %s\n", error.c_str());
    return 1;
  }
  std::printf("{\"port\": %u, \"home\": %s, \"docroot\": %s}\n", unsigned(server.port()),
              jsonString(home).c_str(), jsonString(server.documentRoot()).c_str());
  std::fflush(stdout);

  boost::asio::signal_set signals(loop.io(), SIGINT, SIGTERM);
  signals.async_wait([&loop](const boost::system::error_code&, int) { loop.stop(); });
  std::signal(SIGPIPE, SIG_IGN);
  loop.run();
  server.stop();
  return 0;
}
