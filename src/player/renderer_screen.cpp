/*
 * Forwards the engine's ring and draw calls to eview, passing the engine record from
 * get_shareinfo; each call does nothing while eview or the library is null.
 */
#include "player/renderer_screen.h"

#include "engine/av_decoder_lib.h"

namespace velk {

void RendererScreen::Opengl_Init_Yuvbuf_VC(AvDecoderLib* avlib) {
  if (eview && avlib) eview->Opengl_Init_Yuvbuf(avlib->get_shareinfo());
}

void RendererScreen::Opengl_Release_Yuvbuf_VC(AvDecoderLib* avlib) {
  if (eview && avlib) eview->Opengl_Release_Yuvbuf(avlib->get_shareinfo());
}

void RendererScreen::drawToScreen(int slot) {
  if (eview) eview->Opengl_Draw_Buffer(slot);
}

}  // namespace velk
