// Opening external addresses: recorded always, handed to the opener program only by the XdgOpen
// backend, as one argument and without a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/device/external_address.h"
#include <unistd.h>

namespace velk::platform::device {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ExternalAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named by process id and test name, so runs in parallel do not
    // share files.
    dir_ = fs::temp_directory_path() / ("velk-open-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // The recorded list is process-wide, so it is emptied before and after each test.
    clearOpenedExternalAddresses();
  }
  void TearDown() override {
    // The recording backend and the default program are put back, so a test that switched to
    // XdgOpen does not affect the next one.
    setExternalOpener(ExternalOpener::Recording);
    setExternalOpenerProgram("");
    clearOpenedExternalAddresses();
    fs::remove_all(dir_);
  }
  // A stand-in opener that writes each argument on a line of its own into `out`.
  std::string fakeOpener(const fs::path& out) {
    const fs::path script = dir_ / "opener";
    // The script writes to a temporary name and then renames it, so a test waiting on out sees it
    // only once it is complete.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
                          << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    // owner_all gives the owner execute permission, which the opener needs to be run.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  fs::path dir_;
};

TEST_F(ExternalAddressTest, RecordingBackendOnlyRecords) {
  EXPECT_EQ(externalOpener(), ExternalOpener::Recording);
  const fs::path out = dir_ / "args";
  setExternalOpenerProgram(fakeOpener(out));
  EXPECT_TRUE(openExternalAddress("https://example.org/app"));
  EXPECT_EQ(openedExternalAddresses(), std::vector<std::string>{"https://example.org/app"});
  // The pause gives a started opener time to write; out still missing shows that nothing was run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExternalAddressTest, XdgOpenGetsTheAddressAsOneArgumentWithoutAShell) {
  const fs::path out = dir_ / "args";
  setExternalOpenerProgram(fakeOpener(out));
  setExternalOpener(ExternalOpener::XdgOpen);
  // The address holds a space, a semicolon, an ampersand and a command substitution; a shell would
  // split it or run the touch, so one output line equal to the address and no "pwned" file show it
  // went through as one argument.
  const std::string address = "https://example.org/a b;touch " + (dir_ / "pwned").string() + "&x=$(id)";
  ASSERT_TRUE(openExternalAddress(address));
  // Polls up to 500 times at 20 ms, about ten seconds, for the opener to finish.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(readAll(out), address + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(ExternalAddressTest, UnsafeAddressesAndMissingProgramsAreRefused) {
  const fs::path out = dir_ / "args";
  setExternalOpenerProgram(fakeOpener(out));
  setExternalOpener(ExternalOpener::XdgOpen);
  // Refused are an empty address, one starting with a dash that the program could read as an
  // option, and ones containing a newline or another control character.
  for (const std::string& bad : {std::string(), std::string("--help"), std::string("http://x/\nrm"),
                                std::string("http://x/\x7f")})
    EXPECT_FALSE(openExternalAddress(bad)) << bad;
  // Refused addresses are still recorded: all four appear in the list.
  EXPECT_EQ(openedExternalAddresses().size(), 4u);
  setExternalOpenerProgram((dir_ / "no-such-program").string());
  // A program that does not exist makes the open report failure.
  EXPECT_FALSE(openExternalAddress("https://example.org/"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace velk::platform::device
