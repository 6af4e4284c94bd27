/*
 * Renders decoded YUV 4:2:0 frames with OpenGL ES 2. Opengl_Init_Context creates the context once
 * and then, in order, the framebuffer, shader program, vertex and index buffers and the three
 * plane textures. Opengl_Init_Yuvbuf sizes a ring of frame slots from the engine's shared record
 * and publishes the same pointer to the renderer and the record. The engine fills slots, and
 * Opengl_Draw_Buffer uploads one slot's Y, U and V planes as luminance textures and draws a full
 * quad. refreshScreen redraws the last uploaded textures without touching the ring. The ring
 * pointer, slot count and has_picture_ are atomics and the frame size is guarded by frame_mutex_,
 * because other threads read them.
 */
#include "player/eagl_view.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>

#include "app/app_config.h"
#include "app/data_helper.h"
#include "avdecoder/pcm/pcm.h"
#include "engine/av_decoder_lib.h"
#include "platform/core/log.h"
#include "platform/ui/screen.h"
#include "player/shader_resource.h"

namespace velk {

using platform::gl::CurrentContext;

namespace {

// Ends the process at once with status 1: the renderer cannot work without its context or its
// shaders. _exit, because other threads (the engine's) may still be running.
[[noreturn]] void endProcess() {
  // _exit skips stdio's buffer flushing, so pending output is flushed by hand first.
  std::fflush(nullptr);
  _exit(1);
}

// The quad: x, y, z, s, t per vertex; t = 0 is the first row of each plane (the top).
constexpr GLfloat kVertices[4][5] = {
    {1, -1, 0, 1, 1},
    {1, 1, 0, 1, 0},
    {-1, 1, 0, 0, 0},
    {-1, -1, 0, 0, 1},
};
// Two triangles, 0-1-2 and 2-3-0, cover the quad.
constexpr GLubyte kIndices[6] = {0, 1, 2, 2, 3, 0};
// 20 bytes per vertex; the texture coordinates start 12 bytes in, after x, y and z.
constexpr GLsizei kVertexStride = 5 * sizeof(GLfloat);

}  // namespace

EAGLView::EAGLView(const platform::ui::Rect& frame) : View(frame) {
  // 0 means fit, not fill, when viewport() builds its inputs.
  is_full_ = 0;
  should_refresh_ = true;
  // Its picture is the window's video texture: the window shows it in this view's place.
  setShowsWindowVideo(true);
  // The frame is kept under frame_mutex_ so viewport() reads a consistent width and height pair.
  rememberFrameSize();
}

EAGLView::~EAGLView() {
  // The engine releases the ring before the screen goes; a ring still held is freed here. The
  // context goes with the view, and its GL objects with it.
  freeRing(nullptr);
}

void EAGLView::rememberFrameSize() {
  const platform::ui::Rect f = frame();
  std::lock_guard lk(frame_mutex_);
  frame_width_pt_ = f.width();
  frame_height_pt_ = f.height();
}

// ---- context set-up

void EAGLView::Opengl_Init_Context() {
  is_full_ = 0;
  const float scale = platform::ui::Screen::main().scale();
  // Only a scale of exactly 2.0 counts as retina; any other scale leaves the layer's contents
  // scale as it was.
  is_retina_ = scale == 2.0f ? 1 : 0;
  if (is_retina_) gl_layer_.setContentsScale(scale);
  gl_layer_.setOpaque(true);
  gl_layer_.setDrawableProperties(false, platform::gl::ColorFormat::RGBA8);
  setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth | platform::ui::kAutoresizingFlexibleHeight);
  // The layer's bounds must be set before createFramebuffer asks for storage sized from them.
  rememberFrameSize();
  gl_layer_.setBounds(bounds().width(), bounds().height());

  // A second call reuses the context, so its textures and program are not recreated in a new one.
  if (!context_) {
    context_ = platform::gl::Context::create(platform::gl::RenderingAPI::OpenGLES2);
    if (!context_) {
      logf("Failed to initialize OpenGLES 2.0 context");
      endProcess();
    }
  }
  // Guard object that makes the context current for this scope; it tests false when that failed.
  CurrentContext current(context_);
  if (!current) {
    logf("Failed to set current OpenGL context");
    endProcess();
  }
  // Each step needs the context current. setupVBOs leaves the vertex and index buffers bound, and
  // drawPicture's attribute offsets and glDrawElements rely on those bindings.
  createFramebuffer();
  compileShaders();
  setupVBOs();
  initTextures();
}

void EAGLView::createFramebuffer() {
  glGenRenderbuffers(1, &viewRenderbuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  // A view without a size yet gets its storage at the next layout.
  if (!context_->renderbufferStorage(GL_RENDERBUFFER, &gl_layer_)) {
    logf("renderer: no drawable storage yet for the layer");
  }
  glGenFramebuffers(1, &viewFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  // Only a colour attachment is made.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, viewRenderbuffer_);
}

GLuint EAGLView::compileShader(const char* name, GLenum type) {
  std::string error;
  const std::optional<std::string> source = readShaderResource(name, &error);
  if (!source) {
    logf("Error loading shader: %s", error.c_str());
    endProcess();
  }
  GLuint shader = glCreateShader(type);
  const char* text = source->data();
  // The length is passed explicitly, so the source text needs no terminating null.
  const GLint length = GLint(source->size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char messages[256] = {};
    // The compiler log is cut to 255 characters.
    glGetShaderInfoLog(shader, sizeof messages, nullptr, messages);
    logf("%s", messages);
    endProcess();
  }
  return shader;
}

void EAGLView::compileShaders() {
  const GLuint vertex = compileShader("SimpleVertex", GL_VERTEX_SHADER);
  const GLuint fragment = compileShader("SimpleFragment", GL_FRAGMENT_SHADER);
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char messages[256] = {};
    glGetProgramInfoLog(program_, sizeof messages, nullptr, messages);
    logf("%s", messages);
    endProcess();
  }
  // The program keeps the shaders it links; they go with it.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  // The program must be in use for the glUniform1i calls below to reach it.
  glUseProgram(program_);
  _positionSlot = GLuint(glGetAttribLocation(program_, "Position"));
  _texCoordSlot = GLuint(glGetAttribLocation(program_, "TexCoordIn"));
  glEnableVertexAttribArray(_positionSlot);
  glEnableVertexAttribArray(_texCoordSlot);
  _textureUniform_Y = glGetUniformLocation(program_, "Tex_Y");
  _textureUniform_U = glGetUniformLocation(program_, "Tex_U");
  _textureUniform_V = glGetUniformLocation(program_, "Tex_V");
  _textureBrightness = glGetUniformLocation(program_, "Brightness");
  // Samplers Tex_Y, Tex_U and Tex_V read units 0, 1 and 2, the units drawPicture binds the Y, U
  // and V textures to.
  glUniform1i(_textureUniform_Y, 0);
  glUniform1i(_textureUniform_U, 1);
  glUniform1i(_textureUniform_V, 2);
}

void EAGLView::setupVBOs() {
  glGenBuffers(1, &vertex_buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  // Uploaded once; the quad never changes, and the viewport alone sets where it lands.
  glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  glGenBuffers(1, &index_buffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
}

void EAGLView::initTextures() {
  GLuint* names[3] = {&_texID_Y, &_texID_U, &_texID_V};
  for (GLuint* name : names) {
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    // ES 2 samples non-power-of-two textures, such as a 180-row chroma plane, only with
    // clamp-to-edge wrapping and a non-mipmap filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
}

void EAGLView::layoutSubviews() {
  rememberFrameSize();
  gl_layer_.setBounds(bounds().width(), bounds().height());
  reshapeFramebuffer();
}

void EAGLView::reshapeFramebuffer() {
  // Before Opengl_Init_Context, or after the framebuffer is released, there is no storage to
  // resize.
  if (!context_ || !viewRenderbuffer_) return;
  CurrentContext current(context_);
  if (!current) return;
  glBindRenderbuffer(GL_RENDERBUFFER, viewRenderbuffer_);
  // Reallocates the same renderbuffer at the layer's new size; the framebuffer attachment stays
  // valid.
  context_->renderbufferStorage(GL_RENDERBUFFER, &gl_layer_);
}

// Only the framebuffer goes; the context, program, buffers and textures stay for a later
// Opengl_Init_Context.
void EAGLView::Opengl_Release_Context() { destroyFramebuffer(); }

void EAGLView::destroyFramebuffer() {
  if (!context_) return;
  CurrentContext current(context_);
  if (!current) return;
  glDeleteFramebuffers(1, &viewFramebuffer_);
  // Zeroed names tell drawPicture and Opengl_Clear_Screen that there is nothing to draw into.
  viewFramebuffer_ = 0;
  glDeleteRenderbuffers(1, &viewRenderbuffer_);
  viewRenderbuffer_ = 0;
}

// ---- the ring

void EAGLView::Opengl_Init_Yuvbuf(TAVDecoderShared* shared) {
  if (!shared) return;
  brightness_ = 1.0f;
  // These values become the backing size used for every upload, for viewport() and for stills of
  // this ring.
  const int width = shared->widthmod8.load();
  const int height = shared->heightmod2.load();
  const int slots = shared->yuvnum.load();
  backing_width_ = width;
  backing_height_ = height;
  // The old ring is freed and has_picture_ is cleared, so refreshScreen does not redraw textures
  // of the previous size.
  freeRing(shared);
  has_picture_.store(false, std::memory_order_release);
  YUV_frame_info* ring = allocateYuvRing(slots, width, height, plane_allocator_);
  if (!ring) logf("renderer: no memory for a ring of %d slots of %dx%d", slots, width, height);
  // The count is stored before the release store of the pointer, so a thread that loads the
  // pointer with acquire also sees the matching count. On allocation failure the count is 0 and
  // the pointer null.
  ring_slots_.store(ring ? slots : 0, std::memory_order_relaxed);
  glsharedyuv_.store(ring, std::memory_order_release);
  // The engine's record gets the same ring, which the engine fills.
  shared->sharedyuv.store(ring, std::memory_order_release);
}

void EAGLView::freeRing(TAVDecoderShared* shared) {
  // The exchange leaves null behind, so a second freeRing finds no ring and the ring is freed
  // once.
  YUV_frame_info* own = glsharedyuv_.exchange(nullptr, std::memory_order_acq_rel);
  // The record is cleared too, so the engine stops seeing the ring.
  YUV_frame_info* held = shared ? shared->sharedyuv.exchange(nullptr, std::memory_order_acq_rel) : nullptr;
  // The record's ring is the renderer's own; one it does not know of is left to its owner.
  if (held && held != own) logf("renderer: the record holds a ring the renderer did not make");
  // Freed with the slot count it was allocated with, which is reset to 0 at the same time.
  freeYuvRing(own, ring_slots_.exchange(0), plane_allocator_);
}

void EAGLView::Opengl_Release_Yuvbuf(TAVDecoderShared* shared) {
  if (!shared) return;
  // The renderer's own ring goes even when the record no longer points at it (a record reset).
  freeRing(shared);
  has_picture_.store(false, std::memory_order_release);
  // Clears the screen so a picture from the released ring does not stay on it.
  if (shouldRefresh()) Opengl_Clear_Screen();
}

// ---- drawing

ViewportRect EAGLView::viewport(bool landscape_lock) const {
  ViewportInputs in;
  in.picture_width = backingWidth();
  in.picture_height = backingHeight();
  {
    std::lock_guard lk(frame_mutex_);
    in.view_width_pt = frame_width_pt_;
    in.view_height_pt = frame_height_pt_;
  }
  in.retina = isRetina() == 1;
  in.fill = isFull() != 0;
  in.landscape_lock = landscape_lock;
  return computeViewport(in);
}

void EAGLView::set_scalefactor(bool landscape_lock) {
  const ViewportRect r = viewport(landscape_lock);
  // Set on every draw, because the view size, fill mode and screen lock can change between frames.
  glViewport(r.x, r.y, r.width, r.height);
}

void EAGLView::Opengl_Draw_Buffer(int slot) {
  if (!shouldRefresh()) return;
  // Stored even when the slot is out of range or no ring exists.
  cur_buffer_type_.store(slot, std::memory_order_relaxed);
  YUV_frame_info* ring = glsharedyuv();
  // With 3 slots, only 0, 1 and 2 are drawn.
  if (!ring || slot < 0 || slot >= ring_slots_.load(std::memory_order_relaxed)) return;
  drawPicture(&ring[slot]);
}

void EAGLView::drawPicture(const YUV_frame_info* frame) {
  if (!context_) return;
  // Read before taking the GL lock: the settings store has a lock of its own.
  const bool landscape_lock = DataHelper::useScreenLock();
  CurrentContext current(context_);
  if (!current) {
    logf("renderer: the context cannot be made current for a draw");
    return;
  }
  if (!viewFramebuffer_) return;  // the framebuffer was released with the view
  set_scalefactor(landscape_lock);
  // Offsets into vertex_buffer_ bound by setupVBOs: position at byte 0, texture coordinates at
  // byte 12.
  glVertexAttribPointer(_positionSlot, 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
  glVertexAttribPointer(_texCoordSlot, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                        reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
  // glClear ignores the viewport, so the whole buffer, bars included, is cleared.
  glClear(GL_COLOR_BUFFER_BIT);
  // Checked again after the clear: if refreshing stops in the meantime, nothing is uploaded or
  // presented.
  if (!shouldRefresh()) return;

  const int w = backingWidth();
  const int h = backingHeight();
  // Rows are read with no padding between them: each row is exactly the plane's width in bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const struct {
    GLenum unit;
    GLuint texture;
    const uint8_t* plane;
    int width, height;
  } uploads[3] = {
      {GL_TEXTURE0, _texID_Y, frame ? frame->y : nullptr, w, h},
      {GL_TEXTURE1, _texID_U, frame ? frame->u : nullptr, w / 2, h / 2},
      {GL_TEXTURE2, _texID_V, frame ? frame->v : nullptr, w / 2, h / 2},
  };
  for (const auto& up : uploads) {
    glActiveTexture(up.unit);
    glBindTexture(GL_TEXTURE_2D, up.texture);
    // With no frame, the textures keep the last upload and has_picture_ is left as it was.
    if (frame)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, up.width, up.height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, up.plane);
  }
  if (frame) has_picture_.store(true, std::memory_order_release);
  glUniform1f(_textureBrightness, brightness());
  // The six indices come from index_buffer_, bound since setupVBOs.
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, nullptr);
  if (shouldRefresh()) context_->presentRenderbuffer(GL_RENDERBUFFER);
}

void EAGLView::refreshScreen() {
  if (!shouldRefresh()) return;
  AvDecoderLib* decoder = AppConfig::getDecoder();
  if (!decoder) return;
  if (decoder->sharedinfo().iPlaying != 2) return;
  // The frame size is refreshed so the redraw's viewport follows a view resized since the last
  // draw.
  rememberFrameSize();
  // The picture on screen is the one last uploaded: the engine may have decoded into its ring
  // slot since (it fills the ring ahead while paused), so the slot is not read again.
  if (!has_picture_.load(std::memory_order_acquire)) return;
  // No frame: the same textures are drawn again into the current viewport.
  drawPicture(nullptr);
}

void EAGLView::Opengl_Clear_Screen() {
  if (!shouldRefresh() || !context_) return;
  CurrentContext current(context_);
  if (!current || !viewFramebuffer_) return;
  // Clears colour and depth and presents, leaving an empty picture.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  context_->presentRenderbuffer(GL_RENDERBUFFER);
}

// ---- still image

std::shared_ptr<platform::ui::Image> EAGLView::createSourceImageFromRawData() {
  AvDecoderLib* decoder = AppConfig::getDecoder();
  if (!decoder) return nullptr;
  return stillImageOf(*decoder->get_shareinfo());
}

std::shared_ptr<platform::ui::Image> EAGLView::stillImageOf(const TAVDecoderShared& shared) {
  YUV_frame_info* ring = shared.sharedyuv.load(std::memory_order_acquire);
  // Null for media without video or before any ring exists.
  if (shared.iVideoProperties.iHasVideo == 0 || !ring) return nullptr;
  // The planes have the sizes of the renderer's own ring (the record's values at allocation).
  const bool own = ring == glsharedyuv();
  // The record's values may have changed since the renderer allocated its ring; a ring the
  // renderer did not make is read with the record's values.
  const int width = own ? backingWidth() : shared.widthmod8.load();
  const int height = own ? backingHeight() : shared.heightmod2.load();
  const int slots = own ? ring_slots_.load() : shared.yuvnum.load();
  if (width <= 0 || height <= 0 || slots <= 0) return nullptr;
  // Four bytes per pixel, e.g. 640x360 gives 921,600 bytes.
  const size_t bytes = size_t(width) * size_t(height) * 4;
  // An allocation failure returns null instead of throwing.
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[bytes]);
  if (!rgb) return nullptr;
  // C++ keeps a negative dividend's sign, so -1 % 3 is -1, and adding 3 gives slot 2.
  int slot = shared.render_videobuf_index.load(std::memory_order_acquire) % slots;
  if (slot < 0) slot += slots;
  const uint8_t* planes[3] = {ring[slot].y, ring[slot].u, ring[slot].v};
  // Luma stride is the width; the kernel takes the chroma stride as half of it, which matches the
  // ring's half-width planes.
  yuv_rgb888a_neon(planes, width, rgb.get(), width, height, 0);
  return platform::ui::Image::fromRGBX(rgb.get(), width, height, width * 4);
}

}  // namespace velk
