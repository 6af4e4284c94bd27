// velk-bench-evening [--play-s S] [--system-player] MEDIA...
// An evening of playbacks in one process, without a person: each MEDIA (a file, or an http URL
// played as a network stream) is played in turn through a fresh player screen on the same engine
// front object, as the app plays one film or stream after another, headless (offscreen renderer,
// null audio output). The engine plays everything unless --system-player keeps the setting
// "useipod" at its default, which sends H.264/AAC MP4 files to the system player as the app does.
// A playback runs to its end or for S seconds (20) from its start, then is closed as the Done
// button closes it. After each, once its threads are given back, one line on standard output:
// "playback I/N KIND NAME SECONDS rss_mb RSS peak_mb PEAK heap_mb HEAP threads T": the resident
// size then, its peak during the playback, the heap memory in use and the thread count. The last
// line is one JSON object: the resident size after the first and the last playback, the highest
// after any, the highest peak, the growth over the second half of the evening (by wall time, from
// a line fitted to its figures), and the heap in use after the first and the last playback.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/data_helper.h"
#include "bench_hub.h"
#include "headless_screen.h"
#include "library/media_item.h"
#include "network/resource_object.h"
#include "platform/audio/output_queue.h"
#include "platform/core/clock.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/memory_policy.h"
#include "platform/core/runloop.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "player/video_display_view_controller.h"

namespace {

using namespace velk;
namespace ui = velk::platform::ui;

struct Owner : VideoDisplayDelegate {
  int ends = 0;
  void playEnded(bool) override { ++ends; }
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM") or as a count ("Threads"); -1 if absent.
long statusField(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

// Starts a new peak of the resident set (VmHWM); false when the kernel refuses.
bool resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

// The heap memory in use (allocated and not freed) over all of malloc's arenas, in MB: what a
// leak grows, where the resident size also counts what the allocator keeps.
double heapInUse_mb() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

bool isUrl(const std::string& media) { return media.find("://") != std::string::npos; }

struct Sample {
  double at_s;
  double rss_mb;
  double heap_mb;
};

int usage() {
  std::fprintf(stderr, "usage: velk-bench-evening [--play-s S] [--system-player] MEDIA...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::applyMemoryPolicy();
  double play_s = 20;
  bool system_player = false;
  std::vector<std::string> media;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--play-s" && i + 1 < argc) play_s = std::strtod(argv[++i], nullptr);
    else if (a == "--system-player") system_player = true;
    else if (a.rfind("--", 0) == 0) return usage();
    else media.push_back(a);
  }
  if (media.empty() || !(play_s > 0)) return usage();

  char root_template[] = "/tmp/velk-evening-bench-XXXXXX";
  const char* root = mkdtemp(root_template);
  if (!root) {
    std::fprintf(stderr, "velk-bench-evening: no scratch folder\n");
    return 1;
  }
  platform::setDeviceRoot(root);
  setLogEnabled(false);
  std::vector<std::string> device_paths(media.size());
  for (size_t i = 0; i < media.size(); ++i) {
    if (isUrl(media[i])) continue;
    device_paths[i] = bench::linkIntoMediaHome(root, media[i]);
    if (device_paths[i].empty()) {
      std::fprintf(stderr, "velk-bench-evening: cannot use the file %s\n", media[i].c_str());
      return 1;
    }
  }
  bench::setUpHeadlessScreen();
  platform::MainLoop& loop = platform::MainLoop::main();

  std::vector<Sample> samples;
  double overall_peak_mb = 0;  // the highest of the playbacks' peaks
  const int64_t t0_us = monotonic_us();
  {
    bench::BenchHub hub;
    hub.lib.setInitMediaInfo();
    DataHelper::setUseIpod(system_player);
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    for (size_t i = 0; i < media.size(); ++i) {
      Owner owner;
      auto screen = std::make_shared<VideoDisplayViewController>();
      screen->setVideoDelegate(&owner);
      window->setRootViewController(screen);
      window->layoutIfNeeded();
      const bool stream = isUrl(media[i]);
      if (stream) {
        auto entry = std::make_shared<ResourceObject>();
        entry->resourceName = std::filesystem::path(media[i]).filename().string();
        entry->resourceAddress = media[i];
        entry->rscType = ResourceObject::kTypeSeekableVideo;
        screen->StartPlayStreamVideo(entry);
      } else {
        auto item = std::make_shared<MediaItem>();
        item->setMediaPath(device_paths[i]);
        item->setItemName(std::filesystem::path(media[i]).filename().string());
        item->setSpItem(MediaItem::kFile);
        item->setVideoIndex(-1);
        item->setAudioIndex(-1);
        item->setSubtitleIndex(-1);
        item->setIshw(-1);
        screen->StartPlayvideoUsingTimer(item);
      }
      const int64_t start_us = monotonic_us();
      resetPeakResident();
      for (;;) {
        loop.runOnce(10);
        if (owner.ends > 0) break;
        if (double(monotonic_us() - start_us) / 1e6 >= play_s) {
          screen->dismiss();
          break;
        }
      }
      const double played_s = double(monotonic_us() - start_us) / 1e6;
      // The playback's threads give back what they hold before the figure is read.
      hub.lib.waitForRetiredPlayback();
      loop.runFor(200);
      window->setRootViewController(nullptr);
      loop.runFor(50);
      const double rss_mb = double(statusField("VmRSS")) / 1024.0;
      const double peak_mb = double(statusField("VmHWM")) / 1024.0;
      overall_peak_mb = std::max(overall_peak_mb, peak_mb);
      const double at_s = double(monotonic_us() - t0_us) / 1e6;
      const double heap_mb = heapInUse_mb();
      samples.push_back({at_s, rss_mb, heap_mb});
      std::printf("playback %zu/%zu %s %s %.1fs rss_mb %.1f peak_mb %.1f heap_mb %.1f threads %ld\n", i + 1,
                  media.size(), stream ? "stream" : "file", std::filesystem::path(media[i]).filename().c_str(),
                  played_s, rss_mb, peak_mb, heap_mb, statusField("Threads"));
      std::fflush(stdout);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);

  // The growth over the second half: the least-squares line through the figures of the second
  // half, over its length. The figure after a playback depends on which medium it was; a line
  // through many weighs that less than two end points would.
  const double half_s = samples.back().at_s / 2;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample& s : samples) {
    if (s.at_s < half_s) continue;
    n += 1;
    sx += s.at_s;
    sy += s.rss_mb;
    sxx += s.at_s * s.at_s;
    sxy += s.at_s * s.rss_mb;
  }
  const double denominator = n * sxx - sx * sx;
  const double growth_mb = n >= 2 && denominator > 0 ? (n * sxy - sx * sy) / denominator * half_s : 0;
  double max_after_mb = 0;
  for (const Sample& s : samples) max_after_mb = std::max(max_after_mb, s.rss_mb);
  std::printf(
      "{\"playbacks\": %zu, \"minutes\": %.1f, \"rss_first_mb\": %.1f, \"rss_last_mb\": %.1f, "
      "\"rss_max_after_playback_mb\": %.1f, \"peak_rss_mb\": %.1f, \"growth_second_half_mb\": %.1f, "
      "\"heap_first_mb\": %.1f, \"heap_last_mb\": %.1f}\n",
      samples.size(), samples.back().at_s / 60, samples.front().rss_mb, samples.back().rss_mb, max_after_mb,
      overall_peak_mb, growth_mb, samples.front().heap_mb, samples.back().heap_mb);
  return 0;
}
