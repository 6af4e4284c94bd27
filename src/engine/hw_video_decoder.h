// The hardware H.264 decode path as the video and display threads use it.
//
// The hardware decoder registers one process-wide implementation at start-up; without one the
// engine always decodes in software. The video thread asks it at each open (Opening, decode
// path) and, when init succeeds, submits every video packet to it; the display thread takes its
// pictures in presentation order into ring slot 0.
#pragma once

#include <cstdint>

namespace velk {

struct TAVDecoderShared;
struct VelkPacket;

class HwVideoDecoder {
 public:
  virtual ~HwVideoDecoder() = default;
  // 1 when the hardware decoder may be used in this process.
  virtual int DarwinHasVideoToolboxDecoder() = 0;
  // Sets up a session for the record's opened H.264 stream: 1 ready, 0 not usable.
  virtual int videotoolbox_init(TAVDecoderShared* shared) = 0;
  // Submits one packet: 0 submitted (or nothing to submit), -1 refused.
  virtual int videotoolbox_Decode(TAVDecoderShared* shared, VelkPacket* pkt) = 0;
  // 1 while the frame list has room, 0 when it is full (while it drains: while it holds any).
  virtual int videotoolbox_Get_buf_space() = 0;
  // The earliest frame's presentation time in ms.
  virtual int64_t videotoolbox_GetPts() = 0;
  // When the list is full (while it drains: not empty): copies the earliest frame into ring
  // slot 0, removes it, stores its time in *pts_ms and returns 1; else 0.
  virtual int videotoolbox_GetPicture(TAVDecoderShared* shared, int64_t* pts_ms) = 0;
  // End of input: the decoder gives up the pictures it still holds and the frame list drains
  // (its pictures are taken although it is not full) until the next reset. Returns how many
  // pictures the list still holds; the video thread asks again until none is left.
  virtual int videotoolbox_Drain() = 0;
  // Empties the frame list and ends a drain (flush before a seek).
  virtual void videotoolbox_Reset() = 0;
  // Ends the session (engine stop).
  virtual void videotoolbox_end() = 0;
};

// The registered implementation (not owned), or null.
HwVideoDecoder* hwVideoDecoder();
void setHwVideoDecoder(HwVideoDecoder* decoder);

}  // namespace velk
