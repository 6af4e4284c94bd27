#include "player/subtitle_display.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "app/data_helper.h"
#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "library/media_item.h"
#include "player/embedded_subtitle.h"
#include "player/st_helper.h"
#include "player/subtitle_decoding.h"
#include "player/subtitle_label.h"

namespace velk {

namespace ui = platform::ui;

namespace {

// Subtitle streams are "which" 2 for the decode API's time conversion.
constexpr int kSubtitleTimes = 2;
// Packets taken from the engine in one tick at most: events due together (FFmpeg hands each
// SubStation Alpha event in a packet of its own) show together, and a tick stays short.
constexpr int kPacketsPerTick = 16;
constexpr ui::Size kLabelShadowOffset{2, 2};
// The label sits this much lower on a phone.
constexpr float kPhoneLabelDrop = 20;
// The room a cue leaves between itself and the controls shown around it.
constexpr float kControlsGap = 4;

ui::Color uiColor(const RgbaColor& c) {
  return ui::Color(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                   static_cast<float>(c.alpha));
}

// Picture-based subtitles (DVD, Blu-ray, DVB) carry no text: their bytes never show.
bool isBitmapCodec(const char* codec) {
  const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(codec);
  return d && (d->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
}

}  // namespace

SubtitleStyle SubtitleStyle::fromSettings() {
  SubtitleStyle s;
  s.fontSize = DataHelper::getFontSize();
  s.fontOffset = DataHelper::getFontOffset();
  s.shadowRadius = DataHelper::getShadowRadius();
  s.borderSize = DataHelper::getBorderSize();
  s.fontColor = uiColor(DataHelper::getFontColor());
  s.shadowColor = uiColor(DataHelper::getShadowColor());
  s.borderColor = uiColor(DataHelper::getBorderColor());
  return s;
}

SubtitleDisplay::SubtitleDisplay() = default;
SubtitleDisplay::~SubtitleDisplay() = default;

void SubtitleDisplay::resetSubtitle(const MediaItem& item, bool useSubtitles) {
  loader_.reset();
  // Embedded cues of the position left behind never show after a seek.
  pending_cues_.clear();
  shown_cues_.clear();
  // Streams get no subtitles; with the setting off no file is read either.
  if (!useSubtitles || item.spItem() == MediaItem::kStream) return;
  loader_ = std::make_unique<StHelper>();
  loader_->setStEncoding(item.encoding());
  const int start_ms = static_cast<int>(std::clamp<int64_t>(int64_t{item.currentTime()} * 1000, 0, INT_MAX));
  if (external_subtitle_) {
    loader_->initSubtitleDirectly(*external_subtitle_, start_ms);
  } else if (subtitle_files_) {
    loader_->initSubTitle(item.itemName(), start_ms, *subtitle_files_);
  } else {
    loader_->initSubTitle(item.itemName(), start_ms);
  }
  // The loader parses its cues at its first lookup: one before every cue parses them without
  // moving the loader's place, so the first tick finds its cue.
  std::string none;
  loader_->getMatchedSubTitle(INT64_MIN, none);
}

bool SubtitleDisplay::hasExternalFile() const { return loader_ && loader_->hasST(); }

void SubtitleDisplay::setExternalSubtitle(std::optional<std::string> path) {
  external_subtitle_ = std::move(path);
}

void SubtitleDisplay::setSubtitleFiles(std::optional<std::vector<std::string>> paths) {
  subtitle_files_ = std::move(paths);
}

bool SubtitleDisplay::tick(const MediaItem& item, double position_ms, AvDecoderLib* engine) {
  const int t_ms = subtitleTimeMs(position_ms, item.subtitleDelay(), item.totalTime());
  if (hasExternalFile()) {
    std::string cue;
    loader_->getMatchedSubTitle(t_ms, cue);
    text_ = subtitleScreenText(cue);
    return true;
  }
  if (external_subtitle_ || item.subtitleIndex() < 0) {
    text_.clear();
    return true;
  }
  return tickEmbedded(item.subtitleIndex(), t_ms, engine);
}

const char* SubtitleDisplay::embeddedCodec(int index, AvDecoderLib* engine) {
  if (!engine) return nullptr;
  TAVDecoderShared* shared = engine->get_shareinfo();
  // iPlaying is set once the playback's threads exist, after the open wrote the handle.
  if (shared->iPlaying.load(std::memory_order_acquire) != 1) return nullptr;
  if (!shared->iVideoProperties.AVDecoderHnd) return nullptr;
  const StreamTitle* table = engine->FileStreamInfo();
  if (!table || index < 0 || index >= engine->totalstreamnum()) return nullptr;
  const StreamTitle& stream = table[index];
  return stream.type == 2 ? stream.codec_name : nullptr;
}

bool SubtitleDisplay::tickEmbedded(int index, int t_ms, AvDecoderLib* engine) {
  const char* codec = embeddedCodec(index, engine);
  if (!codec) return false;
  DecoderHandle* handle = engine->get_shareinfo()->iVideoProperties.AVDecoderHnd;
  const bool ssa = isSubStationAlphaCodec(codec);
  const bool pictures = isBitmapCodec(codec);
  for (int i = 0; i < kPacketsPerTick; ++i) {
    VelkPacket* pkt = engine->Read_Subtitle_Packet(t_ms);
    if (!pkt) break;
    const AVPacket* av = pkt->av;
    std::string_view data;
    if (av->data && av->size > 0) data = {reinterpret_cast<const char*>(av->data), size_t(av->size)};
    const int64_t pts_ms = getpts_q2d(handle, av->pts, nullptr, kSubtitleTimes);
    const int64_t duration_ms = av->duration > 0 ? getpts_q2d(handle, av->duration, nullptr, kSubtitleTimes) : 0;
    std::vector<StItem> cues = cuesFromEmbeddedPacket(codec, pictures, data, pts_ms, duration_ms);
    FFmpeg_Free_Packet(pkt);
    for (StItem& cue : cues) pending_cues_.push_back(std::move(cue));
  }
  // A packet may come up to a moment before its time: its cues wait for their start. A
  // SubStation Alpha cue shows beside the others of its time; a plain-text cue that starts ends
  // every cue before it.
  for (auto it = pending_cues_.begin(); it != pending_cues_.end();) {
    if (it->startStamp > t_ms) {
      ++it;
      continue;
    }
    if (!ssa) shown_cues_.clear();
    shown_cues_.push_back(std::move(*it));
    it = pending_cues_.erase(it);
  }
  std::erase_if(shown_cues_, [t_ms](const StItem& cue) { return cue.endStamp < t_ms; });
  std::string joined;
  for (const StItem& cue : shown_cues_) {
    std::string text = subtitleScreenText(cue.subTitle);
    if (text.empty()) continue;
    if (!joined.empty()) joined.push_back('\n');
    joined += text;
  }
  text_ = std::move(joined);
  return true;
}

void SubtitleDisplay::clear() {
  loader_.reset();
  external_subtitle_.reset();
  text_.clear();
  pending_cues_.clear();
  shown_cues_.clear();
}

void showSubtitleText(SubtitleLabel& label, const std::string& text, const SubtitleStyle& style,
                      const ui::Rect& videoFrame, bool phone, const std::optional<SubtitleClearance>& controls) {
  label.setText(text);
  label.setFont(ui::Font::system(static_cast<float>(style.fontSize)));
  label.setBorderSize(style.borderSize);
  ui::LayerStyle& layer = label.layer();
  layer.masksToBounds = false;
  layer.shadowColor = style.shadowColor;
  layer.shadowOffset = kLabelShadowOffset;
  layer.shadowRadius = static_cast<float>(style.shadowRadius);
  layer.shadowOpacity = 1.0f;
  label.setTextColor(style.fontColor);
  label.setBorderColor(style.borderColor);
  label.setClipsToBounds(false);
  label.setLineBreakMode(ui::LineBreakMode::WordWrap);
  label.setTextAlignment(ui::TextAlignment::Center);
  // The label takes the height of its text as it wraps within the frame's width: a line longer
  // than the frame is wide shows on as many lines as it needs. Every line stays on the screen:
  // the bottom goes no lower than the frame's (a small or negative offset, with the phone's
  // drop, would put the last line below it), and the label grows upward to the frame's top at
  // most; a cue taller than that is set smaller, so that its first words stay on the screen.
  const float drop = phone ? kPhoneLabelDrop : 0;
  float bottom = std::min(videoFrame.maxY() + drop - static_cast<float>(style.fontOffset), videoFrame.maxY());
  float top = videoFrame.y();
  if (controls) {
    bottom = std::min(bottom, controls->bottom_y - kControlsGap);
    top = std::max(top, controls->top_y + kControlsGap);
  }
  label.fitTextAbove(videoFrame.x(), videoFrame.width(), bottom, top);
  if (controls) {
    // Beside a side panel the cue takes the room between the panels instead.
    float left = videoFrame.x(), right = videoFrame.maxX();
    bool beside = false;
    for (const ui::Rect& side : controls->sides) {
      if (side.midX() < videoFrame.midX()) left = std::max(left, side.maxX() + kControlsGap);
      else right = std::min(right, side.x() - kControlsGap);
      beside = beside || side.intersects(label.frame());
    }
    if (beside && right > left) label.fitTextAbove(left, right - left, bottom, top);
  }
  label.setBackgroundColor(ui::Color::clear());
  label.setNeedsDisplay();
}

float subtitleDelayStep(std::string_view fieldText, float step_s) {
  // The leading number of the field, as the field's own reading takes it: blanks, a sign, digits.
  while (!fieldText.empty() && (fieldText.front() == ' ' || fieldText.front() == '\t')) fieldText.remove_prefix(1);
  if (!fieldText.empty() && fieldText.front() == '+') fieldText.remove_prefix(1);
  float value = 0;
  auto [end, ec] = std::from_chars(fieldText.data(), fieldText.data() + fieldText.size(), value,
                                   std::chars_format::fixed);
  if (ec != std::errc() || !std::isfinite(value)) value = 0;
  (void)end;
  return value + step_s;
}

}  // namespace velk
