// Draws the app's pictures (bars, buttons, icons, slider parts, backgrounds) into a folder as PNG
// files. Run by hand when a picture changes: velk-make-images resources/images
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/ui/image.h"
#include "platform/ui/painter.h"

using namespace velk::platform::ui;

namespace {

// One output file: its name including the .png suffix, its pixel size, and the code that paints it
// into the rectangle from (0,0) to (width,height).
struct Picture {
  std::string name;
  int width, height;
  std::function<void(Painter&, const Rect&)> draw;
};

// Colours used by more than one picture below.
const Color kBlue = Color::rgb255(41, 120, 220);
const Color kDarkBlue = Color::rgb255(21, 62, 120);
const Color kSteel = Color::rgb255(90, 110, 140);
const Color kLight = Color::white(0.92f);

// Clipping to r keeps the gradient, which runs from r's top edge to its bottom edge, inside r;
// save and restore take the clip off again for whatever is drawn next.
void vertical(Painter& p, const Rect& r, Color top, Color bottom) {
  p.save();
  p.clipToRect(r);
  p.drawLinearGradient({{top, 0}, {bottom, 1}}, Point{0, r.minY()}, Point{0, r.maxY()}, true, true);
  p.restore();
}

// Draws the text horizontally centred in r, in the bold system font at the given size.
void caption(Painter& p, const Rect& r, const std::string& text, float size, Color color) {
  TextStyle s;
  s.font = Font::boldSystem(size);
  s.color = color;
  s.alignment = TextAlignment::Center;
  p.drawText(text, r, s);
}

// A rounded tile with a caption: list icons and HUD buttons.
std::function<void(Painter&, const Rect&)> tile(Color fill, const std::string& text, float size = 11) {
  // The inset of 2 keeps the 1.5-wide white outline inside the picture. The lambda copies fill,
  // text and size, so the returned function still works after tile returns.
  return [=](Painter& p, const Rect& r) {
    Rect box = r.insetBy(2, 2);
    p.fillRoundedRect(box, 6, fill);
    p.strokeRoundedRect(box, 6, Color::white(1, 0.7f), 1.5f);
    caption(p, box, text, size, Color::whiteColor());
  };
}

// Player controls share this base: a translucent dark disc, then a white ring one pixel further
// in, then the body on top. Bodies use fixed pixel coordinates for their picture's size and ignore
// the rectangle.
std::function<void(Painter&, const Rect&)> glyph(const std::function<void(Painter&, const Rect&)>& body) {
  return [=](Painter& p, const Rect& r) {
    p.fillEllipse(r.insetBy(1, 1), Color(0, 0, 0, 0.55f));
    p.strokeEllipse(r.insetBy(2, 2), Color::white(1, 0.8f), 1.5f);
    body(p, r);
  };
}

// Builds a closed three-point path; fillPath is the call that paints it, so the path must be
// complete before it.
void triangle(Painter& p, Point a, Point b, Point c, Color color) {
  p.moveTo(a);
  p.lineTo(b);
  p.lineTo(c);
  p.closePath();
  p.fillPath(color);
}

std::function<void(Painter&, const Rect&)> toggle(bool on) {
  return [=](Painter& p, const Rect& r) {
    Rect box = r.insetBy(1, 1);
    const float radius = box.height() / 2;
    p.fillRoundedRect(box, radius, on ? kBlue : Color::white(0.85f));
    p.strokeRoundedRect(box, radius, Color::white(0.45f), 1);
    // For the 79x27 switch, the box is 77x25 from (1,1), the radius is 12.5 and the knob is 23.
    // With on, the knob sits at x 54 and the caption fills x 1 to 55, left of the knob. With off,
    // the knob sits at x 2 and the caption starts at x 24.
    const float knob = box.height() - 2;
    Rect k(on ? box.maxX() - knob - 1 : box.minX() + 1, box.minY() + 1, knob, knob);
    p.fillEllipse(k, Color::whiteColor());
    p.strokeEllipse(k, Color::white(0.6f), 1);
    Rect text = on ? Rect(box.minX(), box.minY(), box.width() - knob, box.height())
                   : Rect(box.minX() + knob, box.minY(), box.width() - knob, box.height());
    caption(p, text, on ? "ON" : "OFF", 12, on ? Color::whiteColor() : Color::white(0.35f));
  };
}

std::function<void(Painter&, const Rect&)> bar(Color top, Color bottom) {
  return [=](Painter& p, const Rect& r) {
    vertical(p, r, top, bottom);
    // The dark line is 1 wide on y = maxY - 0.5, so it covers exactly the bottom pixel row instead
    // of smearing over two.
    p.drawLine(Point{0, r.maxY() - 0.5f}, Point{r.maxX(), r.maxY() - 0.5f}, Color::white(0, 0.4f), 1);
  };
}

std::function<void(Painter&, const Rect&)> track(Color c) {
  return [=](Painter& p, const Rect& r) {
    // On a 9-high track the fill is 7 high with radius 3.5, so both ends are full half circles.
    // The outline sits half a pixel further in, so its 1-wide line falls on whole pixels.
    p.fillRoundedRect(r.insetBy(0, 1), (r.height() - 2) / 2, c);
    p.strokeRoundedRect(r.insetBy(0.5f, 1.5f), (r.height() - 3) / 2, Color::white(0.3f, 0.6f), 1);
  };
}

std::function<void(Painter&, const Rect&)> background(Color top, Color bottom) {
  return [=](Painter& p, const Rect& r) { vertical(p, r, top, bottom); };
}

// Every file the tool writes, in order. Names carry .png, and imageNamed tries a name as given and
// then with .png added, so screens can ask for either form.
std::vector<Picture> pictures() {
  std::vector<Picture> v;
  auto add = [&](std::string name, int w, int h, std::function<void(Painter&, const Rect&)> f) {
    v.push_back(Picture{std::move(name), w, h, std::move(f)});
  };
  // Bars.
  add("Bgtop.png", 320, 44, bar(Color::rgb255(70, 90, 120), Color::rgb255(30, 42, 62)));
  add("topbar.png", 320, 44, bar(Color::rgb255(80, 100, 130), Color::rgb255(40, 52, 72)));
  add("Bgbottom.png", 320, 44, bar(Color::rgb255(50, 62, 82), Color::rgb255(20, 26, 38)));
  // Backgrounds.
  const Color bg[7][2] = {{Color::rgb255(30, 34, 44), Color::rgb255(8, 10, 16)},
                          {Color::rgb255(20, 60, 110), Color::rgb255(4, 14, 40)},
                          {Color::rgb255(30, 90, 60), Color::rgb255(6, 24, 14)},
                          {Color::rgb255(110, 40, 40), Color::rgb255(30, 8, 8)},
                          {Color::rgb255(90, 60, 120), Color::rgb255(20, 10, 40)},
                          {Color::rgb255(120, 100, 50), Color::rgb255(30, 24, 8)},
                          {Color::rgb255(60, 60, 60), Color::rgb255(0, 0, 0)}};
  // Writes Background0.png to Background6.png, each 320x480, with the first colour of its pair at
  // the top and the second at the bottom.
  for (int i = 0; i < 7; ++i) add("Background" + std::to_string(i) + ".png", 320, 480, background(bg[i][0], bg[i][1]));
  // Switches and buttons.
  add("son.png", 79, 27, toggle(true));
  add("soff.png", 79, 27, toggle(false));
  // The tip is at x 1 on the middle line, and the slanted edges meet the top and bottom at x 13.
  // The rest is a rectangle ending one pixel from the right edge.
  add("btnback.png", 50, 30, [](Painter& p, const Rect& r) {
    p.moveTo(Point{1, r.midY()});
    p.lineTo(Point{13, 1});
    p.lineTo(Point{r.maxX() - 1, 1});
    p.lineTo(Point{r.maxX() - 1, r.maxY() - 1});
    p.lineTo(Point{13, r.maxY() - 1});
    p.closePath();
    p.fillPath(kSteel);
  });
  add("btnbg.png", 60, 30, [](Painter& p, const Rect& r) { p.fillRoundedRect(r.insetBy(1, 1), 5, kBlue); });
  add("barbtnbg.png", 60, 30, [](Painter& p, const Rect& r) {
    p.fillRoundedRect(r.insetBy(1, 1), 5, kSteel);
    p.strokeRoundedRect(r.insetBy(1.5f, 1.5f), 5, Color::white(0, 0.5f), 1);
  });
  add("Bgmenubtnclick.png", 100, 100, [](Painter& p, const Rect& r) {
    p.fillRoundedRect(r.insetBy(2, 2), 12, Color(1, 1, 1, 0.25f));
  });
  // Player controls.
  add("HUDPlay.png", 40, 40, glyph([](Painter& p, const Rect&) {
        triangle(p, Point{15, 11}, Point{29, 20}, Point{15, 29}, Color::whiteColor());
      }));
  add("HUDPause.png", 40, 40, glyph([](Painter& p, const Rect&) {
        p.fillRect(Rect(14, 12, 4, 16), Color::whiteColor());
        p.fillRect(Rect(22, 12, 4, 16), Color::whiteColor());
      }));
  add("left.png", 40, 40, glyph([](Painter& p, const Rect&) { caption(p, Rect(0, 0, 40, 40), "L", 16, kLight); }));
  add("right.png", 40, 40, glyph([](Painter& p, const Rect&) { caption(p, Rect(0, 0, 40, 40), "R", 16, kLight); }));
  add("leftmute.png", 40, 40, glyph([](Painter& p, const Rect&) {
        caption(p, Rect(0, 0, 40, 40), "L", 16, Color::white(0.5f));
        p.drawLine(Point{10, 30}, Point{30, 10}, Color::red(), 2);
      }));
  add("rightmute.png", 40, 40, glyph([](Painter& p, const Rect&) {
        caption(p, Rect(0, 0, 40, 40), "R", 16, Color::white(0.5f));
        p.drawLine(Point{10, 30}, Point{30, 10}, Color::red(), 2);
      }));
  add("fullscreen.png", 40, 40, glyph([](Painter& p, const Rect&) {
        p.strokeRect(Rect(11, 13, 18, 14), Color::whiteColor(), 2);
      }));
  add("normalscreen.png", 40, 40, glyph([](Painter& p, const Rect&) {
        p.strokeRect(Rect(14, 15, 12, 10), Color::whiteColor(), 2);
      }));
  add("rotated.png", 40, 40, glyph([](Painter& p, const Rect&) {
        // The arc runs from 0.3 to 5.5 radians, leaving a gap on the right side; the triangle sits
        // where the arc ends, above and right of the centre.
        p.addArc(Point{20, 20}, 9, 0.3f, 5.5f);
        p.strokePath(Color::whiteColor(), 2);
        triangle(p, Point{27, 12}, Point{31, 19}, Point{24, 19}, Color::whiteColor());
      }));
  add("rotatelocked.png", 40, 40, glyph([](Painter& p, const Rect&) {
        p.strokeRoundedRect(Rect(15, 13, 10, 10), 4, Color::whiteColor(), 2);
        p.fillRect(Rect(13, 19, 14, 10), Color::whiteColor());
      }));
  add("radio.png", 120, 120, [](Painter& p, const Rect& r) {
    p.fillRoundedRect(r.insetBy(4, 4), 16, Color(0, 0, 0, 0.5f));
    for (int i = 1; i <= 3; ++i) {
      // Three arcs of radius 12, 24 and 36 share the centre (60,70). Their angles, -2.4 to -0.74,
      // are centred on about -1.57, which points straight up in y-down coordinates. Each arc is
      // stroked at once, so each path holds one arc.
      p.addArc(Point{60, 70}, 12.0f * i, -2.4f, -0.74f);
      p.strokePath(Color::whiteColor(), 4);
    }
    p.fillEllipse(Rect(54, 64, 12, 12), Color::whiteColor());
  });
  // The player's picture for a file with sound and no pictures: a pair of beamed notes.
  add("audio.png", 120, 120, [](Painter& p, const Rect& r) {
    p.fillRoundedRect(r.insetBy(4, 4), 16, Color(0, 0, 0, 0.5f));
    p.fillEllipse(Rect(30, 70, 22, 16), Color::whiteColor());
    p.fillEllipse(Rect(68, 62, 22, 16), Color::whiteColor());
    p.fillRect(Rect(47, 34, 5, 44), Color::whiteColor());
    p.fillRect(Rect(85, 26, 5, 44), Color::whiteColor());
    p.moveTo(Point{47, 34});
    p.lineTo(Point{90, 26});
    p.lineTo(Point{90, 36});
    p.lineTo(Point{47, 44});
    p.closePath();
    p.fillPath(Color::whiteColor());
  });
  // Sliders.
  add("slider.png", 20, 9, track(Color::white(0.85f)));
  add("sliderlight.png", 20, 9, track(kBlue));
  add("whitebar.png", 20, 9, track(Color::white(0.9f)));
  add("bluebar.png", 20, 9, track(kBlue));
  add("sliderblock.png", 23, 23, [](Painter& p, const Rect& r) {
    p.fillEllipse(r.insetBy(1, 1), Color::white(0.95f));
    p.strokeEllipse(r.insetBy(1.5f, 1.5f), Color::white(0.5f), 1);
  });
  add("knob.png", 23, 23, [](Painter& p, const Rect& r) {
    p.fillEllipse(r.insetBy(1, 1), Color::whiteColor());
    p.strokeEllipse(r.insetBy(1.5f, 1.5f), kDarkBlue, 1);
  });
  add("progressbar.png", 20, 19, [](Painter& p, const Rect& r) {
    p.fillRoundedRect(r.insetBy(0.5f, 0.5f), 6, Color::white(0.25f));
    p.strokeRoundedRect(r.insetBy(0.5f, 0.5f), 6, Color::white(0.6f), 1);
  });
  add("progressbarfill.png", 18, 17, [](Painter& p, const Rect& r) {
    p.save();
    // The rounded clip gives the gradient corners of radius 5; the restore removes the clip.
    p.clipToRoundedRect(r, 5);
    vertical(p, r, Color::rgb255(110, 190, 255), kBlue);
    p.restore();
  });
  // Editing and list controls.
  add("edit.png", 30, 30, tile(kSteel, "Edit", 9));
  add("undo.png", 30, 30, glyph([](Painter& p, const Rect&) {
        p.addArc(Point{15, 16}, 7, 3.6f, 7.9f);
        p.strokePath(Color::whiteColor(), 2);
        triangle(p, Point{6, 10}, Point{12, 9}, Point{8, 15}, Color::whiteColor());
      }));
  add("remove.png", 30, 30, [](Painter& p, const Rect& r) {
    p.fillEllipse(r.insetBy(2, 2), Color::rgb255(210, 40, 40));
    // The 3-high bar at y 13.5 is centred on the 30-high picture (13.5 + 1.5 = 15).
    p.fillRect(Rect(8, 13.5f, 14, 3), Color::whiteColor());
  });
  add("reset.png", 30, 30, tile(kSteel, "R", 14));
  add("detail.png", 30, 30, [](Painter& p, const Rect& r) {
    p.fillEllipse(r.insetBy(3, 3), kBlue);
    p.moveTo(Point{13, 9});
    p.lineTo(Point{19, 15});
    p.lineTo(Point{13, 21});
    p.strokePath(Color::whiteColor(), 2.5f);
  });
  add("movefolder.png", 30, 30, tile(Color::rgb255(200, 150, 40), "->", 12));
  add("checked.png", 30, 30, [](Painter& p, const Rect& r) {
    p.fillEllipse(r.insetBy(3, 3), kBlue);
    p.moveTo(Point{9, 15});
    p.lineTo(Point{13, 20});
    p.lineTo(Point{21, 10});
    p.strokePath(Color::whiteColor(), 2.5f);
  });
  add("unchecked.png", 30, 30, [](Painter& p, const Rect& r) { p.strokeEllipse(r.insetBy(4, 4), Color::white(0.6f), 1.5f); });
  add("Lock.png", 40, 40, [](Painter& p, const Rect&) {
    // From π to 2π runs over the top of the circle in y-down coordinates, so this stroke is the
    // shackle. The body drawn next starts at y 17, the arc's centre height, and covers the
    // stroke's lower ends.
    p.addArc(Point{20, 17}, 7, 3.1416f, 6.2832f);
    p.strokePath(Color::white(0.8f), 3);
    p.fillRoundedRect(Rect(10, 17, 20, 16), 3, Color::rgb255(220, 170, 40));
  });
  // File icons.
  add("Iconfolder.png", 40, 40, [](Painter& p, const Rect&) {
    // The small tab is drawn first, so the larger body drawn over it leaves only its top showing.
    p.fillRoundedRect(Rect(3, 8, 16, 8), 2, Color::rgb255(230, 170, 50));
    p.fillRoundedRect(Rect(3, 11, 34, 23), 3, Color::rgb255(245, 195, 70));
  });
  add("Iconfile.png", 40, 40, tile(Color::white(0.55f), "FILE", 9));
  const std::pair<const char*, Color> kinds[] = {
      {"avi", Color::rgb255(60, 120, 200)}, {"mp4", Color::rgb255(40, 160, 90)},
      {"mov", Color::rgb255(150, 90, 190)}, {"wmv", Color::rgb255(200, 110, 40)},
      {"rmvb", Color::rgb255(190, 60, 70)}, {"mp3", Color::rgb255(60, 170, 180)},
  };
  for (const auto& [ext, color] : kinds) {
    std::string upper(ext);
    // The cast to unsigned char keeps std::toupper away from negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Writes Iconavi.png through Iconmp3.png with upper-case captions; only RMVB is longer than
    // three letters, so it gets size 8 and the rest get 10.
    add(std::string("Icon") + ext + ".png", 40, 40, tile(color, upper, upper.size() > 3 ? 8 : 10));
  }
  // Colour picker: hue across, saturation from bottom (0) to top (1) at full brightness.
  add("HueSaturationGradient.png", 256, 256, [](Painter& p, const Rect& r) {
    std::vector<GradientStop> hues;
    // Seven stops at hue 0, 1/6 … 1. Each channel is clamp(|x - 3| - 1, 0, 1) with x = (i +
    // offset) mod 6. For i 0 that gives (1,0,0), for i 1 it gives (1,1,0) and for i 2 it gives
    // (0,1,0). Stop 6 is red again, so both edges match.
    for (int i = 0; i <= 6; ++i) {
      const float h = i / 6.0f;
      auto ch = [&](float offset) {
        float x = std::fmod(h * 6 + offset, 6.0f);
        return std::clamp(std::fabs(x - 3) - 1, 0.0f, 1.0f);
      };
      hues.push_back({Color(ch(0), ch(4), ch(2), 1), h});
    }
    p.save();
    p.clipToRect(r);
    p.drawLinearGradient(hues, Point{0, 0}, Point{r.width(), 0}, true, true);
    // A white layer from clear at the top to opaque at the bottom fades each hue to white
    // downwards, which gives full saturation at the top and none at the bottom.
    p.drawLinearGradient({{Color(1, 1, 1, 0), 0}, {Color(1, 1, 1, 1), 1}}, Point{0, 0}, Point{0, r.height()}, true, true);
    p.restore();
  });
  add("CrosshairSelector.png", 20, 20, [](Painter& p, const Rect& r) {
    p.strokeEllipse(r.insetBy(2, 2), Color::black(), 2);
    p.strokeEllipse(r.insetBy(4, 4), Color::whiteColor(), 1.5f);
  });
  // The colour picker's brightness mark: an upright handle standing a little over the bar.
  add("HorizontalSelector.png", 12, 45, [](Painter& p, const Rect& r) {
    p.fillRoundedRect(r.insetBy(1, 1), 4, Color::whiteColor());
    p.strokeRoundedRect(r.insetBy(1.5f, 1.5f), 4, Color::black(), 1.5f);
    // A 2-wide grey groove runs down the middle, stopping 6 pixels short of each end.
    p.fillRect(Rect(r.midX() - 1, r.minY() + 6, 2, r.height() - 12), Color::white(0.45f));
  });
  return v;
}

// Renders one picture through a Cairo ARGB32 surface that draws straight into the bitmap's pixel
// buffer, using the bitmap's stride, then saves that buffer as a PNG.
bool write(const Picture& pic, const std::string& dir) {
  Bitmap bitmap(pic.width, pic.height);
  cairo_surface_t* s = cairo_image_surface_create_for_data(bitmap.pixels.data(), CAIRO_FORMAT_ARGB32, bitmap.width,
                                                           bitmap.height, bitmap.stride);
  cairo_t* cr = cairo_create(s);
  {
    // The braces end the painter before its Cairo context is destroyed.
    Painter painter(cr);
    pic.draw(painter, Rect(0, 0, static_cast<float>(pic.width), static_cast<float>(pic.height)));
  }
  cairo_destroy(cr);
  // Flushing before the surface is destroyed makes sure all drawing has reached the buffer that
  // writePNG saves.
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  return bitmap.writePNG(dir + "/" + pic.name);
}

}  // namespace

// Exit status is 2 for wrong usage, 1 if any picture failed to write, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  std::error_code ec;
  // Errors go into ec, so no exception is thrown; a folder that cannot be made shows up as failed
  // writes below.
  std::filesystem::create_directories(argv[1], ec);
  int failed = 0;
  for (const Picture& pic : pictures()) {
    // A failure is reported and counted, and the loop goes on with the remaining pictures.
    if (!write(pic, argv[1])) {
      std::fprintf(stderr, "cannot write %s\n", pic.name.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
