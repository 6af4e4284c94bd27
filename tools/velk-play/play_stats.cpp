// The audible A/V offset of shown pictures.
#include "play_stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velk::play {

namespace {
// A chunk's bytes are fewer than one output buffer; beyond that the output played silence.
constexpr double kMaxChunkBytes = 16'384;
}  // namespace

// Interpolates the audible byte count between the two samples around at_us, then maps that byte
// onto the chunk containing it. Example: samples (1000 us, 0 bytes) and (2000 us, 1000 bytes),
// at_us 1500, give byte 500; a chunk at byte 0 with pts 100 and 10 bytes per ms gives 150 ms.
std::optional<double> audibleMediaMs(int64_t at_us, const std::vector<AudibleSample>& samples,
                                     const std::vector<ChunkStart>& chunks, double bytes_per_ms,
                                     uint64_t silence_from) {
  if (samples.size() < 2 || chunks.empty() || bytes_per_ms <= 0) return std::nullopt;
  auto hi = std::lower_bound(samples.begin(), samples.end(), at_us,
                             [](const AudibleSample& s, int64_t t) { return s.at_us < t; });
  // A moment exactly at the first sample, before it, or at or after the last sample gets no time.
  if (hi == samples.begin() || hi == samples.end()) return std::nullopt;
  auto lo = hi - 1;
  const double span = double(hi->at_us - lo->at_us);
  const double f = span > 0 ? double(at_us - lo->at_us) / span : 0;
  const double byte = double(lo->audible_bytes) + f * (double(hi->audible_bytes) - double(lo->audible_bytes));
  // upper_bound finds the first chunk starting after the byte, so the one before it holds the
  // byte.
  auto c = std::upper_bound(chunks.begin(), chunks.end(), byte,
                            [](double b, const ChunkStart& ch) { return b < double(ch.output_byte); });
  // The byte lies before every chunk of the run: before silence_from the run before's sound may
  // still be playing, so nothing is returned; from then on the time counts back from the first
  // chunk, e.g. chunk at byte 20000 with pts 5000, byte 18000, 192 bytes per ms gives about 4989.6
  // ms.
  if (c == chunks.begin()) {
    if (byte < double(silence_from)) return std::nullopt;
    return double(c->pts_ms) - (double(c->output_byte) - byte) / bytes_per_ms;
  }
  --c;
  const double into = byte - double(c->output_byte);
  // More than kMaxChunkBytes past a chunk's start is taken as silence after it.
  if (into > kMaxChunkBytes) return std::nullopt;
  return double(c->pts_ms) + into / bytes_per_ms;
}

void ChunkLog::read(uint64_t output_byte, int64_t pts_ms) {
  std::vector<ChunkStart>& run = runs_.back();
  // A pair is taken only when both halves differ from the last reading and its byte grows within
  // the run, so a half-written record or a repeat is skipped.
  if (output_byte != last_byte_ && pts_ms != last_pts_ &&
      (run.empty() || output_byte > run.back().output_byte)) {
    run.push_back({output_byte, pts_ms});
  }
  last_byte_ = output_byte;
  last_pts_ = pts_ms;
}

void ChunkLog::startRun(uint64_t output_byte, int64_t pts_ms) {
  runs_.emplace_back();
  // The run before's last chunk is at most kMaxChunkBytes long, so sound past that point is
  // silence.
  silence_from_.push_back(output_byte + uint64_t(kMaxChunkBytes));
  last_byte_ = output_byte;
  last_pts_ = pts_ms;
}

void avOffsets(const std::vector<Draw>& draws, const std::vector<AudibleSample>& samples,
               const std::vector<ChunkStart>& chunks, double bytes_per_ms, std::vector<double>* out,
               uint64_t silence_from) {
  for (const Draw& d : draws) {
    if (auto heard = audibleMediaMs(d.at_us, samples, chunks, bytes_per_ms, silence_from)) {
      // Positive when the picture's time is ahead of the sound heard.
      out->push_back(double(d.pts_ms) - *heard);
    }
  }
}

OffsetFigures offsetFigures(std::vector<double> offsets) {
  OffsetFigures f;
  f.count = offsets.size();
  if (offsets.empty()) return f;
  double sum = 0;
  std::vector<double> abs_offsets;
  for (double o : offsets) {
    sum += o;
    abs_offsets.push_back(std::fabs(o));
  }
  std::sort(abs_offsets.begin(), abs_offsets.end());
  f.mean_ms = sum / double(offsets.size());
  // The index is floor(n * 0.95) clamped to the last: 10 offsets give index 9 (the max), 100 give
  // index 95.
  f.p95_ms = abs_offsets[std::min(abs_offsets.size() - 1, size_t(double(abs_offsets.size()) * 0.95))];
  f.max_ms = abs_offsets.back();
  return f;
}

void displayGaps(const std::vector<Draw>& run, std::vector<double>* out) {
  for (size_t i = 1; i < run.size(); ++i) out->push_back(double(run[i].at_us - run[i - 1].at_us) / 1000.0);
}

void heldPictureTimes(const std::vector<Draw>& run, const std::vector<ClockSample>& clock, std::vector<double>* out) {
  std::vector<int64_t> shown_us;
  for (const Draw& d : run) {
    if (!d.repeated) shown_us.push_back(d.at_us);
  }
  // Held time needs at least two new pictures; repeated draws are left out.
  if (shown_us.size() < 2) return;
  size_t next = 1;  // the next new picture after the one standing
  double held_ms = 0;
  // Stretches starting before the first new picture are skipped; the loop stops once every later
  // picture has been passed.
  for (size_t i = 0; i + 1 < clock.size() && next < shown_us.size(); ++i) {
    const ClockSample& a = clock[i];
    const ClockSample& b = clock[i + 1];
    if (a.at_us < shown_us.front()) continue;
    bool shown_between = false;
    // Several pictures in one stretch each append, the later ones 0.
    while (next < shown_us.size() && shown_us[next] <= b.at_us) {
      out->push_back(held_ms);
      held_ms = 0;
      ++next;
      shown_between = true;
    }
    // Only stretches with no picture and the clock running at both ends add, and a clock going
    // back adds 0.
    if (!shown_between && a.runs && b.runs) held_ms += double(std::max<int64_t>(0, b.clock_ms - a.clock_ms));
  }
}

void SubtitleLog::observe(double media_ms, const std::string& text) {
  // The same text again changes nothing; a new text closes the open cue at media_ms.
  if (text == current_) return;
  if (!current_.empty()) entries_.back().cleared_ms = media_ms;
  if (!text.empty()) entries_.push_back({text, media_ms, std::nullopt});
  current_ = text;
}

std::string offsetsJson(const OffsetFigures& f) {
  if (f.count == 0) return "null";
  return "{\"mean\": " + jsonNumber(f.mean_ms) + ", \"p95\": " + jsonNumber(f.p95_ms) + ", \"max\": " +
         jsonNumber(f.max_ms) + "}";
}

std::string p95MaxJson(const OffsetFigures& f) {
  if (f.count == 0) return "null";
  return "{\"p95\": " + jsonNumber(f.p95_ms) + ", \"max\": " + jsonNumber(f.max_ms) + "}";
}

std::string jsonNumber(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", value);
  return buf;
}

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // User and system seconds and microseconds are summed apart, then joined.
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

}  // namespace velk::play
