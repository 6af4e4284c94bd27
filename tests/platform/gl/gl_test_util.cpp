/*
 * Implements the GL test helpers: a framebuffer whose colour storage comes from a layer, reading a
 * texture back, a one-colour shader program and turning four bytes into an array. Every helper
 * issues GL calls on whatever context is current, so callers wrap them in a CurrentContext scope.
 */
#include "gl_test_util.h"

namespace velk::platform::gl::test {

bool Framebuffer::create(Context* context, const Layer& layer) {
  // The renderbuffer is bound before renderbufferStorage, because the context gives storage only
  // to the bound renderbuffer.
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  if (!context->renderbufferStorage(GL_RENDERBUFFER, &layer)) return false;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  // The framebuffer stays bound for the caller's draws whether or not it is complete.
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

std::vector<uint8_t> readTexture(GLuint texture, int width, int height) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // There are 4 bytes per pixel, and the size_t cast keeps width * height from overflowing int.
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  } else {
    // An incomplete framebuffer gives an empty vector, which callers detect through its size.
    pixels.clear();
  }
  // This binds the default framebuffer (0), not whatever was bound before the call.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  return pixels;
}

namespace {
GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // A failed compile gives 0.
  return ok ? shader : 0;
}
}  // namespace

GLuint solidColourProgram() {
  GLuint vs = compile(GL_VERTEX_SHADER, "attribute vec4 Position; void main() { gl_Position = Position; }");
  GLuint fs = compile(GL_FRAGMENT_SHADER,
                      "precision mediump float; uniform vec4 Colour; void main() { gl_FragColor = Colour; }");
  if (!vs || !fs) return 0;
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Position is bound to location 0 before linking, so glVertexAttribPointer(0, ...) in the tests
  // feeds it.
  glBindAttribLocation(program, 0, "Position");
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  // The program keeps the attached shaders after they are deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  return ok ? program : 0;
}

std::array<uint8_t, 4> rgba(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

}  // namespace velk::platform::gl::test
