#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "avdecoder/alllib.h"

namespace velk {
namespace {

// A listener on 127.0.0.1 that accepts connections and never answers them.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this] {
      int client = accept(fd_, nullptr, nullptr);
      if (client >= 0) {
        accepted_ = true;
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(client);
      }
    });
  }
  ~SilentServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  bool accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> accepted_{false}, stop_{false};
  std::thread thread_;
};

TEST(AbortTest, OpenBlockedOnTheNetworkReturnsSoonAfterAbort) {
  SilentServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/clip.mp4";
  TVideoProperties props;
  StreamTitle* table = nullptr;
  auto opening = std::async(std::launch::async, [&] {
    return FFmpeg_Init_AVdecoder(url.c_str(), &props, &table, 1, -1, -1, -1, 1);
  });
  // Wait until the open is connected and waiting for an answer that never comes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.accepted() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(server.accepted());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(opening.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  auto aborted_at = std::chrono::steady_clock::now();
  set_abort_request(1);
  ASSERT_EQ(opening.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto elapsed = std::chrono::steady_clock::now() - aborted_at;
  EXPECT_EQ(opening.get(), -1);
  EXPECT_LT(elapsed, std::chrono::seconds(1));
  EXPECT_EQ(props.AVDecoderHnd, nullptr);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(decode_interrupt_cb(nullptr), 1);
  set_abort_request(0);
  EXPECT_EQ(decode_interrupt_cb(nullptr), 0);
}

}  // namespace
}  // namespace velk
