// The transparent touch layer over the player's picture. It turns one finger's raw touches into
// the player's gestures: a tap shows or hides the controls, a double tap toggles the zoom, a
// horizontal drag seeks by 2 s per move and a vertical drag changes the volume by 0.02 per move.
// Each move is judged against the previous one; the first decided move fixes the drag's
// direction, so one drag is either a seek or a volume change, never both. With the setting
// "gesture" off, drags do nothing; taps still work.
//
// Main thread only.
#pragma once

#include "platform/ui/view.h"

namespace velk {

// The calls the layer makes on the player screen.
class ControlViewDelegate {
 public:
  virtual ~ControlViewDelegate() = default;
  // A horizontal drag began seeking (sent once per drag).
  virtual void startSeeking() = 0;
  // Moves the seek position by seconds (2.0 or -2.0).
  virtual void forwardByValue(float seconds) = 0;
  // The finger lifted after a seek: play from the new position.
  virtual void startPlayAfterForward() = 0;
  // Changes the volume by delta (0.02 or -0.02).
  virtual void addVolume(float delta) = 0;
  // YES while a vertical drag runs, so the system slider's change events do not overwrite the
  // screen's volume.
  virtual void setIsUpDown(bool up_down) = 0;
  virtual void toggleZoom() = 0;
  // Toggles the controls a moment later (a second tap cancels it with stopHideTimer).
  virtual void startHideTimer() = 0;
  virtual void stopHideTimer() = 0;
};

class ControlView : public platform::ui::View {
 public:
  static constexpr float kSeekStep_s = 2.0f;
  static constexpr float kVolumeStep = 0.02f;

  // The drag's direction.
  enum Mode { kModeNone = 0, kModeSeek = 1, kModeVolume = 2 };

  // A clear view. Make it with std::make_shared (views are shared).
  explicit ControlView(const platform::ui::Rect& frame = platform::ui::Rect());

  // The player screen (not owned); set at each opening.
  ControlViewDelegate* controllerDel() const { return controllerDel_; }
  void setControllerDel(ControlViewDelegate* del) { controllerDel_ = del; }

  platform::ui::Point mystartTouchPosition() const { return mystartTouchPosition_; }
  bool isSeeking() const { return isSeeking_; }
  int curMode() const { return curMode_; }

  void touchesBegan(const platform::ui::Touch& t) override;
  void touchesMoved(const platform::ui::Touch& t) override;
  void touchesEnded(const platform::ui::Touch& t) override;
  void touchesCancelled(const platform::ui::Touch& t) override;

 private:
  // Judges one move against the reference point; false when the move is dropped (it went against
  // the drag's fixed direction), so the reference point stays.
  bool handleDrag(platform::ui::Point p, platform::ui::Point s);
  // Completes a running seek and forgets the drag.
  void finishDrag();

  ControlViewDelegate* controllerDel_ = nullptr;
  platform::ui::Point mystartTouchPosition_;  // where the last handled touch event was
  bool isSeeking_ = false;                    // a horizontal drag started a seek not yet finished
  int curMode_ = kModeNone;
};

}  // namespace velk
