// Scans the media home under a device root once, as the app does at start-up (list, read the
// attributes of every entry, sort by the "sort" setting, restore the stored records), and prints
// how many entries it listed and the first and last of them.
#include <cstdio>
#include <optional>

#include "library/media_factory.h"
#include "library/media_item.h"
#include "platform/core/device_paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE_ROOT\n", argv[0]);
    return 2;
  }
  velk::platform::setDeviceRoot(argv[1]);
  velk::MediaFactory factory;
  factory.initMedias(0, std::nullopt);
  const auto& items = factory.mediaItems();
  std::printf("entries %zu first %s last %s\n", items.size(),
              items.empty() ? "-" : items.front()->itemName().c_str(),
              items.empty() ? "-" : items.back()->itemName().c_str());
  return 0;
}
