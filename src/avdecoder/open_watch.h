// The watch over an open of a network input, kept per thread: every connection the demuxer opens
// for the medium (the first, a seek's, the segments and nested playlists of a playlist) is counted
// with its bytes, so that the open gives up when no byte has come on any of them for the silence
// limit, when it opens more connections or lasts longer than any real medium needs, and so that a
// scan of the medium's end for its duration is given up without giving up the medium.
#pragma once

#include <cstdint>
#include <vector>

#include "avdecoder/alllib.h"

struct AVFormatContext;
struct AVIOContext;

namespace velk::open_watch {

// The limits of the calling thread's next opens (set_open_watch).
void setLimits(const OpenWatchLimits& limits);

// Installs the counting connection opener on a demuxer context (before its open). Connections
// opened on other threads, or outside a watched open, pass through uncounted.
void installOn(AVFormatContext* format);

// The calling thread's watched open of `format` (a network input's) begins, or none (null).
void begin(AVFormatContext* format);
void end();
// The stream scan (avformat_find_stream_info) begins or ends; true from end() when the duration
// scan was given up meanwhile (the caller then puts the input back where the scan began).
// Connections stay counted across the scan: a silence or an endless open ends the open there too.
void beginStreamScan();
bool endStreamScan();

// From the interrupt callback: true when the watched open is to give up now.
bool cutsOpen();
// What ended the calling thread's last watched open (clears it).
OpenCut takeCut();

}  // namespace velk::open_watch
