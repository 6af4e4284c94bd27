// The settings file as the settings store loads it. Every value must read in every kind without
// harm (colour texts and number texts as the settings facade reads them), a change must write the
// file so that a fresh load gives back every value, and a file the store cannot use must be kept
// byte for byte beside it, never lost.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/color_text.h"
#include "fuzz_support.h"
#include "platform/defaults/text_numbers.h"
#include "platform/defaults/user_defaults.h"

namespace {

using velk::fuzz::check;
using velk::fuzz::same;
using velk::platform::defaults::UserDefaults;
using velk::platform::defaults::Value;

constexpr const char* kChangedKey = "fuzz-changed";

bool validComponent(double c) { return c >= 0 && c <= 1; }

void readEveryKind(const UserDefaults& store, const std::string& key) {
  store.boolForKey(key);
  store.integerForKey(key);
  store.doubleForKey(key);
  store.stringArrayForKey(key);
  if (auto text = store.stringForKey(key)) {
    velk::platform::intValueOfText(*text);
    velk::platform::boolValueOfText(*text);
    const velk::RgbaColor colour = velk::colorFromHexValue(*text);
    check(validComponent(colour.red) && validComponent(colour.green) &&
          validComponent(colour.blue) && colour.alpha == 1);
    // The colour text made from a colour read back gives that colour again.
    check(velk::colorFromHexValue(velk::hexValueFromColor(colour)) == colour);
  }
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::scratchDeviceRoot();
  const std::string device_path = UserDefaults::standardDevicePath();
  const std::string folder = device_path.substr(0, device_path.rfind('/'));
  const std::string name = device_path.substr(device_path.rfind('/') + 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  velk::fuzz::placeFile(folder, name, bytes);

  Value expected = Value::ofDict();
  {
    UserDefaults store(device_path);
    for (const std::string& key : store.keys()) {
      readEveryKind(store, key);
      expected.set(key, *store.objectForKey(key));
    }
    expected.set(kChangedKey, Value::ofInteger(7));
    check(store.setInteger(kChangedKey, 7));
  }

  UserDefaults reloaded(device_path);
  Value got = Value::ofDict();
  for (const std::string& key : reloaded.keys()) got.set(key, *reloaded.objectForKey(key));
  check(same(got, expected));

  if (expected.dict.size() == 1) {
    // Nothing was taken from the file (or it held only the changed key): unless it was a
    // dictionary, its bytes must still be somewhere in the folder.
    auto parsed = velk::platform::plist::parse(bytes);
    if (!parsed || parsed->kind != Value::Kind::Dict) {
      bool kept = false;
      for (const auto& entry : std::filesystem::directory_iterator(
               velk::platform::hostPath(folder)))
        if (entry.path().filename() != name && readWhole(entry.path()) == bytes) kept = true;
      check(kept);
    }
  }
  return 0;
}
