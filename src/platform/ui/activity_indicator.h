// A spinning activity indicator; hidden while stopped (unless told otherwise).
#pragma once

#include "platform/ui/view.h"

namespace velk::platform::ui {

// WhiteLarge starts at 37 by 37 and the others at 20 by 20; Gray draws grey spokes and the other
// two white.
enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

  ActivityIndicatorStyle style() const { return style_; }
  // Changes only the spoke colour; the frame size chosen at construction stays the same.
  void setStyle(ActivityIndicatorStyle s) { style_ = s; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hides_; }
  void setHidesWhenStopped(bool h) { hides_ = h; }

  void draw(Painter& painter, const Rect& rect) override;

 private:
  ActivityIndicatorStyle style_;
  bool animating_ = false;
  // When true, stopAnimating hides the view; a new indicator starts hidden in any case.
  bool hides_ = true;
};

}  // namespace velk::platform::ui
