// Points, sizes, rectangles and edge insets in points (one point is one pixel here).
#pragma once

#include <algorithm>
#include <cmath>

namespace velk::platform::ui {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  float width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
  float top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}
  friend bool operator==(const Rect&, const Rect&) = default;

  float x() const { return origin.x; }
  float y() const { return origin.y; }
  float width() const { return size.width; }
  float height() const { return size.height; }
  // The extremes of the standardised rectangle (a negative size counts from the origin backwards).
  float minX() const { return std::min(origin.x, origin.x + size.width); }
  float maxX() const { return std::max(origin.x, origin.x + size.width); }
  float minY() const { return std::min(origin.y, origin.y + size.height); }
  float maxY() const { return std::max(origin.y, origin.y + size.height); }
  // midX needs no standardising; for Rect(10, 0, -4, 5) it gives 10 + (-4) / 2 = 8, the same
  // middle.
  float midX() const { return origin.x + size.width / 2; }
  float midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  // Only a zero width or height is empty; a negative size is not.
  bool isEmpty() const { return size.width == 0 || size.height == 0; }

  // The same area with a non-negative size.
  Rect standardized() const { return Rect(minX(), minY(), maxX() - minX(), maxY() - minY()); }
  // The test is half-open, so Rect(0, 0, 10, 10) contains (0, 0) but not (10, 5).
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  bool intersects(const Rect& o) const {
    // The comparisons are strict, so rectangles that only share an edge do not intersect.
    return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
  }
  Rect intersection(const Rect& o) const {
    float x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    float x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // With no overlap the result is the zero Rect at the origin, not a rectangle of negative size.
    if (x1 <= x0 || y1 <= y0) return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }
  Rect unionWith(const Rect& o) const {
    float x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    float x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    // Empty rectangles are not skipped: Rect() united with Rect(5, 5, 1, 1) gives (0, 0, 6, 6).
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }
  Rect insetBy(float dx, float dy) const {
    Rect r = standardized();
    // A negative dx or dy grows the rectangle; an inset larger than half the size leaves a
    // negative size.
    return Rect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
  }
  Rect inset(const EdgeInsets& e) const {
    // Unlike insetBy this does not standardise first, and insets wider than the size give a
    // negative size.
    return Rect(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                size.height - e.top - e.bottom);
  }
  Rect offsetBy(float dx, float dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
  // The smallest rectangle on whole points that holds this one.
  Rect integral() const {
    Rect r = standardized();
    float x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    // Floor the low edges and ceil the high ones: (0.5, 1.2, 2, 1) becomes (0, 1, 3, 2).
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
  }
};

}  // namespace velk::platform::ui
