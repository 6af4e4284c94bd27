// The player screen's subtitle panel (embedded stream choice, delay, external file) and the two
// track choosers' choices.
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

void VideoDisplayViewController::btnSubtitleClick() {
  // written next
}
void VideoDisplayViewController::showSubtitleList() {
  // written next
}
void VideoDisplayViewController::selectorDidSelectString(const std::string&, bool) {
  // written next
}
void VideoDisplayViewController::btnSubtitleIncreaseDown() {
  // written next
}
void VideoDisplayViewController::btnSubtitleIncreaseUp() {
  // written next
}
void VideoDisplayViewController::btnSubtitleDecreaseDown() {
  // written next
}
void VideoDisplayViewController::btnSubtitleDecreaseUp() {
  // written next
}
void VideoDisplayViewController::subtitleTimerIncreaseCheck() {
  // written next
}
void VideoDisplayViewController::subtitleTimerDecreaseCheck() {
  // written next
}
void VideoDisplayViewController::btnCloseSubtitleClick() {
  // written next
}
bool VideoDisplayViewController::textFieldShouldReturn(TextField&) {
  return true;  // written next
}
void VideoDisplayViewController::textFieldDone() {
  // written next
}
void VideoDisplayViewController::btnLoadSubtitleClick() {
  // written next
}
void VideoDisplayViewController::setExternalSubtitle(const std::string&) {
  // written next
}
void VideoDisplayViewController::loadSubtitleFileFinished() {
  // written next
}

}  // namespace velk
