// What the engine calls on the player screen it reports to (the front object's videoParent).
// The engine declares it so that it can run with any screen, a fake one in tests included.
#pragma once

#include <memory>
#include <string>

namespace velk {

class AvDecoderLib;
class MediaItem;

class EngineScreen {
 public:
  virtual ~EngineScreen() = default;

  // Main thread, during the probe after the open: rebuild the track lists from the front
  // object's stream table (FileStreamInfo, totalstreamnum) and default the media record's stream
  // choices. The table is empty (null) when the medium could not be opened.
  virtual void fillMediaInfo() = 0;

  // Main thread, while the video thread waits: allocate the frame ring, yuvnum slots of
  // widthmod8 x heightmod2, every byte 128, and store it in the record's sharedyuv.
  virtual void Opengl_Init_Yuvbuf_VC(AvDecoderLib* avlib) = 0;
  // Main thread, in the engine's stop after the display thread has stopped: free the ring and
  // clear sharedyuv.
  virtual void Opengl_Release_Yuvbuf_VC(AvDecoderLib* avlib) = 0;

  // Main thread, posted without waiting: a network stream's queues ran empty (show the loading
  // indicator) or hold data again while it shows (hide it).
  virtual void loadStreamMediaStart() = 0;
  virtual void loadStreamMediaSucceed() = 0;
  // Main thread, while the video thread waits: the engine ended the playback itself (end of
  // input, or a medium that could not be opened).
  virtual void StopPlayAndSwitchView() = 0;

  // Display thread: draw ring slot `slot` at once.
  virtual void drawToScreen(int slot) = 0;

  // Read on the video thread without a lock while the main thread may change them: an
  // implementation must make each of these safe to call from any thread (a value one change
  // old is fine).
  // The media record being played (path, kind, size, audioIndex are read).
  virtual std::shared_ptr<MediaItem> mediaItem() = 0;
  // Where the engine opens a record's medium (the probe on the main thread, the open on the video
  // thread): the record's path as it stands unless the screen maps it (a player screen opens its
  // device paths on the host).
  virtual std::string mediaLocation(const std::string& mediaPath) { return mediaPath; }
  // 1 when the video is H.264 in planar 4:2:0 (the hardware decoder may take it).
  virtual int getIs264() = 0;
  // The playback speed the user chose (1.0 normal).
  virtual float playSpeed() = 0;
  // Whether the stream-loading indicator is hidden.
  virtual bool loadingViewHidden() = 0;
};

}  // namespace velk
