#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/data_helper.h"
#include "platform/core/log.h"
#include "platform/defaults/user_defaults.h"
#include "platform/fs/file_manager.h"
#include "platform/plist/plist.h"
#include "support/paths.h"

namespace {

using velk::DataHelper;
using velk::platform::defaults::UserDefaults;

std::vector<std::string> mediaHomeListing(const velk::test::ScopedDeviceRoot& root) {
  std::error_code ec;
  return velk::platform::fs::host::contentsOfDirectory(root.host("/var/mobile/Media"), ec);
}

TEST(RecordFile, FetchAndSave) {
  velk::test::ScopedDeviceRoot root;
  std::vector<std::string> list{"kept"};
  DataHelper::fetchMediaInfo(list);  // no file: the list stays
  EXPECT_EQ(list, std::vector<std::string>{"kept"});

  const std::vector<std::string> lines{"1,2,3", "a,b\x01\xff", ""};
  ASSERT_TRUE(DataHelper::saveMediaInfo(lines));
  DataHelper::fetchMediaInfo(list);
  EXPECT_EQ(list, lines);
  EXPECT_EQ(mediaHomeListing(root), std::vector<std::string>{"record"});
}

TEST(RecordFile, AnUnreadableFileIsMovedAsideNotOverwritten) {
  velk::setLogEnabled(false);
  const std::string bad_files[] = {
      "garbage",
      "<plist><dict><key>a</key><string>b</string></dict></plist>",  // not an array
      "<plist><array><string>a</string><integer>1</integer></array></plist>",  // not all texts
  };
  for (const auto& bad : bad_files) {
    velk::test::ScopedDeviceRoot root;
    ASSERT_TRUE(velk::test::writeFile(root.host("/var/mobile/Media/record"), bad));
    std::vector<std::string> list{"old"};
    EXPECT_TRUE(DataHelper::fetchMediaInfo(list));
    EXPECT_TRUE(list.empty()) << bad;
    ASSERT_TRUE(DataHelper::saveMediaInfo({"new"}));
    auto names = mediaHomeListing(root);
    ASSERT_EQ(names.size(), 2u) << bad;
    EXPECT_EQ(velk::test::readFile(root.host("/var/mobile/Media/" + names[0])), bad);
    EXPECT_EQ(names[1], "record");
  }
  // A folder of that name cannot be read: it is kept, the list stays, and the caller is told.
  velk::test::ScopedDeviceRoot root;
  ASSERT_TRUE(velk::test::writeFile(root.host("/var/mobile/Media/record/a.mkv"), "x"));
  std::vector<std::string> list{"old"};
  EXPECT_FALSE(DataHelper::fetchMediaInfo(list));
  EXPECT_EQ(list, std::vector<std::string>{"old"});
  EXPECT_EQ(mediaHomeListing(root), std::vector<std::string>{"record"});
  velk::setLogEnabled(true);
}

// The payload of step n: its number, a length that depends on it, and an end mark, so that a
// mixture of two steps or a cut file cannot pass for one.
std::string payload(int n) { return "n=" + std::to_string(n) + ";" + std::string(n % 3000, 'x') + ";end"; }

int stepOfPayload(const std::string& text) {
  int n = std::atoi(text.c_str() + 2);
  return text == payload(n) ? n : -1;
}

std::vector<std::string> recordLines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40 + n % 40; ++i)
    lines.push_back("0,0," + std::to_string(n) + ",100,1,1,0,0,varmobileMedia" + std::to_string(i) +
                    ".mkv,,,Auto,-1,-1,-1,0,0.000000");
  return lines;
}

int stepOfRecord(const std::vector<std::string>& lines) {
  if (lines.empty()) return -1;
  int n = std::atoi(lines[0].c_str() + 4);
  return lines == recordLines(n) ? n : -1;
}

[[noreturn]] void writeForever(int first_step) {
  for (int n = first_step;; ++n) {
    UserDefaults::standard()->setString("payload", payload(n));
    DataHelper::saveMediaInfo(recordLines(n));
  }
}

TEST(CrashSafety, KilledWritersLeaveTheOldOrTheNewFileNeverADamagedOne) {
  velk::test::ScopedDeviceRoot root;
  DataHelper::getPlusHomeDirectory();
  const std::string settings = UserDefaults::standardDevicePath();
  std::mt19937 random(12345);
  int settings_step = 0, record_step = 0, progressed = 0;
  // At least 30 kills at random moments, and on until the writers have got somewhere between ten
  // of them (a loaded machine flushes slowly), for at most about eight seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (int kill_count = 0;
       (kill_count < 30 || progressed < 10) && std::chrono::steady_clock::now() < deadline;
       ++kill_count) {
    int first = std::max(settings_step, record_step) + 1;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) writeForever(first);
    usleep(1000 + random() % 30000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    UserDefaults store(settings);  // the file must load as it stands
    auto text = store.stringForKey("payload");
    if (text) {
      int n = stepOfPayload(*text);
      ASSERT_GE(n, settings_step) << "settings file damaged or older: " << text->substr(0, 40);
      if (n > settings_step) ++progressed;
      settings_step = n;
    }
    auto bytes = velk::test::readFile(root.host("/var/mobile/Media/record"));
    if (!bytes.empty()) {
      auto root_value = velk::platform::plist::parse(bytes);
      ASSERT_TRUE(root_value) << "record file damaged after kill " << kill_count;
      auto lines = velk::platform::plist::fromStringArray(*root_value);
      ASSERT_TRUE(lines);
      int n = stepOfRecord(*lines);
      ASSERT_GE(n, record_step) << "record file mixed or older after kill " << kill_count;
      record_step = n;
    }
  }
  EXPECT_GE(progressed, 10);  // the writers did run between kills
  // Nothing was ever moved aside as unreadable.
  for (const auto& name : mediaHomeListing(root))
    EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
  std::error_code ec;
  for (const auto& name : velk::platform::fs::host::contentsOfDirectory(
           root.host("/var/mobile/Library/Preferences"), ec))
    EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
}

}  // namespace
