// The volume view: a slider over the system volume and a button for the audio route. Moving the
// slider sets the system volume; a change of the system volume from elsewhere (media keys,
// another screen) moves the slider and sends its value-changed actions, as a finger would, so a
// screen that listens to the slider hears every change of the volume.
//
// Screens reach the slider by class name among the view's subviews (MPVolumeSlider).
// Main thread only; system-volume changes made on other threads reach the view through the main
// loop, and none reaches a view that is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/av/system_volume.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/view.h"

namespace velk::platform::av {

// The view's inner slider; its class name is what screens look for.
class MPVolumeSlider : public ui::Slider {
 public:
  using Slider::Slider;
};

class VolumeView : public ui::View {
 public:
  static constexpr float kRouteButtonWidth = 30;

  // Make it with std::make_shared (views are shared). The volume must outlive the view.
  explicit VolumeView(const ui::Rect& frame = ui::Rect(), SystemVolume& volume = SystemVolume::shared());
  ~VolumeView() override;

  bool showsRouteButton() const { return !route_button_->isHidden(); }
  // The route button sits at the right end; the slider takes the width it leaves.
  void setShowsRouteButton(bool shows);
  ui::Slider& volumeSlider() { return *slider_; }
  ui::Button& routeButton() { return *route_button_; }

  void layoutSubviews() override;

 private:
  // Shared with the observer, which may outlive the view by one call on another thread.
  struct Link {
    VolumeView* view = nullptr;  // main thread only; cleared when the view goes
  };
  void systemVolumeChanged(float value);

  SystemVolume& volume_;
  std::shared_ptr<Link> link_;
  uint64_t observer_token_ = 0;
  std::shared_ptr<MPVolumeSlider> slider_;
  std::shared_ptr<ui::Button> route_button_;
};

}  // namespace velk::platform::av
