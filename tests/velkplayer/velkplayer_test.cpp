// The velkplayer binary: its options, and a run under a private Xvfb display that ends on SIGTERM
// or SIGINT with the media records saved. The window tests need Xvfb and are skipped without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/command.h"
#include "support/paths.h"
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

const test::Xvfb& server() {
  static test::Xvfb xvfb;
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

}  // namespace
}  // namespace velk
