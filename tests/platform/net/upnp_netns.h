// Running a test inside a private network namespace (`unshare -n`) with loopback up, a real
// minidlna serving a generated clip there, and announcements sent to the SSDP group. A test that calls IN_NETNS() first re-runs itself in
// the namespace and is skipped, with the reason, where the namespace is refused or minidlna is
// missing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback_servers.h"
#include "support/paths.h"

namespace velk::test {

namespace fs = std::filesystem;

inline bool insideNamespace() { return std::getenv("VELK_IN_NETNS") != nullptr; }

// Outside: re-runs the current test in a new network namespace, where loopback is the only
// interface, and reports its outcome. Inside: brings lo up and returns true so the test body runs.
inline bool enterNetworkNamespace(std::string& skip_reason) {
  if (insideNamespace()) {
    if (std::system("ip link set lo up") != 0) {
      ADD_FAILURE() << "ip link set lo up failed";
      return false;
    }
    return true;
  }
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
    skip_reason = "unshare -n is refused here (needs root or user namespaces)";
    return false;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string cmd = "VELK_IN_NETNS=1 unshare -n " + fs::read_symlink("/proc/self/exe").string() +
                          " --gtest_filter=" + info->test_suite_name() + "." + info->name() + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pipe ? pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << "did not pass inside the namespace:\n" << out;
  return false;
}

// enterNetworkNamespace for a test that needs minidlna there.
inline bool enterNamespace(std::string& skip_reason) {
  if (!insideNamespace() && std::system("command -v minidlnad >/dev/null 2>&1") != 0) {
    skip_reason = "minidlnad is not installed";
    return false;
  }
  return enterNetworkNamespace(skip_reason);
}

#define VELK_RUN_IN_NAMESPACE(enter)                         \
  do {                                                       \
    std::string skip_reason;                                 \
    if (!enter(skip_reason)) {                               \
      if (!skip_reason.empty()) GTEST_SKIP() << skip_reason; \
      return;                                                \
    }                                                        \
  } while (0)
#define IN_NETNS() VELK_RUN_IN_NAMESPACE(::velk::test::enterNamespace)
// The test body runs in a namespace of its own, with loopback only (no minidlna needed).
#define IN_NETWORK_NAMESPACE() VELK_RUN_IN_NAMESPACE(::velk::test::enterNetworkNamespace)

// A port nobody listens on: the system's choice for a listener that is closed again at once.
inline uint16_t freePort() {
  const LoopbackListener listener;
  return uint16_t(listener.port());
}

// minidlna with its own config, database and a media folder holding one generated clip; with
// tracks, also a second media folder "Music" of that many tiny WAV files named "track NNNN.wav"
// (hard links of one file, so that thousands are made in a moment).
class MiniDlna {
 public:
  explicit MiniDlna(size_t tracks = 0) : dir_(tmp_.path()) {
    fs::create_directories(dir_ / "media" / "Clips");
    fs::create_directories(dir_ / "db");
    clip_ = dir_ / "media" / "Clips" / "clip.mp4";
    const std::string ff = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=10:duration=1 "
                           "-c:v libx264 -pix_fmt yuv420p -bitexact " + clip_.string();
    generated_ = std::system(ff.c_str()) == 0;
    std::string music;
    if (tracks > 0) {
      const fs::path folder = dir_ / "Music";
      fs::create_directories(folder);
      const fs::path first = folder / "track 0000.wav";
      const std::string tone = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=0.05:sample_rate=8000 "
                               "-bitexact '" + first.string() + "'";
      generated_ = generated_ && std::system(tone.c_str()) == 0;
      for (size_t i = 1; generated_ && i < tracks; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "track %04zu.wav", i);
        std::error_code ec;
        fs::create_hard_link(first, folder / name, ec);
        generated_ = !ec;
      }
      music = "\nmedia_dir=A," + folder.string();
    }
    port_ = freePort();
    std::ofstream(dir_ / "minidlna.conf") << "port=" << port_ << "\nnetwork_interface=lo\nmedia_dir=V,"
                                          << (dir_ / "media").string() << music
                                          << "\ndb_dir=" << (dir_ / "db").string() << "\nlog_dir=" << dir_.string()
                                          << "\nfriendly_name=TestServer\ninotify=no\nnotify_interval=10\n";
  }
  ~MiniDlna() { stop(); }
  bool generated() const { return generated_; }
  const fs::path& clip() const { return clip_; }

  void start() {
    pid_ = fork();
    if (pid_ == 0) {
      const std::string conf = (dir_ / "minidlna.conf").string();
      const std::string pidfile = (dir_ / "minidlna.pid").string();
      execlp("minidlnad", "minidlnad", "-f", conf.c_str(), "-P", pidfile.c_str(), "-S", nullptr);
      _exit(127);
    }
  }
  // SIGTERM: minidlna says ssdp:byebye on its way out.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  TempDir tmp_;
  fs::path dir_;
  fs::path clip_;
  bool generated_ = false;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Sends SSDP NOTIFYs to the multicast group over lo every 200 ms while it lives.
class Announcer {
 public:
  explicit Announcer(std::vector<std::string> notifies) : notifies_(std::move(notifies)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Announcer() {
    quit_ = true;
    thread_.join();
  }

 private:
  void run() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    while (!quit_) {
      for (const auto& n : notifies_) sendto(fd, n.data(), n.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    close(fd);
  }
  const std::vector<std::string> notifies_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace velk::test
