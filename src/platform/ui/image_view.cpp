/*
 * Draws the image, or the highlighted image while highlighted and one is set, into the rectangle
 * imageRectFor picks for the content mode; the view takes no touches and is not opaque.
 */
#include "platform/ui/image_view.h"

#include <algorithm>

#include "platform/ui/painter.h"

namespace velk::platform::ui {

ImageView::ImageView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

ImageView::ImageView(ImagePtr image) : ImageView(Rect(Point{}, image ? image->size() : Size{})) {
  image_ = std::move(image);
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Rect imageRectFor(Size img, const Rect& b, ContentMode mode) {
  // A zero or negative image size falls back to the whole bounds.
  if (img.width <= 0 || img.height <= 0) return b;
  switch (mode) {
    case ContentMode::ScaleToFill:
      return b;
    case ContentMode::Center:
      return Rect(b.midX() - img.width / 2, b.midY() - img.height / 2, img.width, img.height);
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // Example: a 100x50 image in 200x200 bounds gives sx 2 and sy 4; fit takes 2 (200x100,
      // centred), fill takes 4 (400x200, spilling past the bounds).
      float sx = b.width() / img.width, sy = b.height() / img.height;
      float s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      float w = img.width * s, h = img.height * s;
      return Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
    }
  }
  return b;
}

void ImageView::draw(Painter& painter, const Rect&) {
  const ImagePtr& img = (highlighted_ && highlighted_image_) ? highlighted_image_ : image_;
  if (!img) return;
  painter.drawImage(*img, imageRectFor(img->size(), bounds(), mode_));
}

}  // namespace velk::platform::ui
