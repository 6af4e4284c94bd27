/*
 * Checks that set_abort_request cuts short an FFmpeg_Init_AVdecoder open that is stuck on a server
 * which accepts the connection and never answers. The open runs on its own thread through
 * std::async. Once the server has accepted, the test confirms the open is still pending, raises
 * the global abort flag, and expects -1 within a second, with no handle and no stream table left
 * behind.
 */
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "avdecoder/alllib.h"
#include "support/loopback_servers.h"

namespace velk {
namespace {

TEST(AbortTest, OpenBlockedOnTheNetworkReturnsSoonAfterAbort) {
  test::StallingServer server;  // accepts the connection and never answers
  const std::string url = server.url("clip.mp4");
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
  // The extra 200 ms gives an unblocked open time to finish, so the still-pending check below
  // shows that it really is blocked.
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
  // The abort flag is process-wide, so it is cleared for later tests; decode_interrupt_cb reports
  // it back as 1 or 0.
  set_abort_request(0);
  EXPECT_EQ(decode_interrupt_cb(nullptr), 0);
}

}  // namespace
}  // namespace velk
