// What the renderer serves of the engine's screen interface: the frame ring and the
// draws. A player screen (or a tool's host) derives from it, sets `eview` when its view loads
// (before any playback) and implements the rest of EngineScreen.
#pragma once

#include <memory>

#include "engine/engine_screen.h"
#include "player/eagl_view.h"

namespace velk {

class RendererScreen : public EngineScreen {
 public:
  // Main thread, the engine waiting: the renderer allocates the ring for the front object's record.
  void Opengl_Init_Yuvbuf_VC(AvDecoderLib* avlib) override;
  // Main thread, in the engine's stop: the renderer frees the ring and clears the surface.
  void Opengl_Release_Yuvbuf_VC(AvDecoderLib* avlib) override;
  // Display thread: draws the slot at once.
  void drawToScreen(int slot) override;

  EAGLView* videoView() const { return eview.get(); }

 protected:
  // The renderer; set on the main thread before a playback starts, kept while one runs.
  std::shared_ptr<EAGLView> eview;
};

}  // namespace velk
