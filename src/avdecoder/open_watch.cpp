#include "avdecoder/open_watch.h"

#include <algorithm>
#include <atomic>

#include "platform/core/clock.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace velk::open_watch {

namespace {

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
using IoClose = int (*)(AVFormatContext*, AVIOContext*);

// FFmpeg's own connection opener and closer, the same for every context (taken from the first
// context the counting ones are installed on).
std::atomic<IoOpen> g_plain_open{nullptr};
std::atomic<IoClose> g_plain_close{nullptr};

// A scan whose read position runs this far ahead of the bytes it has read has jumped: it reads
// the medium's end (the stream scan itself reads on from where it began).
constexpr int64_t kTailJump_bytes = 64 * 1024;

// The calling thread's watched open; all of it is this thread's own.
struct Watch {
  OpenWatchLimits limits;
  AVFormatContext* format = nullptr;  // the demuxer being opened, null outside a watched open
  int64_t began_ms = 0;
  int64_t last_byte_ms = 0;
  int64_t bytes_seen = 0;    // of all connections, at the last look
  int64_t closed_bytes = 0;  // of the connections closed during the open
  std::vector<AVIOContext*> connections;  // opened for the open and still open, the first aside
  int opened = 0;                         // connections opened, the first included
  bool scanning = false;                  // in the stream scan
  int64_t scan_start_pos = 0;
  int64_t scan_start_bytes = 0;
  int64_t tail_began_ms = -1;  // when the scan jumped to the medium's end, -1 not yet
  bool tail_cut = false;       // the tail scan was given up
  OpenCut cut = OpenCut::None;
};
thread_local Watch t_watch;

int64_t allBytes(const Watch& w) {
  int64_t bytes = w.closed_bytes;
  for (const AVIOContext* c : w.connections) bytes += c->bytes_read;
  if (w.format->pb) bytes += w.format->pb->bytes_read;
  return bytes;
}

bool tailScanRuns(Watch& w, int64_t now_ms) {
  if (w.tail_began_ms < 0) {
    AVIOContext* pb = w.format->pb;
    if (!pb) return false;
    const int64_t moved = avio_tell(pb) - w.scan_start_pos;
    const int64_t read = pb->bytes_read - w.scan_start_bytes;
    if (moved <= read + kTailJump_bytes) return false;
    w.tail_began_ms = now_ms;
  }
  return true;
}

int countingOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
  Watch& w = t_watch;
  const bool watched = w.format == s;
  if (watched && w.cut == OpenCut::None && ++w.opened > w.limits.connections) w.cut = OpenCut::Endless;
  if (watched && w.cut != OpenCut::None) return AVERROR_EXIT;
  const int result = g_plain_open.load()(s, pb, url, flags, options);
  if (watched && result >= 0 && *pb && pb != &s->pb) w.connections.push_back(*pb);
  return result;
}

int countingClose(AVFormatContext* s, AVIOContext* pb) {
  Watch& w = t_watch;
  if (w.format == s) {
    const auto at = std::find(w.connections.begin(), w.connections.end(), pb);
    if (at != w.connections.end()) {
      w.closed_bytes += pb->bytes_read;
      w.connections.erase(at);
    }
  }
  return g_plain_close.load()(s, pb);
}

}  // namespace

void installOn(AVFormatContext* format) {
  if (format->io_open != countingOpen) {
    g_plain_open.store(format->io_open);
    format->io_open = countingOpen;
  }
  if (format->io_close2 != countingClose) {
    g_plain_close.store(format->io_close2);
    format->io_close2 = countingClose;
  }
}

void begin(AVFormatContext* format) {
  Watch& w = t_watch;
  const OpenWatchLimits limits = w.limits;
  w = Watch{};
  w.limits = limits;
  if (!format) return;
  w.format = format;
  w.began_ms = w.last_byte_ms = monotonic_ms();
}

void end() {
  Watch& w = t_watch;
  w.format = nullptr;
  w.connections.clear();
  w.scanning = false;
}

void beginStreamScan() {
  Watch& w = t_watch;
  if (!w.format || !w.format->pb) return;
  w.scanning = true;
  w.scan_start_pos = avio_tell(w.format->pb);
  w.scan_start_bytes = w.format->pb->bytes_read;
}

bool endStreamScan() {
  Watch& w = t_watch;
  const bool cut = w.tail_cut;
  w.scanning = false;
  w.tail_cut = false;
  return cut;
}

bool cutsOpen() {
  Watch& w = t_watch;
  if (!w.format) return false;
  if (w.cut != OpenCut::None) return true;
  const int64_t now = monotonic_ms();
  const int64_t bytes = allBytes(w);
  if (bytes != w.bytes_seen) {
    w.bytes_seen = bytes;
    w.last_byte_ms = now;
  }
  if (w.limits.silence_ms > 0 && now - w.last_byte_ms >= w.limits.silence_ms) {
    w.cut = OpenCut::Silent;
    return true;
  }
  if (now - w.began_ms >= w.limits.total_ms) {
    w.cut = OpenCut::Endless;
    return true;
  }
  if (w.scanning && tailScanRuns(w, now) && (w.tail_cut || now - w.tail_began_ms >= w.limits.tail_scan_ms)) {
    w.tail_cut = true;
    return true;
  }
  return false;
}

OpenCut takeCut() {
  Watch& w = t_watch;
  const OpenCut cut = w.cut;
  w.cut = OpenCut::None;
  return cut;
}

void setLimits(const OpenWatchLimits& limits) { t_watch.limits = limits; }

}  // namespace velk::open_watch
