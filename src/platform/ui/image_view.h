// An image view: shows a picture, scaled as its content mode says.
#pragma once

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect());
  // A view the size of the image, at the origin.
  explicit ImageView(ImagePtr image);

  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr image) { image_ = std::move(image); }
  void setHighlightedImage(ImagePtr image) { highlighted_image_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  ContentMode contentMode() const { return mode_; }
  void setContentMode(ContentMode m) { mode_ = m; }

  Size sizeThatFits(Size size) const override;
  void draw(Painter& painter, const Rect& rect) override;

 private:
  ImagePtr image_;
  ImagePtr highlighted_image_;
  bool highlighted_ = false;
  ContentMode mode_ = ContentMode::ScaleToFill;
};

// Where an image of the given size goes in a rectangle under a content mode.
Rect imageRectFor(Size image, const Rect& bounds, ContentMode mode);

}  // namespace velk::platform::ui
