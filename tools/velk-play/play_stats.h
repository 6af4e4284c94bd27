// What velk-play measures while a medium plays, and the figures it prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk::play {

// One shown picture.
struct Draw {
  int64_t pts_ms = 0;
  int64_t at_us = 0;      // monotonic
  bool repeated = false;  // the picture before it again, not a new one
};

// The engine's A/V clock at one moment; `runs`: it is anchored and no loading notice shows.
struct ClockSample {
  int64_t at_us = 0;  // monotonic
  int64_t clock_ms = 0;
  bool runs = false;
};

// The output's audible position at one moment: bytes of the output's stream heard so far.
struct AudibleSample {
  int64_t at_us = 0;
  uint64_t audible_bytes = 0;
};

// A chunk handed to the output: where its bytes begin in the output's stream and its media time.
struct ChunkStart {
  uint64_t output_byte = 0;
  int64_t pts_ms = 0;
};

// The chunk starts of each run of playback (a seek starts a new run), gathered from the engine
// record's chunk start byte and chunk time. The record's two halves are written apart, so a pair is
// taken once both have been seen changed. A run takes only pairs first seen after it started, so a
// chunk handed out by the run before (the record may still hold it, or get it during the seek)
// never names the time of the new run's sound.
class ChunkLog {
 public:
  ChunkLog() : runs_(1), silence_from_(1, 0) {}
  void read(uint64_t output_byte, int64_t pts_ms);
  // A new run, once the seek has been made (the run before writes the record no more); the
  // record's halves as they stand then belong to the run before.
  void startRun(uint64_t output_byte, int64_t pts_ms);
  const std::vector<std::vector<ChunkStart>>& runs() const { return runs_; }
  // Per run: the output byte from which what is heard before the run's first chunk is silence
  // (the run before's last chunk has played out by then).
  const std::vector<uint64_t>& silenceFrom() const { return silence_from_; }

 private:
  std::vector<std::vector<ChunkStart>> runs_;
  std::vector<uint64_t> silence_from_;
  // The record's halves before its first chunk (0 and 0) name no chunk.
  uint64_t last_byte_ = 0;
  int64_t last_pts_ = 0;
};

struct OffsetFigures {
  size_t count = 0;
  double mean_ms = 0;  // signed: positive when pictures lead their sound
  double p95_ms = 0;   // of the absolute offsets
  double max_ms = 0;
};

// The media time heard at `at_us`, from the output's audible positions and the chunk starts;
// nothing when the moment lies outside what was measured or in a gap of the sound. In the
// silence before the first chunk (from output byte silence_from on), the time the first chunk's
// sound is still away counts back from its time, so that a picture shown before the first
// sound has an offset too.
std::optional<double> audibleMediaMs(int64_t at_us, const std::vector<AudibleSample>& samples,
                                     const std::vector<ChunkStart>& chunks, double bytes_per_ms,
                                     uint64_t silence_from = 0);

// The A/V offsets (picture time minus the media time heard when it was shown) of every draw that
// has a heard time, appended to `out`.
void avOffsets(const std::vector<Draw>& draws, const std::vector<AudibleSample>& samples,
               const std::vector<ChunkStart>& chunks, double bytes_per_ms, std::vector<double>* out,
               uint64_t silence_from = 0);
// The signed mean, and the 95th percentile and maximum of the absolute values.
OffsetFigures offsetFigures(std::vector<double> offsets);
// {"mean", "p95", "max"} of the figures, or null when there were none.
std::string offsetsJson(const OffsetFigures& figures);
// {"p95", "max"} of the figures, or null when there were none.
std::string p95MaxJson(const OffsetFigures& figures);

// A number as the JSON output writes it (three decimals).
std::string jsonNumber(double value);
// User plus system CPU seconds of this process so far.
double processCpuSeconds();

// One subtitle cue as the display showed it, on the media clock (ms). cleared_ms is unset for a
// cue still shown when the playback ended.
struct ShownSubtitle {
  std::string text;
  double shown_ms = 0;
  std::optional<double> cleared_ms;
};

// The subtitle display's text after each tick, as a list of the cues shown: a change of text
// clears the cue shown before and shows the new one (an empty text shows none).
class SubtitleLog {
 public:
  void observe(double media_ms, const std::string& text);
  const std::vector<ShownSubtitle>& entries() const { return entries_; }

 private:
  std::vector<ShownSubtitle> entries_;
  std::string current_;
};

// The media time the clock ran on while the picture stood still: for each two consecutive new
// pictures of one run (a start or a seek begins a run), the clock's advance between them over the
// sampled stretches in which it ran (ms), appended to `out`. Before the first picture and after
// the last (the end) nothing counts; a stretch in which a picture was shown counts for neither.
void heldPictureTimes(const std::vector<Draw>& run, const std::vector<ClockSample>& clock, std::vector<double>* out);

// The wall-clock gaps between consecutive draws of one run (a start or a seek begins a run), in
// ms, appended to `out`.
void displayGaps(const std::vector<Draw>& run, std::vector<double>* out);

}  // namespace velk::play
