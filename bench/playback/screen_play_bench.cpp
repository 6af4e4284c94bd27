// velk-bench-screen-play FILE [--stop-at S]
// Plays a medium through the real player screen (VideoDisplayViewController), headless: the
// screen in a window that is never shown, its renderer offscreen (EGL surfaceless), its sound to
// the clock-paced null output, the engine path forced (the setting "useipod" off, so H.264/AAC
// MP4 does not go to the system player). Prints one JSON object with the figures velk-play gives
// for its minimal host: pictures decoded and shown (and the share shown), the audible A/V offset
// of the shown pictures (mean, p95 and max), CPU and wall time, peak memory and the end reports
// the screen's owner received.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/data_helper.h"
#include "bench_hub.h"
#include "headless_screen.h"
#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "library/browser_screens.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "platform/audio/output_queue.h"
#include "platform/core/clock.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/memory_policy.h"
#include "platform/core/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "play_sampler.h"
#include "play_stats.h"
#include "player/video_display_view_controller.h"

namespace {

using namespace velk;
namespace ui = velk::platform::ui;

// How often the main loop samples the audio output's position (and pumps the loop).
constexpr int64_t kSamplePeriod_ms = 4;
// A playback that has not ended this long after its medium's length is given up.
constexpr double kGraceAfterEnd_s = 30;

struct Owner : VideoDisplayDelegate {
  int ends = 0;
  void playEnded(bool) override { ++ends; }
};

// The player screen with every picture it shows recorded (time of the draw, the picture's time).
class MeasuredScreen : public VideoDisplayViewController {
 public:
  explicit MeasuredScreen(TAVDecoderShared* shared) : shared_(shared) {}
  void drawToScreen(int slot) override {
    play::Draw d;
    d.at_us = monotonic_us();
    if (YUV_frame_info* ring = shared_->sharedyuv.load()) d.pts_ms = ring[slot].pts_ms;
    VideoDisplayViewController::drawToScreen(slot);
    std::lock_guard<std::mutex> lk(mutex_);
    draws_.push_back(d);
  }
  std::vector<play::Draw> draws() const {
    std::lock_guard<std::mutex> lk(mutex_);
    return draws_;
  }

 private:
  TAVDecoderShared* const shared_;
  mutable std::mutex mutex_;  // guards draws_ (written on the display thread)
  std::vector<play::Draw> draws_;
};



int usage() {
  std::fprintf(stderr, "usage: velk-bench-screen-play FILE [--stop-at S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::applyMemoryPolicy();  // before any thread, as the app
  std::string file;
  double stop_at_s = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--stop-at" && i + 1 < argc) stop_at_s = std::strtod(argv[++i], nullptr);
    else if (a.rfind("--", 0) == 0 || !file.empty()) return usage();
    else file = a;
  }
  if (file.empty()) return usage();
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(file, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    std::fprintf(stderr, "velk-bench-screen-play: no such file: %s\n", file.c_str());
    return 1;
  }

  // A device of its own: the settings the screen writes (positions, choices) go to a scratch root.
  char root_template[] = "/tmp/velk-screen-bench-XXXXXX";
  const char* root = mkdtemp(root_template);
  if (!root) {
    std::fprintf(stderr, "velk-bench-screen-play: no scratch folder\n");
    return 1;
  }
  platform::setDeviceRoot(root);
  setLogEnabled(false);
  const std::string device_path = bench::linkIntoMediaHome(root, path.string());
  if (device_path.empty()) {
    std::fprintf(stderr, "velk-bench-screen-play: cannot link the file into the scratch device\n");
    return 1;
  }
  bench::setUpHeadlessScreen();
  platform::MainLoop& loop = platform::MainLoop::main();

  int end_reports = 0;
  int64_t shown = 0, frames_decoded = 0;
  std::string offsets = "null";
  double cpu_s = 0, wall_s = 0;
  {
    bench::BenchHub hub;
    hub.lib.setInitMediaInfo();
    DataHelper::setUseIpod(false);
    TAVDecoderShared& r = *hub.lib.get_shareinfo();
    Owner owner;
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    auto screen = std::make_shared<MeasuredScreen>(&r);
    screen->setVideoDelegate(&owner);
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    auto item = std::make_shared<MediaItem>();
    item->setMediaPath(device_path);
    item->setItemName(path.filename().string());
    item->setSpItem(MediaItem::kFile);
    item->setVideoIndex(-1);
    item->setAudioIndex(-1);
    item->setSubtitleIndex(-1);
    item->setIshw(-1);

    const double cpu0 = play::processCpuSeconds();
    const int64_t t0_us = monotonic_us();
    screen->StartPlayvideoUsingTimer(item);

    play::PlaybackSampler sampler;
    for (;;) {
      loop.runOnce(kSamplePeriod_ms);
      const int64_t now_us = monotonic_us();
      const double elapsed_s = double(now_us - t0_us) / 1e6;
      if (owner.ends > 0) break;
      sampler.sample(hub.lib, now_us);
      if (stop_at_s >= 0 && elapsed_s >= stop_at_s) {
        screen->dismiss();
        break;
      }
      const double length_s = item->totalTime() > 0 ? double(item->totalTime()) : 0;
      if (elapsed_s > length_s + kGraceAfterEnd_s) {
        std::fprintf(stderr, "velk-bench-screen-play: the playback did not end; closing it\n");
        screen->dismiss();
        break;
      }
    }
    frames_decoded = sampler.framesDecoded(hub.lib);
    hub.lib.codec_stop();
    hub.lib.waitForRetiredPlayback();
    loop.runFor(50);
    wall_s = double(monotonic_us() - t0_us) / 1e6;
    cpu_s = play::processCpuSeconds() - cpu0;
    end_reports = owner.ends;

    const std::vector<play::Draw> draws = screen->draws();
    shown = int64_t(draws.size());
    std::vector<double> all;
    play::avOffsets(draws, sampler.samples(), sampler.chunks().runs().front(), sampler.bytesPerMs(), &all,
                    sampler.chunks().silenceFrom().front());
    offsets = play::offsetsJson(play::offsetFigures(std::move(all)));
    window->setRootViewController(nullptr);
  }
  std::filesystem::remove_all(root, ec);

  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double share = frames_decoded > 0 ? double(shown) / double(frames_decoded) : 0;
  std::printf(
      "{\"frames_decoded\": %lld, \"frames_shown\": %lld, \"shown_share\": %s, \"av_offset_ms\": %s, "
      "\"cpu_s\": %s, \"wall_s\": %s, \"peak_rss_mb\": %s, \"end_reports\": %d}\n",
      static_cast<long long>(frames_decoded), static_cast<long long>(shown), play::jsonNumber(share).c_str(), offsets.c_str(),
      play::jsonNumber(cpu_s).c_str(), play::jsonNumber(wall_s).c_str(), play::jsonNumber(double(u.ru_maxrss) / 1024.0).c_str(), end_reports);
  return 0;
}
