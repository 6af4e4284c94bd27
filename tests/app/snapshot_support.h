// Headless snapshots of app screens for a person to look at: drawn as the app draws (Pango text,
// the app's string table and, when asked, its pictures) into <build tree>/snapshots/.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/image_store.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text_metrics.h"
#include "support/paths.h"

namespace velk::test {

// Pango metrics and the app's texts; with app_images the app's pictures instead of placeholders.
inline void drawLikeTheApp(platform::ui::testing::UiHarness& h, bool app_images) {
  platform::ui::setTextMetrics(nullptr);
  if (app_images) platform::ui::setImageProvider(nullptr);
  EXPECT_TRUE(h.strings().loadFile(resourcesDir() + "/strings/Localizable.strings"));
}

// The window, without its status bar, as snapshots/<name>; the picture read back (null when it
// could not be written).
inline std::shared_ptr<platform::ui::Bitmap> snapshotWindow(platform::ui::testing::UiHarness& h,
                                                            const std::string& name) {
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();
  const std::string dir = binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  if (!platform::ui::snapshot(h.window(), path)) return nullptr;
  return platform::ui::Bitmap::readPNG(path);
}

// The pixel at a point of a view.
inline platform::ui::Color pixelOf(const platform::ui::Bitmap& png, const platform::ui::View& view,
                                   platform::ui::Point p) {
  const platform::ui::Point w = view.convertPointTo(p, nullptr);
  return png.colorAt(int(w.x), int(w.y));
}

// How many pixels of a window rectangle pass the test.
template <class Test>
int countPixels(const platform::ui::Bitmap& png, const platform::ui::Rect& r, Test test) {
  int n = 0;
  for (int y = int(r.minY()); y < int(r.maxY()); ++y)
    for (int x = int(r.minX()); x < int(r.maxX()); ++x)
      if (test(png.colorAt(x, y))) ++n;
  return n;
}

}  // namespace velk::test
