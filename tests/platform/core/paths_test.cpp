/*
 * Checks the pure path helpers and the two-way mapping between device paths and host paths beneath
 * a configurable device root. The table test runs four helpers on each row and then checks
 * joining. The device root is process-wide state that later tests read, so each device test
 * installs its own root for its duration, either with a scoped helper or by saving and restoring
 * the previous one. The last test sets and clears environment variables to see which one the
 * default root comes from.
 */
#include <gtest/gtest.h>

#include "platform/core/device_paths.h"
#include "platform/core/path_util.h"
#include "support/paths.h"

namespace {

// Expected output of the four helpers for one input; each field is compared as a string, so an
// empty string means the helper yields nothing.
struct PathCase {
  const char* in;
  const char* last;
  const char* parent;
  const char* ext;
  const char* no_ext;
};

TEST(PathUtil, ComponentAndExtensionTable) {
  // Repeated and trailing slashes are dropped before splitting, so "//var//mobile///Media" has
  // parent "/var/mobile". A leading dot alone is no extension (".hidden"). Only the text after the
  // last dot counts, so "b..mkv" keeps "b." once the extension is removed.
  const PathCase cases[] = {
      {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch"},
      {"/tmp/lock/", "lock", "/tmp", "", "/tmp/lock"},
      {"/tmp/", "tmp", "/", "", "/tmp"},
      {"/", "/", "/", "", "/"},
      {"scratch.tiff", "scratch.tiff", "", "tiff", "scratch"},
      {"", "", "", "", ""},
      {"/a/.hidden", ".hidden", "/a", "", "/a/.hidden"},
      {"/a/b..mkv", "b..mkv", "/a", "mkv", "/a/b."},
      {"//var//mobile///Media", "Media", "/var/mobile", "", "/var/mobile/Media"},
      {"/dir.d/file", "file", "/dir.d", "", "/dir.d/file"},
  };
  for (const auto& c : cases) {
    // The loop gives no row number, so the trace labels any failure below with its input.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(velk::lastPathComponent(c.in), c.last);
    EXPECT_EQ(velk::deletingLastPathComponent(c.in), c.parent);
    EXPECT_EQ(velk::pathExtension(c.in), c.ext);
    EXPECT_EQ(velk::deletingPathExtension(c.in), c.no_ext);
  }
  // Joining puts exactly one slash between the parts: a trailing slash on the base is not doubled,
  // an empty base gives the component alone, and an empty component leaves the base as it was.
  EXPECT_EQ(velk::appendingPathComponent("/tmp", "a"), "/tmp/a");
  EXPECT_EQ(velk::appendingPathComponent("/tmp/", "a"), "/tmp/a");
  EXPECT_EQ(velk::appendingPathComponent("/", "a"), "/a");
  EXPECT_EQ(velk::appendingPathComponent("", "a"), "a");
  EXPECT_EQ(velk::appendingPathComponent("/tmp", ""), "/tmp");
}

TEST(DevicePaths, MapsUnderTheRootAndNeverEscapesIt) {
  // The scoped root replaces the current device root for this test and puts the previous one back
  // when it goes out of scope.
  velk::test::ScopedDeviceRoot root;
  const std::string r = root.root();
  EXPECT_EQ(velk::platform::hostPath("/var/mobile/Media"), r + "/var/mobile/Media");
  EXPECT_EQ(velk::platform::hostPath("/"), r);
  // Dot-dot segments are resolved on the device side, so climbing above "/" stops at the root and
  // the result stays beneath r.
  EXPECT_EQ(velk::platform::hostPath("/../../etc/passwd"), r + "/etc/passwd");
  EXPECT_EQ(velk::platform::hostPath("/a/./b/../c/"), r + "/a/c");
  EXPECT_EQ(velk::platform::devicePathOf(r + "/var/mobile"), "/var/mobile");
  EXPECT_EQ(velk::platform::devicePathOf(r), "/");
  // Sharing the leading characters of r is not enough: r + "2/x" is a sibling folder, so it has no
  // device path.
  EXPECT_FALSE(velk::platform::devicePathOf(r + "2/x").has_value());
  EXPECT_FALSE(velk::platform::devicePathOf("/etc").has_value());
}

TEST(DevicePaths, RootSlashGivesTheDeviceBehaviour) {
  // Saved by value and restored at the end, because EXPECT failures do not return early and later
  // tests must see the same root.
  std::string previous = velk::platform::deviceRoot();
  velk::platform::setDeviceRoot("/");
  EXPECT_EQ(velk::platform::hostPath("/var/mobile/Media"), "/var/mobile/Media");
  EXPECT_EQ(velk::platform::devicePathOf("/tmp/x"), "/tmp/x");
  velk::platform::setDeviceRoot(previous);
}

TEST(DevicePaths, DefaultRootFollowsEnvironment) {
  const char* saved_root = getenv("VELK_ROOT");
  std::string saved = saved_root ? saved_root : "";
  setenv("VELK_ROOT", "/x/y/", 1);
  EXPECT_EQ(velk::platform::defaultDeviceRoot(), "/x/y");
  unsetenv("VELK_ROOT");
  // With VELK_ROOT unset, the root falls back to a folder under XDG_DATA_HOME.
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(velk::platform::defaultDeviceRoot(), "/data/velkplayer/device");
  unsetenv("XDG_DATA_HOME");
  setenv("VELK_ROOT", saved.c_str(), 1);
}

}  // namespace
