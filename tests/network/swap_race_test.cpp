// The transfer services racing a local process that swaps a folder of the media home with a link
// to a folder outside it (renameat2 RENAME_EXCHANGE, over and over): each command acts through
// the folder it checked, so nothing outside is read, listed, written, moved or removed however
// the swaps fall. Each command is tried for a bounded count and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_fixture.h"
#include "network/served_folder.h"
#include "platform/core/log.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxTries = 3000;
constexpr auto kMaxTime = std::chrono::seconds(2);

bool exchangeEntries(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Exchanges two entries over and over on a thread of its own until stopped.
class EntrySwapper {
 public:
  EntrySwapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed))
        if (exchangeEntries(a_, b_)) swaps_.fetch_add(1, std::memory_order_relaxed);
    });
  }
  ~EntrySwapper() {
    stop_ = true;
    thread_.join();
  }
  long swaps() const { return swaps_.load(); }

 private:
  std::string a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder outside the media home with contents none of the services may reach; put back after
// each escape so that later tries count anew.
struct OutsideFolder {
  TempDir dir;
  OutsideFolder() { restore(); }
  void restore() {
    std::error_code ec;
    for (const std::string& name : namesIn(dir.path())) fs::remove_all(dir / name, ec);
    writeFile(dir / "f.txt", "outside!!");
    writeFile(dir / "only-outside.txt", "o");
    fs::create_directory(dir / "sub", ec);
  }
  bool intact() const {
    std::error_code ec;
    return namesIn(dir.path()) == std::vector<std::string>{"f.txt", "only-outside.txt", "sub"} &&
           readFile(dir / "f.txt") == "outside!!" && fs::is_empty(dir / "sub", ec);
  }
};

struct RaceCount {
  int tries = 0;
  int escapes = 0;  // the outside folder changed, or a reply told what lies in it
  int done = 0;     // acts that succeeded (inside): the race was live both ways
};

// Tries the act until the count or the time runs out, checking the outside folder after each.
// act answers whether its reply showed something of the outside folder; reseed puts the inside
// back as each try expects it.
RaceCount race(OutsideFolder& outside, const std::function<bool(bool& done)>& act,
               const std::function<void()>& reseed) {
  RaceCount count;
  const auto end = std::chrono::steady_clock::now() + kMaxTime;
  while (count.tries < kMaxTries && std::chrono::steady_clock::now() < end) {
    ++count.tries;
    bool done = false;
    const bool told = act(done);
    count.done += done ? 1 : 0;
    if (told || !outside.intact()) {
      ++count.escapes;
      outside.restore();
    }
    reseed();
  }
  return count;
}

// Media home: d (a folder holding f.txt "inside" and sub) and l, a link to the outside folder;
// the swaps exchange d and l. The inside folder is kept open to reseed it wherever it lies.
class FTPSwapRaceTest : public FTPServiceTest {
 protected:
  void SetUp() override {
    FTPServiceTest::SetUp();
    fs::create_directories(home + "/d/sub");
    fs::create_directory_symlink(outside.dir.path(), home + "/l");
    inside_ = ::open((home + "/d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(inside_, 0);
    inside = "/proc/self/fd/" + std::to_string(inside_);
    reseed();
  }
  void TearDown() override {
    if (inside_ >= 0) ::close(inside_);
    FTPServiceTest::TearDown();
  }
  void reseed() {
    std::error_code ec;
    writeFile(inside + "/f.txt", "inside");
    fs::create_directory(inside + "/sub", ec);
    fs::remove_all(inside + "/made", ec);
    fs::remove(inside + "/top.txt", ec);
    fs::remove(home + "/moved.txt", ec);
    if (!fs::exists(home + "/top.txt")) writeFile(home + "/top.txt", "top");
  }
  // A command with a data connection: the data received, or the bytes sent when upload is given.
  static std::string transfer(FtpTestClient& client, const std::string& command, bool& done,
                              const std::string* upload = nullptr) {
    const int fd = client.openPassive();
    const std::string first = client.command(command);
    if (first.rfind("150", 0) != 0) {
      ::close(fd);
      return {};
    }
    std::string data;
    if (upload)
      FtpTestClient::writeAll(fd, *upload);
    else
      data = FtpTestClient::readAll(fd);
    done = client.readReply() == "226 Transfer complete.";
    return data;
  }

  OutsideFolder outside;
  int inside_ = -1;
  std::string inside;  // the inside folder, through its descriptor
};

TEST_F(FTPSwapRaceTest, NoCommandReachesOutsideWhileAFolderIsSwappedForALink) {
  setLogEnabled(false);
  const std::string stored = "stored";
  struct Case {
    const char* name;
    std::function<bool(FtpTestClient&, bool&)> act;
  };
  const std::vector<Case> cases = {
      {"DELE", [](FtpTestClient& c, bool& done) { return (done = c.command("DELE d/f.txt")[0] == '2'), false; }},
      {"MKD", [](FtpTestClient& c, bool& done) { return (done = c.command("MKD d/made")[0] == '2'), false; }},
      {"RMD", [](FtpTestClient& c, bool& done) { return (done = c.command("RMD d/sub")[0] == '2'), false; }},
      {"RNFR/RNTO in",
       [](FtpTestClient& c, bool& done) {
         c.command("RNFR d/f.txt");
         done = c.command("RNTO moved.txt")[0] == '2';
         return false;
       }},
      {"RNFR/RNTO out",
       [](FtpTestClient& c, bool& done) {
         c.command("RNFR top.txt");
         done = c.command("RNTO d/top.txt")[0] == '2';
         return false;
       }},
      {"SIZE",
       [](FtpTestClient& c, bool& done) {
         const std::string reply = c.command("SIZE d/f.txt");
         done = reply == "213 6";
         return reply == "213 9";
       }},
      {"LIST",
       [](FtpTestClient& c, bool& done) {
         return transfer(c, "LIST d", done).find("only-outside") != std::string::npos;
       }},
      {"RETR", [](FtpTestClient& c, bool& done) { return transfer(c, "RETR d/f.txt", done) == "outside!!"; }},
      {"STOR", [&](FtpTestClient& c, bool& done) { return transfer(c, "STOR d/f.txt", done, &stored), false; }},
  };
  for (const Case& c : cases) {
    EntrySwapper swapper(home + "/d", home + "/l");
    const RaceCount count = withClient([&] {
      FtpTestClient client(server->port());
      return race(outside, [&](bool& done) { return c.act(client, done); }, [&] { reseed(); });
    });
    std::cout << c.name << ": " << count.tries << " tries, " << count.done << " done inside, "
              << count.escapes << " escapes, " << swapper.swaps() << " swaps\n";
    EXPECT_EQ(count.escapes, 0) << c.name;
    EXPECT_GT(count.tries, 0) << c.name;
    EXPECT_GT(swapper.swaps(), 0) << c.name;
  }
  setLogEnabled(true);
  EXPECT_TRUE(outside.intact());
  for (const std::string& name : namesIn(outside.dir.path())) EXPECT_EQ(name.rfind(".velk-upload-", 0), std::string::npos);
}

// RNTO checks RNFR's path again: a folder on its way swapped for a link in between refuses the
// move rather than moving the outside file in; swapped back, the same names move the inside file.
TEST_F(FTPSwapRaceTest, RntoChecksTheRnfrPathAgain) {
  setLogEnabled(false);
  const std::vector<std::string> replies = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::string> out{client.command("RNFR d/f.txt")};
    exchangeEntries(home + "/d", home + "/l");
    out.push_back(client.command("RNTO taken.txt"));
    exchangeEntries(home + "/d", home + "/l");
    out.push_back(client.command("RNFR d/f.txt"));
    out.push_back(client.command("RNTO taken.txt"));
    return out;
  });
  setLogEnabled(true);
  EXPECT_EQ(replies, (std::vector<std::string>{"350 RNFR command successful.", "550 RNTO command failed.",
                                               "350 RNFR command successful.", "250 RNTO command successful."}));
  EXPECT_TRUE(outside.intact());
  EXPECT_EQ(readFile(home + "/taken.txt"), "inside");
}

// The upload page removes a folder with everything in it: a folder inside it swapped for a link
// to the outside folder goes as a link, and nothing outside is removed.
TEST(ServedFolderSwapRace, RemovingAFolderNeverEntersALinkSwappedIn) {
  setLogEnabled(false);
  OutsideFolder outside;
  TempDir home;
  // Made aside and moved in whole, so that nothing is written through a name being swapped; a
  // folder a removal left is removed again.
  auto reseed = [&] {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(home / "d"))) return;
    fs::create_directories(home / "stage/sub", ec);
    writeFile(home / "stage/sub/x.txt", "x");
    fs::create_directory_symlink(outside.dir.path(), home / "stage/l", ec);
    fs::rename(home / "stage", home / "d", ec);
  };
  reseed();
  EntrySwapper swapper(home / "d/sub", home / "d/l");
  const ServedFolder served(home.path());
  const RaceCount count = race(
      outside,
      [&](bool& done) {
        std::error_code ec;
        done = served.remove("d", ec);
        return false;
      },
      reseed);
  setLogEnabled(true);
  std::cout << "remove: " << count.tries << " tries, " << count.done << " done, " << count.escapes
            << " escapes, " << swapper.swaps() << " swaps\n";
  EXPECT_EQ(count.escapes, 0);
  EXPECT_GT(count.done, 0);
  EXPECT_TRUE(outside.intact());
}

}  // namespace
}  // namespace velk::test
