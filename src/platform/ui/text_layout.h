// Pango layouts for drawing and measuring text (internal to the layer: includes Pango).
#pragma once

#include <pango/pangocairo.h>

#include <string>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace velk::platform::ui {

// A layout of text in the font, wrapped or truncated at `width` (0: unbounded) per mode.
// The caller owns the result (g_object_unref).
PangoLayout* createTextLayout(cairo_t* cr, const std::string& text, const Font& font, float width,
                              LineBreakMode mode, TextAlignment alignment, int max_lines);

// The logical size of the layout's first max_lines lines (0: all).
Size textLayoutSize(PangoLayout* layout, int max_lines);

// A Cairo context for measuring only (main thread).
cairo_t* measuringContext();

}  // namespace velk::platform::ui
