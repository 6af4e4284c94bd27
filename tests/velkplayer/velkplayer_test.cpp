// The velkplayer binary: its options, and runs under a private Xvfb display that end on SIGTERM,
// SIGINT or the window's close with the media records saved, also while a file plays. The window
// tests need Xvfb and are skipped without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/command.h"
#include "support/paths.h"
#include "support/process_usage.h"
#include "support/xvfb.h"

namespace velk {
namespace {

std::string binary() { return test::binaryDir() + "/src/velkplayer/velkplayer"; }

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Velkplayer, HelpAndBadOptions) {
  const std::string help = test::runCommand(binary() + " --help; echo rc=$?");
  EXPECT_NE(help.find("--root DIR"), std::string::npos) << help;
  EXPECT_NE(help.find("--device KIND"), std::string::npos);
  EXPECT_NE(help.find("--resources DIR"), std::string::npos);
  EXPECT_NE(help.find("rc=0"), std::string::npos);
  for (const char* bad : {"--device tv", "--root", "--frobnicate"})
    EXPECT_NE(test::runCommand(binary() + " " + bad + " 2>/dev/null; echo rc=$?").find("rc=2"), std::string::npos) << bad;
}

// The screen of the private display; the app's phone window (320 x 480) is centred on it.
constexpr int kScreenWidth = 800, kScreenHeight = 600;
constexpr int kWindowX = (kScreenWidth - 320) / 2, kWindowY = (kScreenHeight - 480) / 2;

const test::Xvfb& server() {
  static test::Xvfb xvfb(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24");
  return xvfb;
}

// The app on its own root, its standard error in a file.
class RunningApp {
 public:
  RunningApp(const std::string& root, const std::string& log) {
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      execl(binary().c_str(), "velkplayer", "--root", root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~RunningApp() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it has not ended within the time.
  int waitExit(int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

bool waitFor(const std::function<bool()>& done, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

TEST(Velkplayer, EndsOnAStopSignalWithTheRecordsSaved) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    test::TempDir root;
    const std::string home = root.path() + "/var/mobile/Media";
    std::filesystem::create_directories(home);
    std::ofstream(home + "/clip.mp4") << "x";
    const std::string log = root.path() + "/app.log";
    RunningApp app(root.path(), log);
    ASSERT_TRUE(waitFor([&] { return readFile(log).find("running on device root") != std::string::npos; }, 30000))
        << readFile(log);
    EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/VelkPlayer"));
    EXPECT_FALSE(std::filesystem::exists(home + "/record"));
    kill(app.pid(), sig);
    EXPECT_EQ(app.waitExit(30000), 0) << readFile(log);
    EXPECT_TRUE(std::filesystem::exists(home + "/record")) << readFile(log);
    EXPECT_NE(readFile(home + "/record").find("<plist"), std::string::npos);
  }
}

// The stored position (whole seconds) of the record whose line names the file; -1 without one.
// A record line: width, height, position, duration, ..., the key (the path without slashes), ...
int storedPosition(const std::string& record_file, const std::string& name) {
  const std::string text = readFile(record_file);
  const size_t key = text.find("varmobileMedia" + name + ",");
  if (key == std::string::npos) return -1;
  const size_t line = text.rfind("<string>", key);
  if (line == std::string::npos) return -1;
  int width = 0, height = 0, position = -1;
  if (std::sscanf(text.c_str() + line + 8, "%d,%d,%d,", &width, &height, &position) != 3) return -1;
  return position;
}

// Files -> a tap on the file -> the app ends while it plays, many times: on the engine's path
// (its display thread draws through the window's GL context) and on the system player's, by
// SIGTERM, SIGINT and the window's close. Every run ends cleanly with the position it reached
// saved in the file's record.
TEST(Velkplayer, EndsDuringPlaybackWithoutACrashAndWithTheRecordSaved) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  test::TempDir media;
  const std::string mkv = media.path() + "/clip.mkv";
  test::runCommand("ffmpeg -nostdin -loglevel error -y -i '" + test::fixturePath("play_10s.mp4") + "' -c copy '" + mkv +
                   "'");
  ASSERT_TRUE(std::filesystem::exists(mkv));
  enum class End { Term, Int, Close };
  struct Run {
    const char* file;
    End end;
  };
  const Run runs[] = {{"clip.mkv", End::Term}, {"clip.mkv", End::Term}, {"clip.mp4", End::Term},
                      {"clip.mkv", End::Close}, {"clip.mkv", End::Term}, {"clip.mkv", End::Int},
                      {"clip.mp4", End::Close}, {"clip.mkv", End::Term}};
  for (size_t i = 0; i < std::size(runs); ++i) {
    const Run& run = runs[i];
    SCOPED_TRACE(std::to_string(i) + ": " + run.file);
    test::TempDir root;
    const std::string home = root.path() + "/var/mobile/Media";
    std::filesystem::create_directories(home);
    std::filesystem::create_symlink(std::string(run.file) == "clip.mkv" ? mkv : test::fixturePath("play_10s.mp4"),
                                    home + "/" + run.file);
    const std::string log = root.path() + "/app.log";
    RunningApp app(root.path(), log);
    ASSERT_TRUE(waitFor([&] { return readFile(log).find("running on device root") != std::string::npos; }, 30000))
        << readFile(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int idle_threads = test::threadCount(std::to_string(app.pid()));
    // Files, then the only row of the media home.
    ASSERT_TRUE(server().click(kWindowX + 90, kWindowY + 145));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(server().click(kWindowX + 130, kWindowY + 68));
    // The playback's threads run; then it plays on for a while (its position reaches the record
    // once a second).
    ASSERT_TRUE(waitFor([&] { return test::threadCount(std::to_string(app.pid())) >= idle_threads + 3; }, 30000)) << readFile(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    switch (run.end) {
      case End::Term: kill(app.pid(), SIGTERM); break;
      case End::Int: kill(app.pid(), SIGINT); break;
      case End::Close: ASSERT_TRUE(server().closeWindow("VelkPlayer")); break;
    }
    ASSERT_EQ(app.waitExit(30000), 0) << readFile(log);
    EXPECT_GE(storedPosition(home + "/record", run.file), 1) << readFile(home + "/record");
  }
}

}  // namespace
}  // namespace velk
