// The player screen's construction, the views it builds in code (its interface file), its view
// load and its rotation answers.
#include "player/video_display_view_controller.h"

#include <cairo.h>

#include <algorithm>
#include <numbers>

#include "app/app_config.h"
#include "app/app_hub.h"
#include "app/data_helper.h"
#include "engine/av_decoder_lib.h"
#include "library/media_item.h"
#include "library/start_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/describe.h"
#include "platform/ui/image_store.h"
#include "platform/ui/painter.h"
#include "platform/ui/screen.h"
#include "player/subtitle_label.h"

namespace velk {

using namespace platform::ui;

namespace {

// The layout is drawn for a landscape phone screen; views follow the root's size through their
// autoresizing masks.
constexpr float kDesignWidth = 480;
constexpr float kDesignHeight = 320;
// One bar height is shared by the top bar, its toolbar and the bottom panel, which sits 4 points
// above the bottom edge (y 272 at design size).
constexpr float kBarHeight = 44;
// The tool column places its buttons 40 apart (0, 40, …, 160), so five of these squares fill its
// 200-point height.
constexpr float kButtonSize = 40;
// The loading indicator's distance from the sound picture it stands beside.
constexpr float kLoadingGap = 8;

// The caller keeps the returned pointer as its outlet. The default mask keeps the view's place and
// size when the parent resizes.
template <class T>
std::shared_ptr<T> make(View& parent, const Rect& frame, const char* id, unsigned mask = kAutoresizingNone) {
  auto v = std::make_shared<T>(frame);
  v->setIdentifier(id);
  v->setAutoresizingMask(mask);
  parent.addSubview(v);
  return v;
}

// A null image leaves the button without a picture, so the caller sets a title instead. A null
// action wires nothing, so the caller can attach several events itself. The delay buttons pass
// touch-down as their event.
std::shared_ptr<Button> makeButton(View& parent, const Rect& frame, const char* id, const char* image,
                                   std::function<void()> action, unsigned events = kControlEventTouchUpInside) {
  auto b = make<Button>(parent, frame, id);
  if (image) b->setImage(imageNamed(image));
  // The action is moved into the handler so that the handler owns it. The Control argument is not
  // used.
  if (action) b->addAction(events, [action = std::move(action)](Control&) { action(); });
  return b;
}

// The track images are stretched with 5-point caps. A missing image sets that track to null
// instead of failing. The range is 0 to 1 and continuous, so ValueChanged fires during a drag as
// well as at its end.
void styleSlider(Slider& s) {
  auto minTrack = imageNamed("bluebar.png");
  auto maxTrack = imageNamed("whitebar.png");
  s.setMinimumTrackImage(minTrack ? minTrack->stretchable(5, 5) : nullptr);
  s.setMaximumTrackImage(maxTrack ? maxTrack->stretchable(5, 5) : nullptr);
  s.setThumbImage(imageNamed("knob.png"));
  s.setMinimumValue(0.0f);
  s.setMaximumValue(1.0f);
  s.setContinuous(true);
}

// The screen's root: it erases what lies under it in the UI layer (the screen that presented the
// player), so the picture that the window composites under the UI layer shows through.
class PictureRootView : public View {
 public:
  using View::View;
  // The CLEAR operator makes the pixels in the rectangle fully transparent instead of painting
  // over them. The save and restore keep that operator from reaching any later drawing.
  void draw(Painter& painter, const Rect& rect) override {
    cairo_t* cr = painter.cairo();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.width(), rect.height());
    cairo_fill(cr);
    cairo_restore(cr);
  }
};

// kFlexible follows the parent on both axes. kCentred keeps the size and lets all four margins
// absorb the change.
const unsigned kFlexible = kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight;
const unsigned kCentred = kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin |
                          kAutoresizingFlexibleTopMargin | kAutoresizingFlexibleBottomMargin;

}  // namespace

// The full-screen layout lets the root cover the status bar area as well.
VideoDisplayViewController::VideoDisplayViewController() { setWantsFullScreenLayout(true); }

// The audio session goes first, then every timer is invalidated, so none fires during or after
// destruction.
VideoDisplayViewController::~VideoDisplayViewController() {
  teardownAudioSession();
  for (TimerPtr* t : {&subtitleTimer, &ProgressTimer, &hideTimer, &seekTimer, &fadeTimer, &subtitlePressTimer})
    invalidate(*t);
  StopDefaultPlayer();
  // The engine must not report to a screen that is gone. It is the app's and may be gone
  // already when the app goes down (the hub has then let go of it): only the hub's engine is
  // told.
  AvDecoderLib* engine = AppConfig::getDecoder();
  // The engine is stopped and detached only when it is still the app's engine, the one this screen
  // took at view load, and still reporting to this screen. Another screen's playback is never cut.
  if (engine && engine == curDecoder && engine->videoParent() == this) {
    engine->codec_stop();
    engine->setVideoParent(nullptr);
  }
  // The renderer's context is released only if the view was ever built.
  if (eview) eview->Opengl_Release_Context();
  // The control view's delegate pointer is cleared so that it cannot call back into a destroyed
  // screen.
  if (controlView) controlView->setControllerDel(nullptr);
}

// The root is always landscape: the longer screen side becomes its width and the shorter its
// height. For example, a 320×480 screen gives 480×320.
void VideoDisplayViewController::loadView() {
  const Rect screen = Screen::main().bounds();
  auto root = std::make_shared<PictureRootView>(Rect(0, 0, std::max(screen.width(), screen.height()),
                                                     std::min(screen.width(), screen.height())));
  root->setIdentifier("videoDisplayRoot");
  root->setBackgroundColor(Color::clear());
  root->setAutoresizingMask(kFlexible);
  // buildInterface reads this size before it lays the views out at design size.
  buildInterface(*root);
  setView(root);
}

void VideoDisplayViewController::buildInterface(View& root) {
  const float w = kDesignWidth, h = kDesignHeight;
  // The real size is kept here because the next line replaces it with the design size. Everything
  // is laid out at 480×320, and the last line of this method restores the size so the masks
  // stretch the views; a kFlexible view at 568 wide grows by 88.
  const Size size = root.bounds().size;
  root.setFrame(Rect(0, 0, w, h));
  // Without this the masks would not act when the real size is set at the end.
  root.setAutoresizesSubviews(true);

  // The picture: the renderer, and the container of the system player's view over it.
  eview = make<EAGLView>(root, Rect(0, 0, w, h), "eview", kFlexible);
  // The container is clear and takes no touches, so the system player's view never swallows taps
  // meant for the control view.
  dview = make<View>(root, Rect(0, 0, w, h), "dview", kFlexible);
  dview->setBackgroundColor(Color::clear());
  dview->setUserInteractionEnabled(false);
  // The sound picture is a 128 square centred at design size, at x 176 and y 96. It stays hidden
  // until an audio-only medium needs it.
  audioImage = make<ImageView>(root, Rect(w / 2 - 64, h / 2 - 64, 128, 128), "audioImage", kCentred);
  audioImage->setHidden(true);
  // The label is 40 high with its bottom 20 above the screen edge. A flexible top margin keeps
  // that distance to the bottom as the height changes.
  stLabel = make<SubtitleLabel>(root, Rect(0, h - 60, w, 40), "stLabel",
                                kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  stLabel->setBackgroundColor(Color::clear());
  stLabel->setUserInteractionEnabled(false);

  // The touch layer over the picture.
  controlView = make<ControlView>(root, Rect(0, 0, w, h), "controlView", kFlexible);

  // At design size the name starts at y 230, just under the sound picture's bottom at 224.
  nameLabel = make<Label>(root, Rect(20, h / 2 + 70, w - 40, 30), "nameLabel", kCentred | kAutoresizingFlexibleWidth);
  nameLabel->setTextColor(Color::whiteColor());
  nameLabel->setTextAlignment(TextAlignment::Center);
  nameLabel->setBackgroundColor(Color::clear());
  // Above the audio image (the name is below it), so that neither covers the other.
  infoLabel = make<Label>(root, Rect(w / 2 - 150, h / 2 - 108, 300, 40), "infoLabel", kCentred);
  infoLabel->setTextColor(Color::whiteColor());
  infoLabel->setTextAlignment(TextAlignment::Center);
  infoLabel->setBackgroundColor(Color::clear());
  infoLabel->setUserInteractionEnabled(false);
  // The indicator is made with a style instead of a frame, so its frame, identifier and mask are
  // set by hand. placeLoadingView moves it after each layout.
  loadingView = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::White);
  loadingView->setFrame(Rect(w / 2 - 18, h / 2 - 18, 37, 37));
  loadingView->setIdentifier("loadingView");
  loadingView->setAutoresizingMask(kCentred);
  root.addSubview(loadingView);

  // Top bar: close, position; its toolbar carries the controls.
  topView = make<View>(root, Rect(0, 20, w, kBarHeight), "topView",
                       kAutoresizingFlexibleWidth | kAutoresizingFlexibleBottomMargin);
  toolbar = make<Toolbar>(*topView, Rect(0, 0, w, kBarHeight), "toolbar", kFlexible);
  btnClose = make<Button>(*toolbar, Rect(4, 4, 56, 36), "btnClose");
  btnClose->setTitle("Done");
  btnClose->setTitleColor(Color::whiteColor());
  btnClose->addAction(kControlEventTouchUpInside, [this](Control&) { dismiss(); });
  playedTimeLabel = make<Label>(*toolbar, Rect(64, 12, 56, 20), "playedTimeLabel");
  playedTimeLabel->setTextColor(Color::whiteColor());
  playedTimeLabel->setFont(Font::system(12));
  playedTimeLabel->setTextAlignment(TextAlignment::Right);
  playedTimeLabel->setBackgroundColor(Color::clear());
  // At design size the slider is 228 wide at x 126, leaving 126 points at each side for the time
  // labels and the favourite button. Its flexible width takes any extra width.
  positionSlider = make<Slider>(*toolbar, Rect(126, 8, w - 252, 28), "positionSlider", kAutoresizingFlexibleWidth);
  // A drag begins with positionStart and repeats positionRepeat. Releasing inside or outside both
  // reach positionEnd, so a drag always ends even when the finger leaves the slider.
  positionSlider->addAction(kControlEventTouchDown, [this](Control&) { positionStart(); });
  positionSlider->addAction(kControlEventValueChanged, [this](Control&) { positionRepeat(); });
  positionSlider->addAction(kControlEventTouchUpInside | kControlEventTouchUpOutside,
                            [this](Control&) { positionEnd(); });
  // A tap on the slider is routed to sliderTapped. The recognizer is kept in a field.
  sliderTapRecognizer = std::make_shared<TapGestureRecognizer>([this](TapGestureRecognizer& r) { sliderTapped(r); });
  positionSlider->addGestureRecognizer(sliderTapRecognizer);
  // At design size the label starts at x 360. A flexible left margin keeps it at the right end
  // when the width grows.
  remainingTimeLabel = make<Label>(*toolbar, Rect(w - 120, 12, 56, 20), "remainingTimeLabel",
                                   kAutoresizingFlexibleLeftMargin);
  remainingTimeLabel->setTextColor(Color::whiteColor());
  remainingTimeLabel->setFont(Font::system(12));
  remainingTimeLabel->setBackgroundColor(Color::clear());
  btnFav = make<Button>(*toolbar, Rect(w - 60, 8, 52, 28), "btnFav");
  btnFav->setAutoresizingMask(kAutoresizingFlexibleLeftMargin);
  btnFav->setTitle("+");
  btnFav->addAction(kControlEventTouchUpInside, [this](Control&) { btnFavClick(); });

  // Bottom panel: speed, seek steps, play/pause.
  HUDView = make<View>(root, Rect(w / 2 - 150, h - kBarHeight - 4, 300, kBarHeight), "HUDView",
                       kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin | kAutoresizingFlexibleTopMargin);
  HUDView->setBackgroundColor(Color::white(0, 0.6f));
  HUDView->layer().cornerRadius = 6;
  btnSpeedDown = makeButton(*HUDView, Rect(0, 2, kButtonSize, kButtonSize), "btnSpeedDown", nullptr,
                            [this] { speedDownClick(); });
  btnSpeedDown->setTitle("-");
  btnSpeedDown->setTitleColor(Color::whiteColor());
  // No action is wired at creation. Touch-down and both kinds of release are wired below, so
  // SeekStart and SeekEnd bracket a held press and get the button as sender.
  backwardBtn = makeButton(*HUDView, Rect(45, 2, kButtonSize, kButtonSize), "backwardBtn", nullptr, nullptr);
  backwardBtn->setTitle("<<");
  backwardBtn->setTitleColor(Color::whiteColor());
  backwardBtn->addAction(kControlEventTouchDown, [this](Control&) { SeekStart(backwardBtn.get()); });
  backwardBtn->addAction(kControlEventTouchUpInside | kControlEventTouchUpOutside,
                         [this](Control&) { SeekEnd(backwardBtn.get()); });
  playOrPauseButton = makeButton(*HUDView, Rect(110, 2, kButtonSize, kButtonSize), "playOrPauseButton",
                                 "HUDPause.png", [this] { togglePlayOrPause(); });
  forwardBtn = makeButton(*HUDView, Rect(175, 2, kButtonSize, kButtonSize), "forwardBtn", nullptr, nullptr);
  forwardBtn->setTitle(">>");
  forwardBtn->setTitleColor(Color::whiteColor());
  forwardBtn->addAction(kControlEventTouchDown, [this](Control&) { SeekStart(forwardBtn.get()); });
  forwardBtn->addAction(kControlEventTouchUpInside | kControlEventTouchUpOutside,
                        [this](Control&) { SeekEnd(forwardBtn.get()); });
  btnSpeedUp = makeButton(*HUDView, Rect(220, 2, kButtonSize, kButtonSize), "btnSpeedUp", nullptr,
                          [this] { speedUpClick(); });
  btnSpeedUp->setTitle("+");
  btnSpeedUp->setTitleColor(Color::whiteColor());
  // The speed label sits just right of the speed-up button, which ends at x 260.
  speedLabel = make<Label>(*HUDView, Rect(262, 12, 38, 20), "speedLabel");
  speedLabel->setTextColor(Color::whiteColor());
  speedLabel->setFont(Font::system(10));
  speedLabel->setBackgroundColor(Color::clear());

  // Tools on the right: zoom, rotation lock, audio track, subtitles, channels, volume.
  toolView = make<View>(root, Rect(w - 44, 70, 44, 200), "toolView",
                        kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleBottomMargin);
  toolView->setBackgroundColor(Color::white(0, 0.6f));
  btnZoom = makeButton(*toolView, Rect(2, 0, kButtonSize, kButtonSize), "btnZoom", "fullscreen.png",
                       [this] { btnZoomClick(); });
  btnRotate = makeButton(*toolView, Rect(2, 40, kButtonSize, kButtonSize), "btnRotate", "rotated.png",
                         [this] { btnLockClick(); });
  btnAudioTrack = makeButton(*toolView, Rect(2, 80, kButtonSize, kButtonSize), "btnAudioTrack", nullptr,
                             [this] { btnAudioClick(); });
  btnAudioTrack->setTitle("A");
  btnSubtitle = makeButton(*toolView, Rect(2, 120, kButtonSize, kButtonSize), "btnSubtitle", nullptr,
                           [this] { btnSubtitleClick(); });
  btnSubtitle->setTitle("S");
  btnChannel = makeButton(*toolView, Rect(2, 160, kButtonSize, kButtonSize), "btnChannel", nullptr,
                          [this] { ChannelClick(); });
  btnChannel->setTitle("LR");

  // Left pane: brightness and volume.
  leftPane = make<View>(root, Rect(0, 70, 44, 200), "leftPane", kAutoresizingFlexibleBottomMargin);
  leftPane->setBackgroundColor(Color::white(0, 0.6f));
  btnBrightness = makeButton(*leftPane, Rect(2, 0, kButtonSize, kButtonSize), "btnBrightness", nullptr,
                             [this] { btnBrightnessClick(); });
  btnBrightness->setTitle("B");
  // The volume view is 150×30, turned a quarter turn counter-clockwise so that it stands upright.
  // Centred at (22, 120) it spans about y 45 to 195 in the 44-wide pane, under the brightness
  // button (y 0 to 40).
  volumeView = std::make_shared<platform::av::VolumeView>(Rect(0, 0, 150, 30));
  volumeView->setIdentifier("volumeView");
  volumeView->setTransformAngle(-std::numbers::pi_v<float> / 2);
  volumeView->setCenter(Point{22, 120});
  leftPane->addSubview(volumeView);

  // The brightness panel stands beside the left pane at x 48. Its 190-wide slider is turned
  // upright in viewDidLoad.
  bView = make<View>(root, Rect(48, 70, 40, 200), "bView", kAutoresizingFlexibleBottomMargin);
  bView->setBackgroundColor(Color::white(0, 0.6f));
  bSlider = make<Slider>(*bView, Rect(0, 0, 190, 30), "bSlider");
  // At design size the channel panel ends at y 272, where the HUD starts, and sits at x 110. After
  // a turn, didRotateFromInterfaceOrientation moves it to the HUD's x.
  channelView = make<View>(root, Rect(w / 2 - 130, h - kBarHeight - 48, 100, 44), "channelView",
                           kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin |
                               kAutoresizingFlexibleTopMargin);
  channelView->setBackgroundColor(Color::white(0, 0.6f));
  leftChannel = makeButton(*channelView, Rect(4, 2, kButtonSize, kButtonSize), "leftChannel", "left.png",
                           [this] { leftChannelClick(); });
  rightChannel = makeButton(*channelView, Rect(56, 2, kButtonSize, kButtonSize), "rightChannel", "right.png",
                            [this] { rightChannelClick(); });

  // The audio-track chooser's panel and the subtitle panel.
  selectorView = make<View>(root, Rect(w / 2 - 120, 70, 240, 170), "selectorView", kCentred);
  selectorView->setBackgroundColor(Color::clear());
  // The panel is laid out at the phone's size; on the pad it grows (placeSubtitlePanel): the
  // list takes the room, the delay row and the buttons keep to the bottom.
  const unsigned kBottomRow = kAutoresizingFlexibleTopMargin;
  subtitleView = make<View>(root, Rect(w / 2 - 160, 40, 320, 240), "subtitleView", kCentred);
  subtitleView->setHidden(true);
  subtitleTrackView = make<View>(*subtitleView, Rect(10, 10, 300, 130), "subtitleTrackView", kFlexible);
  lbSubtitleDelay = make<Label>(*subtitleView, Rect(10, 150, 130, 30), "lbSubtitleDelay", kBottomRow);
  // The delay buttons act on touch-down, and their release is wired separately, so a press has a
  // start and an end.
  btnSubtitleDecreaseDelay = makeButton(*subtitleView, Rect(140, 150, 30, 30), "btnSubtitleDecreaseDelay", nullptr,
                                        [this] { btnSubtitleDecreaseDown(); }, kControlEventTouchDown);
  btnSubtitleDecreaseDelay->setAutoresizingMask(kBottomRow);
  btnSubtitleDecreaseDelay->setTitle("-");
  btnSubtitleDecreaseDelay->addAction(kControlEventTouchUpInside | kControlEventTouchUpOutside,
                                      [this](Control&) { btnSubtitleDecreaseUp(); });
  txtSubtitleDelay = make<TextField>(*subtitleView, Rect(175, 150, 70, 30), "txtSubtitleDelay", kBottomRow);
  txtSubtitleDelay->setBorderStyle(TextBorderStyle::RoundedRect);  // dark text on a light box
  // The screen is the field's delegate, which lets textFieldShouldReturn answer the return key.
  txtSubtitleDelay->setDelegate(this);
  txtSubtitleDelay->addAction(kControlEventEditingDidEndOnExit, [this](Control&) { textFieldDone(); });
  btnSubtitleIncreaseDelay = makeButton(*subtitleView, Rect(250, 150, 30, 30), "btnSubtitleIncreaseDelay", nullptr,
                                        [this] { btnSubtitleIncreaseDown(); }, kControlEventTouchDown);
  btnSubtitleIncreaseDelay->setTitle("+");
  btnSubtitleIncreaseDelay->setAutoresizingMask(kBottomRow);
  btnSubtitleIncreaseDelay->addAction(kControlEventTouchUpInside | kControlEventTouchUpOutside,
                                      [this](Control&) { btnSubtitleIncreaseUp(); });
  btnLoadSubtitle = makeButton(*subtitleView, Rect(10, 195, 180, 34), "btnLoadSubtitle", nullptr,
                               [this] { btnLoadSubtitleClick(); });
  btnLoadSubtitle->setAutoresizingMask(kBottomRow);
  btnCloseSubtitle = makeButton(*subtitleView, Rect(240, 195, 70, 34), "btnCloseSubtitle", nullptr,
                                [this] { btnCloseSubtitleClick(); });
  // With a flexible left margin as well, the OK button stays at the panel's right edge when the
  // panel widens.
  btnCloseSubtitle->setAutoresizingMask(kBottomRow | kAutoresizingFlexibleLeftMargin);
  btnCloseSubtitle->setTitle("OK");

  // The design size is laid out; the root now takes the screen's size and the views follow.
  root.setFrame(Rect(Point{}, size));
}

void VideoDisplayViewController::viewDidLoad() {
  // Audio session.
  setupAudioSession();
  // The engine, its record and the hub.
  curDecoder = AppConfig::getDecoder();
  // Without an engine both pointers stay null, and the code that reads ishared checks it first.
  if (curDecoder) {
    curDecoder->setVideoParent(this);
    ishared = curDecoder->get_shareinfo();
  }
  isUpDown = 0;
  // shared_from_this needs the screen to be owned by a std::shared_ptr. For a screen made any
  // other way it throws std::bad_weak_ptr.
  if (AppHub* hub = AppConfig::getCurrentInstance())
    hub->setVideoController(std::static_pointer_cast<VideoDisplayViewController>(shared_from_this()));
  Application::shared().beginReceivingRemoteControlEvents();
  becomeFirstResponder();

  infoLabel->setAlpha(1.0f);
  setWantsFullScreenLayout(true);

  // The slider inside the volume view, found by its class name.
  volumeViewSlider = nullptr;
  // The pointer goes into the volume view's own subviews and is not owned. It stays null when no
  // subview has that class name.
  for (const auto& sub : volumeView->subviews()) {
    if (sub->className() == "MPVolumeSlider") {
      volumeViewSlider = static_cast<Slider*>(sub.get());
      volumeViewSlider->addAction(kControlEventValueChanged, [this](Control&) { volumeValueChanged(); });
      break;
    }
  }

  styleSlider(*positionSlider);
  if (AppConfig::islongface()) {
    Rect f = positionSlider->frame();
    f.origin.y = 8;
    positionSlider->setFrame(f);
  }
  styleSlider(*bSlider);
  // Once turned upright the slider's frame is 30×190. An origin of (8, 5) sets it inside the
  // 40×200 panel, spanning x 8 to 38 and y 5 to 195.
  bSlider->setTransformAngle(-std::numbers::pi_v<float> / 2);
  {
    Rect f = bSlider->frame();
    f.origin = Point{8, 5};
    bSlider->setFrame(f);
  }
  bSlider->addAction(kControlEventValueChanged, [this](Control&) { brightnessValueChanged(); });
  // The brightness panel starts invisible. Because subtitleClearance skips views at alpha 0, it
  // does not push cues while invisible.
  bView->setAlpha(0);

  // Larger touch areas for the playback buttons.
  const Size play = playOrPauseButton->frame().size;
  for (Button* b : {playOrPauseButton.get(), forwardBtn.get(), backwardBtn.get()}) {
    Rect bounds = b->bounds();
    bounds.size = Size{play.width * 2, play.height * 2};
    b->setBounds(bounds);
  }

  // The renderer's context is made last, after every view exists.
  eview->Opengl_Init_Context();
}

// ---- rotation ----

bool VideoDisplayViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  // The answers agree: a turn is allowed exactly to the orientations the screen supports.
  return !lockScreen && ViewController::shouldAutorotateToInterfaceOrientation(o);
}

unsigned VideoDisplayViewController::supportedInterfaceOrientations() {
  // Landscape only with the rotation-lock setting, else every orientation but upside down: the
  // picture, its controls and the touches on it always share one orientation.
  return DataHelper::useScreenLock() ? kOrientationMaskLandscape : kOrientationMaskAllButUpsideDown;
}

void VideoDisplayViewController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
  if (ishared && ishared->iPlaying.load() == 2 && eview) eview->refreshScreen();
  ViewController::didRotateFromInterfaceOrientation(from);
  // After the turn the channel panel is aligned with the HUD's left edge.
  Rect c = channelView->frame();
  c.origin.x = HUDView->frame().origin.x;
  channelView->setFrame(c);
  // The system player's view is kept on the renderer's new frame.
  if (avplayer) avplayer->setFrame(eview->frame());
  placeTrackList();
  // The cue shown is laid out again for the new frame.
  refitSubtitle();
}

// The indicator is placed again after every layout, since sizes and the sound picture's visibility
// can change.
void VideoDisplayViewController::viewDidLayoutSubviews() { placeLoadingView(); }

void VideoDisplayViewController::placeLoadingView() {
  const Rect b = view().bounds();
  Point c{b.midX(), b.midY()};
  // At design size the sound picture ends at x 304, so a 37-wide indicator centres at 304 + 8 +
  // 18.5 = 330.5.
  if (!audioImage->isHidden()) c.x = audioImage->frame().maxX() + kLoadingGap + loadingView->bounds().width() / 2;
  loadingView->setCenter(c);
}

// Before every turn the top bar is set back to y 20, whatever moved it.
void VideoDisplayViewController::willRotateToInterfaceOrientation(InterfaceOrientation, int64_t) {
  Rect f = topView->frame();
  f.origin.y = 20;
  topView->setFrame(f);
}

}  // namespace velk
