// velk-play FILE [--audio null|untimed|sdl] [--video null|offscreen|window] [--speed X]
//                [--seek-at S:T] [--stop-at S] [--subtitle FILE|auto|N] [--sub-delay S]
// Plays a medium through the engine with a minimal host standing in for the player screen and
// prints one JSON object of statistics on standard output (diagnostics on standard error):
// pictures decoded, shown and dropped, the audible A/V offset of the shown pictures (a picture's
// time minus the media time heard from the audio output at that moment), the time to the first
// picture and to the first picture after a seek, the wall-clock gaps between consecutive shown
// pictures of one run (a start or a seek begins a run), the media time the clock ran on while no
// new picture was shown ("held_picture_ms", outside the end and outside waits under the loading
// notice; play_stats.h), CPU and wall time, peak memory and the
// number of end reports, and how the playback ended ("end": kind "finished", "stopped",
// "stalled" or "failed", and a detail text or null). With --subtitle it drives the player
// screen's subtitle display on its 0.1 s tick and adds the cues shown ("subtitles": text,
// shown_ms and cleared_ms on the media clock); without it the key is absent.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "engine/hw_video_decoder_vt.h"
#include "engine/thread_video.h"  // isPlayableSpeed
#include "library/media_item.h"
#include "platform/audio/output_queue.h"
#include "platform/core/clock.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/memory_policy.h"
#include "platform/core/runloop.h"
#include "counting_hw_decoder.h"
#include "json_writer.h"
#include "play_host.h"
#include "play_sampler.h"
#include "play_stats.h"
#include "player/st_helper.h"
#include "player/subtitle_display.h"
#include "player/video_surface.h"

namespace {

using namespace velk;

// How often the main loop samples the audio output's position (and pumps the loop).
constexpr int64_t kSamplePeriod_ms = 4;
// The player screen's subtitle tick.
constexpr int64_t kSubtitleTick_us = 100'000;
namespace audio = velk::platform::audio;

struct Options {
  std::string file;
  audio::Backend audio = audio::Backend::Null;
  std::string video = "null";
  float speed = 1.0f;
  double seek_at_s = -1;
  double seek_to_s = 0;
  double stop_at_s = -1;
  std::string subtitle;  // "" none, "auto", a stream number or a file
  float sub_delay_s = 0;
};

int usage() {
  std::fprintf(stderr,
               "usage: velk-play FILE [--audio null|untimed|sdl] [--video null|offscreen|window]\n"
               "                 [--speed X] [--seek-at S:T] [--stop-at S]\n"
               "                 [--subtitle FILE|auto|N] [--sub-delay S]\n"
               "  --subtitle FILE  show the subtitle file (SubRip .srt, SubStation Alpha .ass/.ssa)\n"
               "  --subtitle auto  show the subtitle file beside FILE whose name holds FILE's name\n"
               "  --subtitle N     show embedded stream N (numbered as ffprobe numbers streams)\n"
               "  --sub-delay S    seconds the subtitles come earlier (negative: later)\n"
               "  With --subtitle the JSON gains \"subtitles\": the cues shown, each\n"
               "  {\"text\", \"shown_ms\", \"cleared_ms\"} on the media clock.\n");
  return 2;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--audio" && has_value) {
      if (!audio::backendFromName(argv[++i], &o->audio)) return false;
    } else if (a == "--video" && has_value) {
      o->video = argv[++i];
      if (o->video != "null" && o->video != "offscreen" && o->video != "window") return false;
    } else if (a == "--speed" && has_value) {
      o->speed = std::strtof(argv[++i], nullptr);
      if (!isPlayableSpeed(o->speed)) return false;  // also refuses inf and nan
    } else if (a == "--seek-at" && has_value) {
      if (std::sscanf(argv[++i], "%lf:%lf", &o->seek_at_s, &o->seek_to_s) != 2) return false;
    } else if (a == "--stop-at" && has_value) {
      o->stop_at_s = std::strtod(argv[++i], nullptr);
    } else if (a == "--subtitle" && has_value) {
      o->subtitle = argv[++i];
      if (o->subtitle.empty()) return false;
    } else if (a == "--sub-delay" && has_value) {
      char* end = nullptr;
      const char* text = argv[++i];
      o->sub_delay_s = std::strtof(text, &end);
      if (end == text || *end != '\0' || !std::isfinite(o->sub_delay_s)) return false;
    } else if (a.rfind("--", 0) == 0 || !o->file.empty()) {
      return false;
    } else {
      o->file = a;
    }
  }
  return !o->file.empty();
}

// A stream number: decimal digits only.
std::optional<int> streamNumber(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text);
}

// The subtitle files in the medium's folder, as the media library lists them for matching.
std::vector<std::string> subtitleFilesBeside(const std::string& medium) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(medium).parent_path(), ec)) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file(ec) && StHelper::typeOfPath(path)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string subtitlesJson(const std::vector<play::ShownSubtitle>& cues) {
  std::string out = "[";
  char buf[160];
  for (const play::ShownSubtitle& c : cues) {
    if (out.size() > 1) out += ", ";
    const std::string cleared = c.cleared_ms ? std::to_string(std::llround(*c.cleared_ms)) : "null";
    std::snprintf(buf, sizeof buf, ", \"shown_ms\": %lld, \"cleared_ms\": %s}", std::llround(c.shown_ms),
                  cleared.c_str());
    out += "{\"text\": " + probe::jsonString(c.text) + buf;
  }
  return out + "]";
}



}  // namespace

int main(int argc, char** argv) {
  platform::applyMemoryPolicy();  // before any thread, as the app
  Options opt;
  if (!parse(argc, argv, &opt)) return usage();
  registerVideoToolboxDecoder();
  static play::CountingHwDecoder hw_counter(hwVideoDecoder());  // outlives the engine threads
  if (hwVideoDecoder()) setHwVideoDecoder(&hw_counter);
  const bool is_url = opt.file.find("://") != std::string::npos;
  if (!is_url) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(opt.file, ec);
    if (ec || !std::filesystem::exists(abs, ec)) {
      std::fprintf(stderr, "velk-play: no such file: %s\n", opt.file.c_str());
      return 1;
    }
    opt.file = abs.string();
  }

  audio::OutputConfig out = audio::defaultOutputConfig();
  out.backend = opt.audio;
  out.record = false;
  audio::setDefaultOutputConfig(out);

  platform::MainLoop& loop = platform::MainLoop::main();
  loop.bindToCurrentThread();

  std::unique_ptr<VideoSurface> surface;
  if (opt.video != "null") {
    surface = VideoSurface::open(opt.video == "window" ? VideoSurface::Backend::Window
                                                       : VideoSurface::Backend::Offscreen,
                                 480, 320);
    if (!surface) {
      std::fprintf(stderr, "velk-play: no %s video output\n", opt.video.c_str());
      return 1;
    }
  }

  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(opt.file);
  item->setItemName(std::filesystem::path(opt.file).filename().string());
  item->setEncoding("Auto");
  item->setSubtitleDelay(opt.sub_delay_s);
  item->setSpItem(is_url ? MediaItem::kStream : MediaItem::kFile);
  item->setVideoIndex(-1);
  item->setAudioIndex(-1);
  item->setSubtitleIndex(-1);
  play::PlayHost host(surface ? surface->sharedView() : nullptr, item, opt.speed);

  AvDecoderLib lib;
  lib.setInitMediaInfo();
  TAVDecoderShared& r = *lib.get_shareinfo();
  lib.setVideoParent(&host);
  if (!is_url) {
    lib.codec_get_preview(item.get());
    // The first stream of each kind (the record's choices are still unset).
    item->setVideoIndex(-2);
    item->setAudioIndex(-2);
    // As the player screen decides it: the chosen video stream is "h264" in yuv420p (format 0).
    const TVideoProperties& p = r.iVideoProperties;
    const StreamTitle* table = lib.FileStreamInfo();
    const int v = p.iVideoStreamNum;
    const bool h264 = table && v >= 0 && v < p.total_stream && table[v].codec_name &&
                      std::strcmp(table[v].codec_name, "h264") == 0;
    host.setIs264(item->videoValid() && h264 && p.avctx_pix_fmt == 0 ? 1 : 0);
  }
  r.need_sw_video = is_url || item->videoValid() ? 1 : 0;
  r.need_sw_audio = is_url || item->audioValid() ? 1 : 0;
  // A stream's record names no streams: the engine opens the first of each kind asked for, and
  // the player screen asks a stream for its subtitles too.
  r.need_sw_subtitle = is_url ? 1 : 0;

  // Subtitles as the player screen shows them: a picked file, the file matched by name, or an
  // embedded stream that the engine reads.
  const bool show_subtitles = !opt.subtitle.empty();
  SubtitleDisplay subtitles;
  play::SubtitleLog subtitle_log;
  if (show_subtitles) {
    platform::setDeviceRoot("/");  // the tool's paths are the host's
    if (const std::optional<int> stream = streamNumber(opt.subtitle)) {
      item->setSubtitleIndex(*stream);
      r.need_sw_subtitle = 1;
    } else if (opt.subtitle == "auto") {
      subtitles.setSubtitleFiles(is_url ? std::vector<std::string>{} : subtitleFilesBeside(opt.file));
    } else {
      std::error_code ec;
      subtitles.setExternalSubtitle(std::filesystem::absolute(opt.subtitle, ec).string());
    }
    subtitles.resetSubtitle(*item, true);
  }
  int64_t last_subtitle_tick_us = 0;

  const double cpu0 = play::processCpuSeconds();
  const int64_t t0_us = monotonic_us();
  lib.codec_init(&host);

  play::PlaybackSampler sampler;
  bool seek_done = opt.seek_at_s < 0;
  int64_t seek_call_us = -1;
  size_t draws_at_seek = 0;
  int64_t last_frame_us = 0;

  for (;;) {
    loop.runOnce(kSamplePeriod_ms);
    const int64_t now_us = monotonic_us();
    const double elapsed_s = double(now_us - t0_us) / 1e6;
    if (host.endReports() > 0) break;
    if (surface && now_us - last_frame_us >= 16'000) {
      last_frame_us = now_us;
      if (!surface->frame()) break;  // the window was closed
    }
    sampler.sample(lib, now_us, host.loading());
    if (show_subtitles && now_us - last_subtitle_tick_us >= kSubtitleTick_us) {
      last_subtitle_tick_us = now_us;
      if (r.iPlaying.load() == 1) {
        const double position_ms = double(r.display_pts.load());
        subtitles.tick(*item, position_ms, &lib);
        subtitle_log.observe(position_ms, subtitles.text());
      }
    }
    if (!seek_done && elapsed_s >= opt.seek_at_s) {
      seek_done = true;
      seek_call_us = monotonic_us();
      lib.codec_seek_prepare();
      lib.codec_start(int(opt.seek_to_s * 1000));
      item->setCurrentTime(int(opt.seek_to_s));
      if (show_subtitles) subtitles.resetSubtitle(*item, true);
      draws_at_seek = host.drawCount();
      sampler.startRun(lib);
    }
    if (opt.stop_at_s >= 0 && elapsed_s >= opt.stop_at_s) {
      lib.codec_stop();
      break;
    }
    if (!lib.videoThread() && host.endReports() == 0 && r.iPlaying.load() == 3 && elapsed_s > 1) {
      break;  // nothing plays any more
    }
  }
  // The hardware path's pictures skip the decode index.
  const int64_t frames_decoded = sampler.framesDecoded(lib) + hw_counter.pictures();
  lib.codec_stop();  // an end not recorded by now is the tool's own stop
  loop.runFor(50);
  const EngineEnd end = r.endKind();
  const std::string end_json = std::string("{\"kind\": \"") + engineEndName(end) + "\", \"detail\": " +
                               (r.end_detail.empty() ? std::string("null") : probe::jsonString(r.end_detail)) + "}";
  const double wall_s = double(monotonic_us() - t0_us) / 1e6;
  const double cpu_s = play::processCpuSeconds() - cpu0;

  const std::vector<play::Draw> draws = host.draws();
  const int64_t shown = int64_t(draws.size());
  std::string first_frame = "null";
  if (!draws.empty()) first_frame = play::jsonNumber(double(draws.front().at_us - t0_us) / 1000.0);
  std::string seek_first = "null";
  if (seek_call_us >= 0 && draws.size() > draws_at_seek) {
    seek_first = play::jsonNumber(double(draws[draws_at_seek].at_us - seek_call_us) / 1000.0);
  }
  std::string offsets = "null";
  if (opt.speed == 1.0f) {
    // Before and after a seek the sound comes from two different runs of the output's stream:
    // each draw is measured against the chunks of its own run.
    std::vector<play::Draw> before(draws.begin(), draws.begin() + long(std::min(draws_at_seek, draws.size())));
    std::vector<play::Draw> after(draws.begin() + long(std::min(draws_at_seek, draws.size())), draws.end());
    if (seek_call_us < 0) {
      before = draws;
      after.clear();
    }
    const auto& runs = sampler.chunks().runs();
    const auto& silence_from = sampler.chunks().silenceFrom();
    std::vector<double> all;
    play::avOffsets(before, sampler.samples(), runs.front(), sampler.bytesPerMs(), &all, silence_from.front());
    if (runs.size() > 1)
      play::avOffsets(after, sampler.samples(), runs[1], sampler.bytesPerMs(), &all, silence_from[1]);
    const play::OffsetFigures f = play::offsetFigures(std::move(all));
    offsets = play::offsetsJson(f);
  }
  // Display gaps and held pictures within each run: the draws before a seek, and those after it.
  std::string gaps = "null";
  std::string held = "null";
  {
    const size_t split = seek_call_us < 0 ? draws.size() : std::min(draws_at_seek, draws.size());
    const std::vector<play::Draw> runs[] = {std::vector<play::Draw>(draws.begin(), draws.begin() + long(split)),
                                            std::vector<play::Draw>(draws.begin() + long(split), draws.end())};
    std::vector<double> all_gaps;
    std::vector<double> all_held;
    for (const std::vector<play::Draw>& run : runs) {
      play::displayGaps(run, &all_gaps);
      play::heldPictureTimes(run, sampler.clock(), &all_held);
    }
    gaps = play::p95MaxJson(play::offsetFigures(std::move(all_gaps)));
    held = play::p95MaxJson(play::offsetFigures(std::move(all_held)));
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf(
      "{\"frames_decoded\": %lld, \"frames_shown\": %lld, \"frames_dropped\": %lld, "
      "\"av_offset_ms\": %s, \"display_gap_ms\": %s, \"held_picture_ms\": %s, \"first_frame_ms\": %s, \"seek_first_frame_ms\": %s, "
      "\"cpu_s\": %s, \"wall_s\": %s, \"peak_rss_mb\": %s, \"end_reports\": %d, \"end\": %s%s}\n",
      static_cast<long long>(frames_decoded), static_cast<long long>(shown),
      static_cast<long long>(std::max<int64_t>(0, frames_decoded - shown)), offsets.c_str(), gaps.c_str(), held.c_str(),
      first_frame.c_str(), seek_first.c_str(), play::jsonNumber(cpu_s).c_str(), play::jsonNumber(wall_s).c_str(),
      play::jsonNumber(double(u.ru_maxrss) / 1024.0).c_str(), host.endReports(), end_json.c_str(),
      show_subtitles ? (", \"subtitles\": " + subtitlesJson(subtitle_log.entries())).c_str() : "");
  return 0;
}
