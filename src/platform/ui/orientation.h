// Interface orientations and their masks, numbered as the platform numbers them.
#pragma once

namespace velk::platform::ui {

enum InterfaceOrientation {
  kOrientationPortrait = 1,
  kOrientationPortraitUpsideDown = 2,
  kOrientationLandscapeRight = 3,  // home button on the right: content turned a quarter clockwise
  kOrientationLandscapeLeft = 4,
};

inline constexpr unsigned orientationMask(InterfaceOrientation o) { return 1u << o; }

enum InterfaceOrientationMask : unsigned {
  kOrientationMaskPortrait = 1u << kOrientationPortrait,
  kOrientationMaskPortraitUpsideDown = 1u << kOrientationPortraitUpsideDown,
  kOrientationMaskLandscapeRight = 1u << kOrientationLandscapeRight,
  kOrientationMaskLandscapeLeft = 1u << kOrientationLandscapeLeft,
  kOrientationMaskLandscape = kOrientationMaskLandscapeRight | kOrientationMaskLandscapeLeft,  // 24
  kOrientationMaskAllButUpsideDown = kOrientationMaskPortrait | kOrientationMaskLandscape,       // 26
  kOrientationMaskAll = kOrientationMaskAllButUpsideDown | kOrientationMaskPortraitUpsideDown,   // 30
};

inline constexpr bool isLandscape(InterfaceOrientation o) {
  return o == kOrientationLandscapeLeft || o == kOrientationLandscapeRight;
}
inline constexpr bool isPortrait(InterfaceOrientation o) { return !isLandscape(o); }

// The rotation of the content for an orientation, in radians.
float orientationAngle(InterfaceOrientation o);

}  // namespace velk::platform::ui
