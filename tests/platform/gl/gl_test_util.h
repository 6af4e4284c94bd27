// The renderer's framebuffer set-up on a context, and small GL helpers for the tests.
#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gl/context.h"

namespace velk::platform::gl::test {

// A colour renderbuffer with storage from a layer, attached to a framebuffer (left bound).
// Call inside a CurrentContext of the context.
struct Framebuffer {
  GLuint renderbuffer = 0;
  GLuint framebuffer = 0;
  bool create(Context* context, const Layer& layer);
};

// Reads w x h RGBA pixels of a texture (GL order: bottom row first) through a framebuffer of the
// current context.
std::vector<uint8_t> readTexture(GLuint texture, int width, int height);

// A program drawing its "Position" attribute in one colour.
GLuint solidColourProgram();

std::array<uint8_t, 4> rgba(const uint8_t* p);

}  // namespace velk::platform::gl::test
