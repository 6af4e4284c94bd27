// velk-serve --root DIR [--port N] [--ftp-port N]: runs the HTTP transfer service over the media
// home of the device root DIR (DIR/var/mobile/Media, made when missing) and the FTP service, whose
// "/" is DIR and whose sessions start in the media home.
// velk-serve --home DIR [--port N]: the HTTP transfer service alone, over the folder DIR.
// Prints {"port": N, "ftp_port": N or null, "home": "...", "docroot": "..."} once listening; runs
// until SIGINT or SIGTERM. Ports default to 8080 (HTTP) and 2121 (FTP); 0 takes any free port.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/signal_set.hpp>

#include "folder_file_service.h"
#include "network/builtin_docroot.h"
#include "network/ftp_server.h"
#include "network/http_server.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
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
  std::fprintf(stderr,
               "usage: velk-serve --root DIR [--port N] [--ftp-port N]\n"
               "       velk-serve --home DIR [--port N]\n");
  return 2;
}

// The folder, absolute and normalised, without a trailing slash.
std::string absoluteFolder(const std::string& path) {
  std::error_code ec;
  std::string folder = std::filesystem::absolute(path, ec).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

constexpr const char* kMediaHome = "/var/mobile/Media";

// FTP changes to the files are only logged.
class LoggingFtpNotify : public velk::FTPServerNotify {
 public:
  void didReceiveFileListChanged() override { velk::logf("didReceiveFileListChanged"); }
};

}  // namespace

int main(int argc, char** argv) {
  std::string home, root;
  long port = 8080, ftp_port = velk::FTPServer::kDefaultPort;
  bool ftp_port_given = false;
  auto parsePort = [](const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && !*end && out >= 0 && out <= 65535;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], port)) return usage();
    } else if (arg == "--ftp-port" && i + 1 < argc) {
      if (!parsePort(argv[++i], ftp_port)) return usage();
      ftp_port_given = true;
    } else {
      return usage();
    }
  }
  std::error_code ec;
  if (home.empty() == root.empty() || (!home.empty() && ftp_port_given)) return usage();
  if (!root.empty()) {
    if (!std::filesystem::is_directory(root, ec)) return usage();
    root = absoluteFolder(root);
    velk::platform::setDeviceRoot(root);
    home = velk::platform::hostPath(kMediaHome);
    std::filesystem::create_directories(home, ec);
  }
  if (!std::filesystem::is_directory(home, ec)) return usage();
  home = absoluteFolder(home);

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
  LoggingFtpNotify ftp_notify;
  std::unique_ptr<velk::FTPServer> ftp;
  if (!root.empty()) {
    ftp = std::make_unique<velk::FTPServer>(uint16_t(ftp_port), kMediaHome, &ftp_notify, root);
    if (!ftp->start(&error)) {
      std::fprintf(stderr, "velk-serve: FTP: %s\n", error.c_str());
      return 1;
    }
  }
  const std::string ftp_port_text = ftp ? std::to_string(ftp->port()) : "null";
  std::printf("{\"port\": %u, \"ftp_port\": %s, \"home\": %s, \"docroot\": %s}\n",
              unsigned(server.port()), ftp_port_text.c_str(), jsonString(home).c_str(),
              jsonString(server.documentRoot()).c_str());
  std::fflush(stdout);

  boost::asio::signal_set signals(loop.io(), SIGINT, SIGTERM);
  signals.async_wait([&loop](const boost::system::error_code&, int) { loop.stop(); });
  std::signal(SIGPIPE, SIG_IGN);
  loop.run();
  if (ftp) ftp->stop();
  server.stop();
  return 0;
}
