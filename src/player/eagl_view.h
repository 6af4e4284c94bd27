// The video surface of the player screen: one OpenGL ES 2.0 context with one colour framebuffer,
// the shader pair "SimpleVertex"/"SimpleFragment", a static quad and three luminance textures.
// It owns the decoded-picture ring that the engine fills (allocated and freed on the main thread
// while the engine waits), draws one ring slot at a time on the engine's display thread, clears
// the surface, and makes a still image of the slot on screen.
//
// The shader converts YUV to RGB on the GPU with the still-image kernel's coefficients
// (yuv_rgb888a_neon), so the screen and the still agree.
//
// Threads: Opengl_Draw_Buffer runs on the display thread, everything else on the main thread.
// Every GL use takes the process-wide GL lock and makes the context current (CurrentContext),
// so a main-thread clear or reshape never overlaps a draw. Fields the display thread reads are
// atomics; the ring itself is read without a lock (the engine decides which slot it writes).
//
// Missing or faulty shaders and a context that cannot be made or made current end the process
// with status 1 after a log line.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <GLES2/gl2.h>

#include "engine/av_decoder_shared.h"
#include "engine/yuv_frame_ring.h"
#include "platform/gl/context.h"
#include "platform/gl/layer.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "player/viewport_rule.h"

namespace velk {

class EAGLView : public platform::ui::View {
 public:
  // isFull 0, shouldRefresh YES. Make it with std::make_shared (views are shared).
  explicit EAGLView(const platform::ui::Rect& frame = platform::ui::Rect());
  ~EAGLView() override;

  // Layer, context, framebuffer, shaders, quad and textures. Ends the process (status 1) when
  // the context cannot be made or made current or a shader cannot be read, compiled or linked.
  void Opengl_Init_Context();
  // Deletes the framebuffer and the renderbuffer.
  void Opengl_Release_Context();

  // Allocates the ring of shared->yuvnum slots of widthmod8 x heightmod2 (every byte 128), stores
  // it in shared->sharedyuv and glsharedyuv, and sets brightness to 1.0. When any allocation
  // fails nothing stays allocated and sharedyuv stays null (the engine treats that as a failed
  // open). A ring still held from before is freed first.
  void Opengl_Init_Yuvbuf(TAVDecoderShared* shared);
  // Frees the ring and clears shared->sharedyuv; then clears the surface when shouldRefresh.
  void Opengl_Release_Yuvbuf(TAVDecoderShared* shared);

  // Uploads ring slot `slot` and draws it (display thread; the main thread's refreshScreen).
  // Nothing happens while shouldRefresh is NO, without a ring or for a slot outside it.
  void Opengl_Draw_Buffer(int slot);
  // Redraws the picture drawn last (as uploaded then, at the current size and zoom) when the
  // engine is paused.
  void refreshScreen();
  // When shouldRefresh: clears colour and depth and presents.
  void Opengl_Clear_Screen();

  // An RGB image of the slot of the next picture to be shown (render_videobuf_index modulo
  // yuvnum) of the hub's engine; null without video, without a ring or without memory.
  std::shared_ptr<platform::ui::Image> createSourceImageFromRawData();
  // The same for a given engine record.
  std::shared_ptr<platform::ui::Image> stillImageOf(const TAVDecoderShared& shared);

  // The drawable follows the view's size.
  void layoutSubviews() override;

  // ---- properties ----
  int backingWidth() const { return backing_width_.load(std::memory_order_relaxed); }
  int backingHeight() const { return backing_height_.load(std::memory_order_relaxed); }
  const std::shared_ptr<platform::gl::Context>& context() const { return context_; }
  // A context given before Opengl_Init_Context is used instead of a new one of the process's
  // surface (Context::create).
  void setContext(std::shared_ptr<platform::gl::Context> context) { context_ = std::move(context); }
  platform::gl::Layer& glLayer() { return gl_layer_; }
  int isFull() const { return is_full_.load(std::memory_order_relaxed); }
  void setIsFull(int full) { is_full_.store(full, std::memory_order_relaxed); }
  int isRetina() const { return is_retina_.load(std::memory_order_relaxed); }
  float brightness() const { return brightness_.load(std::memory_order_relaxed); }
  void setBrightness(float b) { brightness_.store(b, std::memory_order_relaxed); }
  bool shouldRefresh() const { return should_refresh_.load(std::memory_order_acquire); }
  void setShouldRefresh(bool refresh) { should_refresh_.store(refresh, std::memory_order_release); }
  int curBufferType() const { return cur_buffer_type_.load(std::memory_order_relaxed); }
  YUV_frame_info* glsharedyuv() const { return glsharedyuv_.load(std::memory_order_acquire); }
  // The viewport a draw sets for the current picture, zoom and frame, in drawable pixels
  // (landscape_lock: the setting "lockscreen").
  ViewportRect viewport(bool landscape_lock) const;

  // Where plane memory comes from (tests make it fail).
  void setPlaneAllocator(PlaneAllocator allocator) { plane_allocator_ = std::move(allocator); }

 private:
  void createFramebuffer();
  void destroyFramebuffer();
  void reshapeFramebuffer();
  void compileShaders();
  GLuint compileShader(const char* name, GLenum type);
  void setupVBOs();
  void initTextures();
  // Sets the GL viewport for the picture ("lockscreen" passed in, read before the GL lock).
  void set_scalefactor(bool landscape_lock);
  void rememberFrameSize();
  void freeRing(TAVDecoderShared* shared);
  // Uploads the planes of `frame` and draws them; null draws the textures as last uploaded.
  void drawPicture(const YUV_frame_info* frame);

  // GL names and locations: written on the main thread under the GL lock (Opengl_Init_Context,
  // Opengl_Release_Context); read under the GL lock.
  std::shared_ptr<platform::gl::Context> context_;
  platform::gl::Layer gl_layer_;  // has its own lock
  GLuint viewRenderbuffer_ = 0;
  GLuint viewFramebuffer_ = 0;
  GLuint program_ = 0;
  GLuint vertex_buffer_ = 0;
  GLuint index_buffer_ = 0;
  GLuint _positionSlot = 0;
  GLuint _texCoordSlot = 0;
  GLuint _texID_Y = 0, _texID_U = 0, _texID_V = 0;
  GLint _textureUniform_Y = -1, _textureUniform_U = -1, _textureUniform_V = -1;
  GLint _textureBrightness = -1;

  // Read by draws on the display thread, written on the main thread.
  std::atomic<int> backing_width_{0};
  std::atomic<int> backing_height_{0};
  std::atomic<int> is_full_{0};
  std::atomic<int> is_retina_{0};
  std::atomic<float> brightness_{1.0f};
  std::atomic<bool> should_refresh_{true};
  std::atomic<int> cur_buffer_type_{0};
  std::atomic<YUV_frame_info*> glsharedyuv_{nullptr};
  std::atomic<int> ring_slots_{0};  // slots of glsharedyuv
  std::atomic<bool> has_picture_{false};  // the textures hold a picture of the current ring

  mutable std::mutex frame_mutex_;  // guards frame_width_pt_, frame_height_pt_
  float frame_width_pt_ = 0;        // the view's frame, as the main thread last saw it
  float frame_height_pt_ = 0;

  PlaneAllocator plane_allocator_ = PlaneAllocator::standard();  // main thread
};

}  // namespace velk
