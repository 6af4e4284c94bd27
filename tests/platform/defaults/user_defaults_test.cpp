/*
 * Checks the persistent key-value store, which is kept as a property list file beneath the device
 * root. Each setter writes the whole store through to disk, so a new store opened on the same path
 * sees the change, and reads coerce leniently between the stored kinds. The tests cover a damaged
 * file, a file that cannot be read, and a write that fails. They also cover removal at load of
 * temporary files left by interrupted writes, concurrent setters keeping the last value of each
 * key, and standard() following the current device root.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

#include "platform/defaults/user_defaults.h"
#include "platform/fs/file_manager.h"
#include "support/descriptor_limit.h"
#include "support/paths.h"

namespace {

using velk::platform::defaults::UserDefaults;
using velk::platform::defaults::Value;
namespace stdfs = std::filesystem;

constexpr const char* kPath = "/var/mobile/Library/Preferences/test.plist";

// Lists a host folder; the comparisons below expect the names back in sorted order.
std::vector<std::string> listing(const std::string& dir) {
  std::error_code ec;
  return velk::platform::fs::host::contentsOfDirectory(dir, ec);
}

TEST(UserDefaults, EverySetterWritesThroughWithMode0600) {
  velk::test::ScopedDeviceRoot root;
  {
    // This store is gone before reloaded opens the path, so the values read below come from the
    // file.
    UserDefaults store(kPath);
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_TRUE(store.setBool("bool", true));
    EXPECT_TRUE(store.setInteger("int", -42));
    EXPECT_TRUE(store.setDouble("real", 0.5));
    // The key carries escaped raw bytes and the value a comma; the round trip shows both are
    // stored unchanged.
    EXPECT_TRUE(store.setString("/var/mobile/Media/\x01secret\xff", "pw,1"));
    EXPECT_TRUE(store.setStringArray("AppleLanguages", {"zh-Hans", "en"}));
  }
  UserDefaults reloaded(kPath);
  EXPECT_TRUE(reloaded.boolForKey("bool"));
  EXPECT_EQ(reloaded.integerForKey("int"), -42);
  EXPECT_DOUBLE_EQ(reloaded.doubleForKey("real"), 0.5);
  EXPECT_EQ(reloaded.stringForKey("/var/mobile/Media/\x01secret\xff"), "pw,1");
  EXPECT_EQ(reloaded.stringArrayForKey("AppleLanguages"),
            (std::vector<std::string>{"zh-Hans", "en"}));
  struct stat st;
  ASSERT_EQ(::stat(root.host(kPath).c_str(), &st), 0);
  // Only the permission bits are compared: the file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  EXPECT_TRUE(reloaded.removeObjectForKey("int"));
  EXPECT_FALSE(UserDefaults(kPath).hasKey("int"));
  // Removing a key that is not there still reports success.
  EXPECT_TRUE(reloaded.removeObjectForKey("absent"));  // returns, changes nothing
  // No temporary or backup file is left after all these writes, only the plist itself.
  EXPECT_EQ(listing(root.host("/var/mobile/Library/Preferences")),
            std::vector<std::string>{"test.plist"});
}

TEST(UserDefaults, ReadsCoerceLeniently) {
  // An empty path keeps the store in memory, so nothing touches the disk.
  UserDefaults store("");  // memory only
  store.setString("yes", "YES");
  store.setString("num", " 45abc");
  store.setString("word", "abc");
  store.setInteger("two", 2);
  store.setDouble("real", -2.9);
  store.setBool("b", true);
  store.setStringArray("list", {"x"});
  EXPECT_TRUE(store.boolForKey("yes"));
  EXPECT_TRUE(store.boolForKey("two"));
  EXPECT_FALSE(store.boolForKey("word"));
  EXPECT_FALSE(store.boolForKey("missing"));
  EXPECT_EQ(store.integerForKey("num"), 45);
  EXPECT_EQ(store.integerForKey("word"), 0);
  // Stored reals convert toward zero, so -2.9 gives -2; a boolean reads as 1, text follows the
  // text-number rules (" 45abc" gives 45), and a list reads as 0.
  EXPECT_EQ(store.integerForKey("real"), -2);
  EXPECT_EQ(store.integerForKey("b"), 1);
  EXPECT_EQ(store.integerForKey("list"), 0);
  EXPECT_DOUBLE_EQ(store.doubleForKey("num"), 45);
  EXPECT_EQ(store.stringForKey("two"), "2");
  EXPECT_EQ(store.stringForKey("b"), "1");
  // A list has no string form and a plain string is no list, so both reads give no value.
  EXPECT_FALSE(store.stringForKey("list"));
  EXPECT_FALSE(store.stringArrayForKey("word"));
}

TEST(UserDefaults, ACorruptFileIsMovedAsideAndNeverOverwritten) {
  velk::test::ScopedDeviceRoot root;
  const std::string garbage = "<plist><dict><key>x</key><string>unterminated";
  ASSERT_TRUE(velk::test::writeFile(root.host(kPath), garbage));
  UserDefaults store(kPath);
  // A damaged file gives an empty store, not an error.
  EXPECT_TRUE(store.keys().empty());
  EXPECT_TRUE(store.setString("k", "v"));
  auto names = listing(root.host("/var/mobile/Library/Preferences"));
  ASSERT_EQ(names.size(), 2u);
  // The damaged file is renamed aside under a hidden name starting ".test.plist.corrupt-", with
  // its bytes kept, and the setter then writes a new file.
  EXPECT_EQ(names[0].rfind(".test.plist.corrupt-", 0), 0u) << names[0];
  EXPECT_EQ(velk::test::readFile(root.host("/var/mobile/Library/Preferences/" + names[0])),
            garbage);
  EXPECT_EQ(UserDefaults(kPath).stringForKey("k"), "v");

  // A dictionary is required at the root.
  ASSERT_TRUE(velk::test::writeFile(root.host(kPath),
                                    "<plist><array><string>v</string></array></plist>"));
  // A well-formed file whose root is an array also counts as damaged. The count stays at two
  // because this file joins the first one aside, and no new file is written until a setter runs.
  EXPECT_TRUE(UserDefaults(kPath).keys().empty());
  EXPECT_EQ(listing(root.host("/var/mobile/Library/Preferences")).size(), 2u);
}

// Only a file read whole and found damaged is moved aside. A file that cannot be read (no
// descriptor left, a folder of that name) stays where it is and is not written over until a later
// read works; the values of that later read are kept beside this run's changes.
TEST(UserDefaults, AFileThatCannotBeReadIsKeptAndNotOverwritten) {
  velk::test::ScopedDeviceRoot root;
  const std::string folder = root.host("/var/mobile/Library/Preferences");
  {
    UserDefaults earlier(kPath);
    ASSERT_TRUE(earlier.setString("/var/mobile/Media/private", "pw"));
    ASSERT_TRUE(earlier.setString("step", "10"));
  }
  std::unique_ptr<UserDefaults> store;
  {
    // All free descriptors are used up while this object lives, so the constructor's read fails.
    velk::test::ScopedNoFreeDescriptors no_fds;
    ASSERT_TRUE(no_fds.active());
    store = std::make_unique<UserDefaults>(kPath);
  }
  EXPECT_FALSE(store->hasKey("/var/mobile/Media/private"));  // defaults for this run
  EXPECT_EQ(listing(folder), std::vector<std::string>{"test.plist"});
  // The setter reads the file again, now with descriptors free, so the earlier key is merged in
  // and "20" replaces the stored "10".
  EXPECT_TRUE(store->setString("step", "20"));
  UserDefaults reloaded(kPath);
  EXPECT_EQ(reloaded.stringForKey("/var/mobile/Media/private"), "pw");
  EXPECT_EQ(reloaded.stringForKey("step"), "20");
  EXPECT_EQ(listing(folder), std::vector<std::string>{"test.plist"});

  // A folder where the file should be: kept with its content, never renamed.
  velk::test::ScopedDeviceRoot other;
  const std::string dir = other.host(kPath);
  stdfs::create_directories(dir);
  ASSERT_TRUE(velk::test::writeFile(dir + "/mine", "x"));
  UserDefaults over_folder(kPath);
  // With a folder at the file's path the write returns false, yet the value stays in memory and
  // the folder is neither renamed nor emptied.
  EXPECT_FALSE(over_folder.setString("k", "v"));
  EXPECT_EQ(over_folder.stringForKey("k"), "v");
  EXPECT_EQ(listing(other.host("/var/mobile/Library/Preferences")),
            std::vector<std::string>{"test.plist"});
  EXPECT_EQ(velk::test::readFile(dir + "/mine"), "x");
}

// Temporary files of writes killed half way are removed when the store loads; a file of the
// pattern that a live writer holds locked, and names of other patterns, stay.
TEST(UserDefaults, LoadRemovesTemporaryFilesLeftByKilledWrites) {
  velk::test::ScopedDeviceRoot root;
  const std::string folder = root.host("/var/mobile/Library/Preferences");
  stdfs::create_directories(folder);
  const std::vector<std::string> kept = {".other.plist.tmp-Ab12Cd", ".test.plist.tmp-Held01",
                                         ".test.plist.tmp-toolong", "test.plist.tmp-Ab12Cd"};
  for (const auto& name : kept) ASSERT_TRUE(velk::test::writeFile(folder + "/" + name, "x"));
  // The two names removed have the exact form: a leading dot, the file name, ".tmp-" and six
  // letters or digits. A longer suffix, another file's name or a missing dot keeps a name.
  ASSERT_TRUE(velk::test::writeFile(folder + "/.test.plist.tmp-Ab12Cd", "half"));
  ASSERT_TRUE(velk::test::writeFile(folder + "/.test.plist.tmp-zz99ZZ", "half"));
  int held = ::open((folder + "/.test.plist.tmp-Held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The exclusive lock stands for a live writer; it is held until the store is built, so the load
  // meets it and leaves that file in place.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  UserDefaults store(kPath);
  ::close(held);
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(folder), expected);
}

TEST(UserDefaults, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  velk::test::ScopedDeviceRoot root;
  const std::string folder = root.host("/var/mobile/Library/Preferences");
  UserDefaults store(kPath);
  ASSERT_TRUE(store.setString("k", "old"));
  const std::string before = velk::test::readFile(root.host(kPath));

  // The folder of the file is replaced by a plain file while the store runs.
  stdfs::rename(folder, folder + ".away");
  // A plain file at the folder's path makes both the setter and synchronize fail.
  ASSERT_TRUE(velk::test::writeFile(folder, "not a folder"));
  EXPECT_FALSE(store.setString("k", "new"));
  EXPECT_FALSE(store.synchronize());
  EXPECT_EQ(store.stringForKey("k"), "new");  // kept in memory
  stdfs::remove(folder);
  stdfs::rename(folder + ".away", folder);
  EXPECT_EQ(velk::test::readFile(root.host(kPath)), before);
  EXPECT_EQ(listing(folder), std::vector<std::string>{"test.plist"});

  // Once the folder is back, the next synchronize writes what was kept.
  EXPECT_TRUE(store.synchronize());
  EXPECT_EQ(UserDefaults(kPath).stringForKey("k"), "new");
}

TEST(UserDefaults, ConcurrentSettersLeaveTheLastValueOfEachKeyOnDisk) {
  velk::test::ScopedDeviceRoot root;
  UserDefaults store(kPath);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i <= 20; ++i) {
        // Each thread owns one key, and the boolean read mixes reads in among the writes; whatever
        // the interleaving, each key's last value, 20, must be what reaches disk.
        store.setInteger("t" + std::to_string(t), i);
        (void)store.boolForKey("db");
      }
    });
  }
  for (auto& th : threads) th.join();
  UserDefaults reloaded(kPath);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(reloaded.integerForKey("t" + std::to_string(t)), 20);
}

TEST(UserDefaults, StandardFollowsTheDeviceRoot) {
  std::shared_ptr<UserDefaults> first;
  {
    velk::test::ScopedDeviceRoot root;
    // standard() gives the same shared store while a root lasts, and a new store with its own file
    // once another root is set.
    first = UserDefaults::standard();
    first->setString("k", "v");
    EXPECT_EQ(UserDefaults::standard(), first);
    EXPECT_TRUE(stdfs::exists(root.host(UserDefaults::standardDevicePath())));
  }
  velk::test::ScopedDeviceRoot other;
  EXPECT_NE(UserDefaults::standard(), first);
  EXPECT_FALSE(UserDefaults::standard()->hasKey("k"));
}

}  // namespace
