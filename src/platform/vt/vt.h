// The video decoding stand-in in one include: format descriptions, sample buffers, pixel
// buffers and decompression sessions.
#pragma once

#include "platform/vt/decompression_session.h"
#include "platform/vt/format_description.h"
#include "platform/vt/pixel_buffer.h"
#include "platform/vt/sample_buffer.h"
#include "platform/vt/types.h"
