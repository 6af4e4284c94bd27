// The screenshot key's file names: numbering goes on from the pictures already in the folder, so a
// new run of the app never overwrites an earlier run's screenshots.
#include <gtest/gtest.h>

#include "platform/ui/screenshot_path.h"
#include "support/paths.h"

namespace velk::platform::ui {
namespace {

using test::TempDir;
using test::writeFile;

TEST(ScreenshotPath, TakesTheNumberAfterTheHighestAlreadyThere) {
  TempDir dir;
  EXPECT_EQ(nextScreenshotPath(dir.path()), dir / "velk-screenshot-1.png");
  // One run's pictures, then what a second run would name its first one.
  for (int i = 0; i < 3; ++i) {
    const std::string path = nextScreenshotPath(dir.path());
    ASSERT_TRUE(writeFile(path, "run 1"));
  }
  EXPECT_EQ(nextScreenshotPath(dir.path()), dir / "velk-screenshot-4.png");
  // A gap left by a deleted picture is not reused: the numbers keep the order of taking.
  ASSERT_TRUE(writeFile(dir / "velk-screenshot-12.png", "old"));
  EXPECT_EQ(nextScreenshotPath(dir.path()), dir / "velk-screenshot-13.png");
  EXPECT_EQ(test::readFile(dir / "velk-screenshot-1.png"), "run 1");
}

TEST(ScreenshotPath, IgnoresNamesThatAreNotScreenshots) {
  TempDir dir;
  for (const char* name : {"velk-screenshot-99.jpg", "velk-screenshot-x.png", "velk-screenshot-.png",
                           "velk-screenshot--5.png", "velk-screenshot-7a.png", "other-50.png",
                           "velk-screenshot-99999999999999999999999.png"})
    ASSERT_TRUE(writeFile(dir / name, "x"));
  EXPECT_EQ(nextScreenshotPath(dir.path()), dir / "velk-screenshot-1.png");
  // A missing folder names its first file (writing it then fails and is reported).
  EXPECT_EQ(nextScreenshotPath(dir / "missing"), dir / "missing/velk-screenshot-1.png");
}

}  // namespace
}  // namespace velk::platform::ui
