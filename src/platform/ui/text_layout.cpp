/*
 * Builds Pango layouts on Cairo for both measuring and drawing text. describe turns a Font into a
 * family list with fallback, a weight and an absolute size; applyFontOptions turns hinting off;
 * createTextLayout then sets the text, alignment and the wrap, truncate or clip behaviour.
 * textLayoutSize reads the logical extents, cut to the first max_lines lines when asked.
 * PangoTextMetrics measures on one shared 1x1 image context. The file also exports the hooks the
 * leak sanitizer reads.
 */
#include "platform/ui/text_layout.h"

#include <cmath>

#include "platform/ui/text_metrics.h"

// Fontconfig and Pango keep their font caches for the life of the process; the leak checker of
// sanitizer builds is told not to report them (a hook it looks up by name).
extern "C" const char* __lsan_default_suppressions() {
  // Each line is one suppression, matching leaks whose allocation stack passes through that
  // library.
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\nleak:libdbus-1\n";
}
// Keeps the end-of-run report from listing which suppressions matched.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace velk::platform::ui {

namespace {
// The system font is DejaVu Sans (installed with the app); named faces keep their family and fall
// back to it, and Pango finds glyphs missing from both in any other installed font.
PangoFontDescription* describe(const Font& font) {
  std::string family = "DejaVu Sans";
  if (!font.name.empty()) {
    // Only the part before the first '-' is kept, so "Foo-Bold" becomes "Foo". Boldness comes from
    // font.bold, not from the name.
    std::string base = font.name.substr(0, font.name.find('-'));
    family = base + ",DejaVu Sans";
  }
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // Absolute sizes are in Pango units, and sizes below 1 are raised to 1.
  pango_font_description_set_absolute_size(d, std::max(1.0f, font.size) * PANGO_SCALE);
  return d;
}

void applyFontOptions(PangoContext* ctx) {
  // No hinting, so measured and drawn sizes agree at every scale.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(ctx, fo);
  cairo_font_options_destroy(fo);
}
}  // namespace

PangoLayout* createTextLayout(cairo_t* cr, const std::string& text, const Font& font, float width,
                              LineBreakMode mode, TextAlignment alignment, int max_lines) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  applyFontOptions(pango_layout_get_context(layout));
  // The context's options changed after the layout was made, so the layout must drop its cached
  // state before text is set.
  pango_layout_context_changed(layout);
  PangoFontDescription* d = describe(font);
  pango_layout_set_font_description(layout, d);
  // The layout keeps its own copy, so the description is freed right away.
  pango_font_description_free(d);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  switch (alignment) {
    case TextAlignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
  }
  // A width of 0 or less sets no width at all, so every mode then lays out unbounded lines, as
  // Clip does.
  if (width > 0) {
    switch (mode) {
      case LineBreakMode::WordWrap:
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        // Breaks between words and falls back to character breaks for a word longer than the
        // width.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        break;
      case LineBreakMode::CharWrap:
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
        break;
      // Clip sets no width, so lines run past the box; cutting them off is left to whoever draws
      // them.
      case LineBreakMode::Clip:
        break;
      case LineBreakMode::TruncateHead:
      case LineBreakMode::TruncateTail:
      case LineBreakMode::TruncateMiddle:
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, mode == LineBreakMode::TruncateHead   ? PANGO_ELLIPSIZE_START
                                           : mode == LineBreakMode::TruncateTail ? PANGO_ELLIPSIZE_END
                                                                                 : PANGO_ELLIPSIZE_MIDDLE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // A negative height counts lines: max_lines 2 gives -2, up to two lines with the ellipsis
        // on the last. With no limit, -1 keeps a single ellipsized line.
        pango_layout_set_height(layout, max_lines > 0 ? -max_lines : -1);
        break;
    }
  }
  return layout;
}

Size textLayoutSize(PangoLayout* layout, int max_lines) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  int count = pango_layout_get_line_count(layout);
  float height = static_cast<float>(logical.height);
  // Only a layout with more lines than max_lines is cut. The width still comes from every line.
  if (max_lines > 0 && count > max_lines) {
    // Bottom of the last line kept.
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int y0 = 0, y1 = 0;
    for (int i = 0; i < max_lines; ++i) {
      pango_layout_iter_get_line_yrange(it, &y0, &y1);
      if (!pango_layout_iter_next_line(it)) break;
    }
    pango_layout_iter_free(it);
    height = static_cast<float>(y1) / PANGO_SCALE;
  }
  return Size{static_cast<float>(logical.width), std::ceil(height)};
}

// Created once and never freed. The context holds its own reference to the surface, so the
// function's reference is dropped at once.
cairo_t* measuringContext() {
  static cairo_t* cr = [] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* c = cairo_create(s);
    cairo_surface_destroy(s);
    return c;
  }();
  return cr;
}

Size PangoTextMetrics::measure(const std::string& text, const Font& font, float max_width,
                               int max_lines, LineBreakMode mode) {
  // Empty text answers 0 x 0 without building a layout.
  if (text.empty()) return Size{0, 0};
  PangoLayout* layout =
      createTextLayout(measuringContext(), text, font, max_width, mode, TextAlignment::Left, max_lines);
  Size s = textLayoutSize(layout, max_lines);
  g_object_unref(layout);
  // Clamped so a long word that Pango cannot break still reports at most max_width.
  if (max_width > 0) s.width = std::min(s.width, max_width);
  return s;
}

float PangoTextMetrics::lineHeight(const Font& font) {
  PangoLayout* layout =
      createTextLayout(measuringContext(), "Ag", font, 0, LineBreakMode::Clip, TextAlignment::Left, 0);
  Size s = textLayoutSize(layout, 0);
  g_object_unref(layout);
  return s.height;
}

}  // namespace velk::platform::ui
