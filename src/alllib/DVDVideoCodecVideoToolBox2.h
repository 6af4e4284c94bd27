// The hardware H.264 decoder path: a decompression session fed with the video packets of an
// H.264 file, whose pictures wait in a list sorted by presentation time until the display
// thread copies the earliest into the single frame-ring slot.
//
// Process-wide state, one decode at a time. Threads: the video thread initialises, submits
// packets (the session calls back synchronously on it) and asks for room; the display thread
// takes pictures and reads the earliest time and the room; the main thread resets and ends.
// The frame list has its own mutex (a leaf lock); the count and the earliest time are read
// without it.
#pragma once

#include <cstdint>

namespace velk {

struct DecoderHandle;
struct VelkPacket;

// What the module needs of the opened stream (the engine's record holds all of it).
struct VideoToolboxStream {
  DecoderHandle* handle = nullptr;  // for packet times (video stream's time base)
  int width = 0;                    // iWidth, iHeight of the opened video
  int height = 0;
  int max_ref_frames = -1;
  const uint8_t* extradata = nullptr;  // the H.264 extradata copy (not kept after init)
  int extradata_size = 0;
  int widthmod8 = 0;                // the frame ring's picture size
  int heightmod2 = 0;
  float iosversion = 0;             // picks the format-description call's form
};

// One ring slot's planes: luma widthmod8 x heightmod2, each chroma plane a quarter of it, rows
// packed.
struct VideoToolboxSlot {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
};

// 1 when the session is ready, 0 when the stream cannot go through the hardware decoder (no
// usable size or extradata, no SPS, no format description, no session); the caller then decodes
// in software.
int videotoolbox_init(const VideoToolboxStream& stream);
// Creates the session for the current format description; 1 on success.
int videotoolbox_CreateVTSession();
// Submits one packet: 0 submitted (or nothing to submit), -1 refused (the packet is lost).
int videotoolbox_Decode(const VelkPacket* pkt);
// 1 while the frame list holds fewer frames than its depth (while it drains: while it is
// empty), else 0.
int videotoolbox_Get_buf_space();
// The earliest frame's presentation time in ms (-1 when the list is empty).
int64_t videotoolbox_GetPts();
// 0 while the list is not full (while it drains: while it is empty); else copies the earliest
// frame into `slot`, stores its time in *pts_ms, removes it and returns 1.
int videotoolbox_GetPicture(const VideoToolboxSlot& slot, int64_t* pts_ms);
// End of input (video thread): the first call makes the session give up the frames it still
// holds and lets the list drain until the next reset. Returns how many frames the list holds.
int videotoolbox_Drain();
// Waits for the frames the session still holds, then empties the list and ends a drain (flush
// before a seek).
void videotoolbox_Reset();
// Invalidates and releases the session, releases the format description, empties the list.
void videotoolbox_Dispose();
// Ends the hardware path for this playback (engine stop).
void videotoolbox_end();

// The list's depth after init: 4, or 5 for streams with more than 5 reference frames.
int videotoolbox_ListDepth();

}  // namespace velk
