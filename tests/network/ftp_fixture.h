// A running FTP service on an ephemeral port over a fresh device root (media home made), with a
// counting file-change receiver. Clients run on worker threads while the loop is pumped.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "network/ftp_server.h"
#include "network/ftp_test_client.h"
#include "network/http_test_client.h"
#include "platform/core/runloop.h"
#include "support/paths.h"

namespace velk::test {

class CountingFtpNotify : public FTPServerNotify {
 public:
  void didReceiveFileListChanged() override { ++changes; }
  int changes = 0;
};

class FTPServiceTest : public ::testing::Test {
 protected:
  static constexpr const char* kMediaHome = "/var/mobile/Media";

  void SetUp() override {
    std::filesystem::create_directories(home);
    server = std::make_unique<FTPServer>(0, kMediaHome, &notify, root.path());
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    ASSERT_NE(server->port(), 0);
  }
  void TearDown() override { server.reset(); }

  // Runs fn (which uses blocking clients) on a worker thread while the loop serves.
  template <class F>
  auto withClient(F&& fn) {
    return whilePumping(loop.loop(), std::forward<F>(fn));
  }
  bool connectionsDrained(int timeout_ms = 5000) {
    return loop->runUntil([&] { return server->numberOfConnections() == 0; }, timeout_ms);
  }
  // Names in a host folder, hidden ones included.
  static std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::ScopedMainLoop loop;
  TempDir root;
  std::string home = root.path() + kMediaHome;
  CountingFtpNotify notify;
  std::unique_ptr<FTPServer> server;
};

}  // namespace velk::test
