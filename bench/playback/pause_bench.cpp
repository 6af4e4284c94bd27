// velk-bench-pause FILE [ROUNDS]: plays FILE with the null audio output and an in-memory frame
// ring, and ROUNDS times (30 by default) pauses and continues it from the main thread while the
// video decodes, timing each call. Prints the p50, p95 and max call times in milliseconds as one
// JSON object.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "library/media_item.h"
#include "platform/audio/output_queue.h"
#include "platform/core/clock.h"
#include "platform/core/runloop.h"
#include "play_host.h"

int main(int argc, char** argv) {
  using namespace velk;
  if (argc < 2) {
    std::fprintf(stderr, "usage: velk-bench-pause FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  platform::MainLoop& loop = platform::MainLoop::main();
  loop.bindToCurrentThread();

  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(std::filesystem::absolute(argv[1]).string());
  play::PlayHost host(nullptr, item, 1.0f);
  AvDecoderLib lib;
  lib.setInitMediaInfo();
  lib.setVideoParent(&host);
  lib.codec_get_preview(item.get());
  item->setVideoIndex(-2);
  item->setAudioIndex(-2);
  TAVDecoderShared& r = *lib.get_shareinfo();
  r.need_sw_video = item->videoValid();
  r.need_sw_audio = item->audioValid();
  lib.codec_init(&host);
  loop.runUntil([&] { return host.drawCount() > 25; }, 10'000);

  std::vector<double> calls_ms;
  for (int i = 0; i < rounds && host.endReports() == 0; ++i) {
    int64_t t = monotonic_us();
    lib.codec_pause();
    calls_ms.push_back(double(monotonic_us() - t) / 1000.0);
    loop.runFor(50);
    t = monotonic_us();
    lib.codec_continue();
    calls_ms.push_back(double(monotonic_us() - t) / 1000.0);
    loop.runFor(250);
  }
  lib.codec_stop();
  loop.runFor(50);
  if (calls_ms.empty()) return 1;
  std::sort(calls_ms.begin(), calls_ms.end());
  auto at = [&](double q) { return calls_ms[std::min(calls_ms.size() - 1, size_t(q * double(calls_ms.size())))]; };
  std::printf("{\"calls\": %zu, \"p50_ms\": %.3f, \"p95_ms\": %.3f, \"max_ms\": %.3f}\n", calls_ms.size(), at(0.5),
              at(0.95), calls_ms.back());
  return 0;
}
