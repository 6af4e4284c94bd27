#include "platform/av/player.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include "platform/av/system_volume.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/core/strformat.h"
#include "platform/core/user_agent.h"

namespace velk::platform::av {

namespace {

std::atomic<AudioOutput> g_default_audio{AudioOutput::Fake};
std::atomic<int64_t> g_default_stall_limit_ms{Player::kStallLimit_ms};

// playbin's flag for rendering subtitles into the picture: embedded subtitles are shown by the
// player's own label, never burnt in.
constexpr guint kPlayFlagText = 1u << 2;

bool initGstreamer() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ok = gst_init_check(nullptr, nullptr, &error);
    if (!ok) {
      logf("system player: GStreamer did not start: %s", error ? error->message : "unknown error");
      g_clear_error(&error);
    }
  });
  return ok;
}

using SamplePtr = std::unique_ptr<GstSample, decltype(&gst_sample_unref)>;

}  // namespace

// Shared between the player (main thread) and GStreamer's streaming threads. The callbacks hold
// it, never the player, so the pipeline is always torn down by the player on the main thread.
struct Player::Core {
  MainLoop* loop = nullptr;
  std::weak_ptr<Player> owner;     // set before the pipeline starts, then read only
  std::atomic<bool> video_enabled{true};
  // The stall watch's view: whether data is expected now, and when data last reached a sink (or
  // the expectation began), monotonic microseconds.
  std::atomic<bool> expect_data{false};
  std::atomic<int64_t> last_data_us{0};

  void noteData() { last_data_us.store(monotonic_us(), std::memory_order_relaxed); }

  std::mutex mutex;                // guards pending and delivery_posted (a leaf lock)
  GstSample* pending = nullptr;    // the newest picture not yet drawn
  bool delivery_posted = false;

  ~Core() {
    if (pending) gst_sample_unref(pending);
  }

  // Streaming thread: keeps the newest picture and posts one delivery for it; a picture that
  // arrives before the loop drew the last one replaces it.
  void offer(GstSample* sample) {
    if (!sample) return;
    noteData();
    if (!video_enabled.load(std::memory_order_relaxed)) {
      gst_sample_unref(sample);
      return;
    }
    bool post = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (pending) gst_sample_unref(pending);
      pending = sample;
      post = !delivery_posted;
      delivery_posted = true;
    }
    if (post) {
      std::weak_ptr<Player> weak = owner;
      loop->post([weak] {
        if (auto player = weak.lock()) player->drawPending();
      });
    }
  }

  GstSample* take() {
    std::lock_guard<std::mutex> lock(mutex);
    GstSample* sample = pending;
    pending = nullptr;
    delivery_posted = false;
    return sample;
  }
};

namespace {

using CorePtr = std::shared_ptr<Player::Core>;

void deleteCoreRef(gpointer data) { delete static_cast<CorePtr*>(data); }
Player::Core& coreOf(gpointer data) { return **static_cast<CorePtr*>(data); }

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data) {
  coreOf(data).offer(gst_app_sink_pull_sample(sink));
  return GST_FLOW_OK;
}

// The picture a paused pipeline shows (after loading and after each seek while paused).
GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer data) {
  coreOf(data).offer(gst_app_sink_pull_preroll(sink));
  return GST_FLOW_OK;
}

// Sound reaching the audio sink counts as data for the stall watch (a stream may carry no video).
GstPadProbeReturn onAudioBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  coreOf(data).noteData();
  return GST_PAD_PROBE_OK;
}

// A resource error, or any error of the source element itself (a source whose reading broke off
// reports its failed flow as a stream error), is the source's; everything else the medium's.
PlayerFailure failureOf(const GError* error, GstObject* from) {
  const bool source = from && GST_IS_ELEMENT(from) && GST_OBJECT_FLAG_IS_SET(from, GST_ELEMENT_FLAG_SOURCE);
  return source || (error && error->domain == GST_RESOURCE_ERROR) ? PlayerFailure::Source : PlayerFailure::Media;
}

// What the source element added to its error: the HTTP source puts the status in the details,
// with a transport failure as a code below 100 (2 to 5: no such host or proxy, no connection to
// it; others, such as a connection that broke, say nothing of reaching the host).
SourceError sourceErrorOf(GstMessage* message, const GError* error) {
  SourceError out;
  if (error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_SEEK) out.seek_refused = true;
  const GstStructure* details = nullptr;
  gst_message_parse_error_details(message, &details);
  guint status = 0;
  if (details && gst_structure_get_uint(details, "http-status-code", &status) && status > 0) {
    if (status >= 100) out.http_status = static_cast<int>(status);
    else out.unreachable = status >= 2 && status <= 5;
  }
  return out;
}

// Every source playbin makes asks with the app's User-Agent, where it has one to set.
void onSourceSetup(GstElement*, GstElement* source, gpointer) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "user-agent"))
    g_object_set(source, "user-agent", platform::kMediaUserAgent, nullptr);
}

}  // namespace

// A thread that fails the player, through the main loop, once data was expected and none reached
// a sink for the limit. It only reads the core's atomics and posts; the player ends it (and joins
// it) when it goes.
class Player::StallWatch {
 public:
  StallWatch(std::shared_ptr<Core> core, int64_t limit_ms) : core_(std::move(core)), limit_ms_(limit_ms) {
    thread_ = std::thread([this] { run(); });
  }
  ~StallWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    const auto period = std::chrono::milliseconds(std::clamp<int64_t>(limit_ms_ / 8, 10, 500));
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, period, [&] { return quit_; })) {
      if (!core_->expect_data.load()) continue;
      const int64_t idle_ms = (monotonic_us() - core_->last_data_us.load(std::memory_order_relaxed)) / 1000;
      if (idle_ms < limit_ms_) continue;
      std::weak_ptr<Player> weak = core_->owner;
      const int64_t limit_ms = limit_ms_;
      core_->loop->post([weak, limit_ms] {
        auto player = weak.lock();
        // Data may have come, or the wait ended otherwise, while this was on its way.
        if (!player || !player->core_->expect_data.load()) return;
        const int64_t idle_ms = (monotonic_us() - player->core_->last_data_us.load()) / 1000;
        if (idle_ms < limit_ms) return;
        player->fail(PlayerFailure::Stalled, strformat("nothing arrived for %lld ms", static_cast<long long>(idle_ms)));
      });
      // One report per stretch without data: wait for the next sign of life first.
      const int64_t reported_us = core_->last_data_us.load(std::memory_order_relaxed);
      while (!wake_.wait_for(lock, period, [&] { return quit_; }))
        if (core_->last_data_us.load(std::memory_order_relaxed) != reported_us) break;
    }
  }

  const std::shared_ptr<Core> core_;
  const int64_t limit_ms_;
  std::mutex mutex_;  // guards quit_
  std::condition_variable wake_;
  bool quit_ = false;
  std::thread thread_;
};

void Player::setDefaultStallLimit_ms(int64_t limit_ms) {
  g_default_stall_limit_ms.store(limit_ms > 0 ? limit_ms : kStallLimit_ms);
}
int64_t Player::defaultStallLimit_ms() { return g_default_stall_limit_ms.load(); }

namespace {

int processThreadCount() {
  std::error_code ec;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

}  // namespace

bool endStreamingThreads(int64_t limit_ms) {
  if (gst_is_initialized()) {
    // Waits for the streaming tasks to finish and hands their threads back to GLib, which keeps
    // none of them idle from now on.
    gst_task_cleanup_all();
    g_thread_pool_set_max_unused_threads(0);
    g_thread_pool_stop_unused_threads();
  }
  const int64_t deadline_us = monotonic_us() + limit_ms * 1000;
  while (processThreadCount() > 1) {
    if (monotonic_us() >= deadline_us) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void boundDecoderThreads(GstElement* element) {
  // Left automatic, a libav decoder runs a frame thread per core, and each holds decoded pictures
  // and a copy of the decoder's state of its own: at 1080p H.264 on 8 cores that was about 60 MB
  // of the playback's peak. A 1080p film's whole playback takes under half a core, so two
  // threads leave the decoder ample room (each thread more costs about 14 MB at 1080p).
  constexpr int kDecoderThreads = 2;
  GstElementFactory* factory = gst_element_get_factory(element);
  const char* name = factory ? GST_OBJECT_NAME(factory) : nullptr;
  if (!name || std::strncmp(name, "avdec_", 6) != 0) return;
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads")) return;
  g_object_set(element, "max-threads", kDecoderThreads, nullptr);
}

std::string fileUri(const std::string& path) {
  if (!initGstreamer()) return {};
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(path.c_str(), &error);
  g_clear_error(&error);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

void Player::setDefaultAudioOutput(AudioOutput output) { g_default_audio.store(output); }
AudioOutput Player::defaultAudioOutput() { return g_default_audio.load(); }

std::shared_ptr<Player> Player::create(const std::string& uri) { return create(uri, defaultAudioOutput()); }

std::shared_ptr<Player> Player::create(const std::string& uri, AudioOutput audio) {
  std::shared_ptr<Player> player(new Player(uri, audio));
  player->start();
  return player;
}

Player::Player(std::string uri, AudioOutput audio)
    : uri_(std::move(uri)), audio_(audio), loop_(&MainLoop::main()), core_(std::make_shared<Core>()) {
  core_->loop = loop_;
}

void Player::start() {
  core_->owner = weak_from_this();
  if (!initGstreamer()) return fail(PlayerFailure::Media, "GStreamer is not available");

  pipeline_ = gst_element_factory_make("playbin", nullptr);
  GstElement* video_sink = gst_element_factory_make("appsink", nullptr);
  GstElement* audio_sink = audio_ == AudioOutput::Fake ? gst_element_factory_make("fakesink", nullptr)
                                                       : gst_element_factory_make("autoaudiosink", nullptr);
  if (!pipeline_ || !video_sink || !audio_sink) {
    for (GstElement* e : {pipeline_, video_sink, audio_sink})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    pipeline_ = nullptr;
    return fail(PlayerFailure::Media, "playbin, appsink or the audio sink is missing");
  }
  gst_object_ref_sink(pipeline_);

  if (audio_ == AudioOutput::Fake) g_object_set(audio_sink, "sync", TRUE, nullptr);

  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
  g_object_set(video_sink, "caps", caps, "sync", TRUE, "max-buffers", 2u, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onNewSample;
  callbacks.new_preroll = onNewPreroll;
  gst_app_sink_set_callbacks(GST_APP_SINK(video_sink), &callbacks, new CorePtr(core_), deleteCoreRef);
  if (GstPad* audio_pad = gst_element_get_static_pad(audio_sink, "sink")) {
    gst_pad_add_probe(audio_pad, GST_PAD_PROBE_TYPE_BUFFER, onAudioBuffer, new CorePtr(core_), deleteCoreRef);
    gst_object_unref(audio_pad);
  }

  guint flags = 0;
  g_object_get(pipeline_, "flags", &flags, nullptr);
  g_object_set(pipeline_, "uri", uri_.c_str(), "video-sink", video_sink, "audio-sink", audio_sink,
               "flags", flags & ~kPlayFlagText, nullptr);

  g_signal_connect(pipeline_, "source-setup", G_CALLBACK(onSourceSetup), nullptr);
  g_signal_connect(pipeline_, "element-setup",
                   G_CALLBACK(+[](GstElement*, GstElement* element, gpointer) { boundDecoderThreads(element); }), nullptr);

  // The bus hands each message to the loop as it is posted, on the posting thread. A message the
  // handler drops is its own to release: each one holds its source element, so a message kept
  // would keep the whole pipeline alive.
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
        switch (GST_MESSAGE_TYPE(message)) {
          case GST_MESSAGE_ASYNC_DONE:
          case GST_MESSAGE_EOS:
          case GST_MESSAGE_ERROR: {
            Player::Core& core = coreOf(data);
            std::shared_ptr<GstMessage> held(message, gst_message_unref);  // the bus's reference
            std::weak_ptr<Player> weak = core.owner;
            core.loop->post([weak, held] {
              if (auto player = weak.lock()) player->handleMessage(held.get());
            });
            break;
          }
          default:
            gst_message_unref(message);
            break;
        }
        return GST_BUS_DROP;
      },
      new CorePtr(core_), deleteCoreRef);
  gst_object_unref(bus);

  // The system volume, now and whenever it changes. The observer holds its own reference to
  // playbin, so a change on another thread never meets a freed element.
  std::shared_ptr<GstElement> held(GST_ELEMENT(gst_object_ref(pipeline_)),
                                   [](GstElement* e) { gst_object_unref(e); });
  g_object_set(pipeline_, "volume", static_cast<double>(SystemVolume::shared().value()), nullptr);
  volume_token_ = SystemVolume::shared().addObserver(
      [held](float value) { g_object_set(held.get(), "volume", static_cast<double>(value), nullptr); });

  // Loading must bring the first data within the stall limit.
  expectData(true);
  stall_watch_ = std::make_unique<StallWatch>(core_, defaultStallLimit_ms());
  if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    // The error message, when there is one, is on its way; the failure is reported once.
    std::weak_ptr<Player> weak = weak_from_this();
    loop_->post([weak] {
      if (auto player = weak.lock()) player->fail(PlayerFailure::Media, "the item cannot be loaded");
    });
  }
}

void Player::expectData(bool expect) {
  if (expect) core_->noteData();
  core_->expect_data.store(expect);
}

Player::~Player() {
  stall_watch_.reset();
  if (volume_token_) SystemVolume::shared().removeObserver(volume_token_);
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
  }
}

void Player::fail(PlayerFailure failure, const std::string& why) {
  if (status_ == PlayerStatus::Failed) return;
  logf("system player: %s (%s)", why.c_str(), uri_.c_str());
  status_ = PlayerStatus::Failed;
  failure_ = failure;
  rate_ = 0;
  expectData(false);
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  auto handler = status_handler_;
  if (handler) handler(status_);
}

void Player::handleMessage(GstMessage* message) {
  if (status_ == PlayerStatus::Failed) return;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      const std::string text = strformat("%s (%s: %s)", error ? error->message : "unknown error",
                                         GST_MESSAGE_SRC_NAME(message), debug ? debug : "");
      const PlayerFailure failure = failureOf(error, GST_MESSAGE_SRC(message));
      if (failure == PlayerFailure::Source) source_error_ = sourceErrorOf(message, error);
      g_clear_error(&error);
      g_free(debug);
      fail(failure, text);
      break;
    }
    case GST_MESSAGE_ASYNC_DONE:
      if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline_)) break;
      seek_in_flight_ = false;
      if (status_ == PlayerStatus::Unknown) {
        status_ = PlayerStatus::ReadyToPlay;
        if (pending_seek_s_) {
          const double target = *pending_seek_s_;
          pending_seek_s_.reset();
          seekTo(target);
        }
        applyRate();
        auto handler = status_handler_;
        if (handler) handler(status_);
      }
      break;
    case GST_MESSAGE_EOS: {
      const bool first = !at_end_;
      at_end_ = true;
      rate_ = 0;
      expectData(false);
      gst_element_set_state(pipeline_, GST_STATE_PAUSED);
      auto handler = end_handler_;
      if (first && handler) handler();
      break;
    }
    default:
      break;
  }
}

void Player::setRate(float rate) {
  if (!(rate >= 0) || !std::isfinite(rate)) {
    logf("system player: refused the rate %g", static_cast<double>(rate));
    return;
  }
  if (status_ == PlayerStatus::Failed) return;  // a failed player never plays
  rate_ = rate;
  applyRate();
}

void Player::applyRate() {
  if (status_ != PlayerStatus::ReadyToPlay) return;
  if (rate_ == 0) {
    expectData(false);
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    return;
  }
  // Playing past the end brings no data (and needs none) until a seek starts a new play-through.
  if (!at_end_) expectData(true);
  if (rate_ != segment_rate_) seekPipeline(currentTime_s(), rate_);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void Player::seekTo(double seconds) {
  if (!std::isfinite(seconds)) {
    logf("system player: refused a seek to a time that is not a number");
    return;
  }
  seconds = std::max(0.0, seconds);
  if (status_ == PlayerStatus::Failed) return;
  if (status_ == PlayerStatus::Unknown) {
    pending_seek_s_ = seconds;
    return;
  }
  if (seekPipeline(seconds, segment_rate_)) at_end_ = false;
}

bool Player::seekPipeline(double position_s, double rate) {
  const auto position_ns = static_cast<gint64>(std::llround(position_s * GST_SECOND));
  if (!gst_element_seek(pipeline_, rate, GST_FORMAT_TIME,
                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                        GST_SEEK_TYPE_SET, position_ns, GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE)) {
    logf("system player: the seek to %.3f s at rate %g failed", position_s, rate);
    return false;
  }
  segment_rate_ = rate;
  if (core_->expect_data.load()) core_->noteData();  // the flush restarts the flow of data
  seek_in_flight_ = true;
  seek_target_s_ = position_s;
  last_position_s_ = position_s;
  return true;
}

double Player::currentTime_s() const {
  if (status_ == PlayerStatus::Unknown) return pending_seek_s_.value_or(0);
  if (seek_in_flight_ || !pipeline_) return seek_target_s_;
  gint64 position_ns = 0;
  if (status_ == PlayerStatus::ReadyToPlay &&
      gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position_ns) && position_ns >= 0)
    last_position_s_ = static_cast<double>(position_ns) / GST_SECOND;
  return last_position_s_;
}

double Player::duration_s() const {
  gint64 duration_ns = -1;
  if (status_ != PlayerStatus::ReadyToPlay || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration_ns) ||
      duration_ns < 0)
    return -1;
  return static_cast<double>(duration_ns) / GST_SECOND;
}

void Player::setVideoEnabled(bool enabled) { core_->video_enabled.store(enabled, std::memory_order_relaxed); }
bool Player::isVideoEnabled() const { return core_->video_enabled.load(std::memory_order_relaxed); }

void Player::drawPending() {
  SamplePtr sample(core_->take(), gst_sample_unref);
  if (!sample || !sink_ || !isVideoEnabled()) return;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get()))) return;
  GstVideoFrame mapped;
  if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) return;
  VideoFrame frame;
  frame.width = GST_VIDEO_FRAME_WIDTH(&mapped);
  frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped);
  if (GST_VIDEO_INFO_PAR_N(&info) > 0 && GST_VIDEO_INFO_PAR_D(&info) > 0) {
    frame.par_n = GST_VIDEO_INFO_PAR_N(&info);
    frame.par_d = GST_VIDEO_INFO_PAR_D(&info);
  }
  for (int i = 0; i < 3; ++i) {
    frame.planes[i] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, i));
    frame.strides[i] = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, i);
  }
  const GstSegment* segment = gst_sample_get_segment(sample.get());
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  if (segment && GST_CLOCK_TIME_IS_VALID(pts)) {
    const guint64 stream_ns = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
    if (GST_CLOCK_TIME_IS_VALID(stream_ns)) frame.pts_s = static_cast<double>(stream_ns) / GST_SECOND;
  }
  sink_->drawFrame(frame);
  gst_video_frame_unmap(&mapped);
}

std::shared_ptr<StillImage> Player::copyStillImage(int max_width, int max_height) const {
  if (!pipeline_ || status_ != PlayerStatus::ReadyToPlay) return nullptr;
  GstSample* last = nullptr;
  g_object_get(pipeline_, "sample", &last, nullptr);
  if (!last) return nullptr;
  SamplePtr last_held(last, gst_sample_unref);
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(last))) return nullptr;

  // The picture's shape on screen (its pixel aspect ratio applied), fitted into the maximum.
  double width = GST_VIDEO_INFO_WIDTH(&info);
  const double height = GST_VIDEO_INFO_HEIGHT(&info);
  if (GST_VIDEO_INFO_PAR_N(&info) > 0 && GST_VIDEO_INFO_PAR_D(&info) > 0)
    width = width * GST_VIDEO_INFO_PAR_N(&info) / GST_VIDEO_INFO_PAR_D(&info);
  double scale = 1.0;
  if (max_width > 0 && max_height > 0) scale = std::min({1.0, max_width / width, max_height / height});
  const int out_w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int out_h = std::max(1, static_cast<int>(std::lround(height * scale)));

  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBx", "width", G_TYPE_INT, out_w,
                                      "height", G_TYPE_INT, out_h, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                      nullptr);
  GstSample* converted = nullptr;
  g_signal_emit_by_name(pipeline_, "convert-sample", caps, &converted);
  gst_caps_unref(caps);
  if (!converted) return nullptr;
  SamplePtr converted_held(converted, gst_sample_unref);
  GstVideoInfo out_info;
  GstBuffer* buffer = gst_sample_get_buffer(converted);
  if (!buffer || !gst_video_info_from_caps(&out_info, gst_sample_get_caps(converted))) return nullptr;
  GstVideoFrame mapped;
  if (!gst_video_frame_map(&mapped, &out_info, buffer, GST_MAP_READ)) return nullptr;
  auto image = std::make_shared<StillImage>();
  image->width = GST_VIDEO_FRAME_WIDTH(&mapped);
  image->height = GST_VIDEO_FRAME_HEIGHT(&mapped);
  image->stride = image->width * 4;
  image->rgbx.resize(static_cast<size_t>(image->stride) * image->height);
  const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
  const int src_stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
  for (int y = 0; y < image->height; ++y)
    std::memcpy(image->rgbx.data() + static_cast<size_t>(y) * image->stride, src + static_cast<size_t>(y) * src_stride,
                image->stride);
  gst_video_frame_unmap(&mapped);
  return image;
}

double Player::appliedVolume() const {
  double volume = -1;
  if (pipeline_) g_object_get(pipeline_, "volume", &volume, nullptr);
  return volume;
}

void PlayerLayer::setPlayer(std::shared_ptr<Player> player) {
  if (player_ && player_ != player && player_->frameSink() == sink_) player_->setFrameSink(nullptr);
  player_ = std::move(player);
  if (player_) player_->setFrameSink(sink_);
}

void PlayerLayer::setFrameSink(FrameSink* sink) {
  sink_ = sink;
  if (player_) player_->setFrameSink(sink_);
}

}  // namespace velk::platform::av
