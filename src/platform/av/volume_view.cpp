#include "platform/av/volume_view.h"

#include "platform/core/runloop.h"

namespace velk::platform::av {

VolumeView::VolumeView(const ui::Rect& frame, SystemVolume& volume)
    : View(frame), volume_(volume), link_(std::make_shared<Link>()) {
  setOpaque(false);
  slider_ = std::make_shared<MPVolumeSlider>();
  slider_->setValue(volume_.value());
  // Added first, so the system volume holds the slider's value before a screen's action runs.
  slider_->addAction(ui::kControlEventValueChanged, [&volume = volume_](ui::Control& sender) {
    volume.setValue(static_cast<ui::Slider&>(sender).value());
  });
  addSubview(slider_);
  route_button_ = std::make_shared<ui::Button>();
  route_button_->setIdentifier("routeButton");
  addSubview(route_button_);

  link_->view = this;
  observer_token_ = volume_.addObserver([link = link_](float value) {
    MainLoop& loop = MainLoop::main();
    auto apply = [link, value] {
      if (link->view) link->view->systemVolumeChanged(value);
    };
    if (loop.isLoopThread()) {
      apply();
    } else {
      loop.post(apply);
    }
  });
}

VolumeView::~VolumeView() {
  volume_.removeObserver(observer_token_);
  link_->view = nullptr;
}

void VolumeView::setShowsRouteButton(bool shows) {
  route_button_->setHidden(!shows);
  setNeedsLayout();
}

void VolumeView::layoutSubviews() {
  const ui::Rect b = bounds();
  const float route_width = showsRouteButton() ? kRouteButtonWidth : 0;
  slider_->setFrame(ui::Rect{b.origin.x, b.origin.y, b.size.width - route_width, b.size.height});
  route_button_->setFrame(ui::Rect{b.origin.x + b.size.width - route_width, b.origin.y, route_width, b.size.height});
}

// The slider already shows the value when it set the volume itself, or when a screen set both;
// only a change from elsewhere moves it and is reported.
void VolumeView::systemVolumeChanged(float value) {
  if (slider_->value() == value) return;
  slider_->setValue(value);
  slider_->sendActions(ui::kControlEventValueChanged);
}

}  // namespace velk::platform::av
