// The favourite-streams file "savedstream" with its scrambled addresses. The first byte chooses
// the input's form: 0 for the file's bytes as they stand; else titles and addresses alternating,
// separated by NUL (which neither can hold), that are saved through the media library first.
// Reading, saving and reading again must give the same favourites, an address must survive any
// bytes it holds, and scrambling must undo itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "app/data_helper.h"
#include "fuzz_support.h"
#include "library/media_factory.h"

namespace {

using velk::MediaFactory;
using velk::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::scratchDeviceRoot();
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = velk::DataHelper::savedStreamFilePath();
  const std::string folder = path.substr(0, path.rfind('/'));

  MediaFactory factory;
  std::map<std::string, std::string> expected;
  if (data[0] == 0) {
    velk::fuzz::placeFile(folder, "savedstream", rest);
    factory.readFavedStreamFromFile();
    expected = factory.savedStreams();
  } else {
    velk::fuzz::placeFile(folder, "unrelated", "");
    std::string pieces[2];
    int at = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
      if (i < rest.size() && rest[i] != '\0') {
        pieces[at].push_back(rest[i]);
        continue;
      }
      if (at == 1) {
        expected[pieces[0]] = pieces[1];
        pieces[0].clear();
        pieces[1].clear();
      }
      at ^= 1;
    }
    factory.savedStreams() = expected;
  }
  for (const auto& [title, address] : expected)
    check(MediaFactory::scrambleAddress(MediaFactory::scrambleAddress(address)) == address);

  factory.saveFavedStreamToFile();
  check(factory.savedStreams() == expected);  // saving leaves the addresses in memory plain
  MediaFactory reader;
  reader.readFavedStreamFromFile();
  check(reader.savedStreams() == expected);
  return 0;
}
