// velkplayer: the app. Opens the device's window (SDL) on the menu and runs the main loop until
// the window is closed or the process gets SIGINT or SIGTERM; either way the app terminates as on
// the device, saving the media records.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/app_delegate.h"
#include "network/screens/stream_web_view_controller.h"
#include "platform/audio/output_queue.h"
#include "platform/av/player.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/memory_policy.h"
#include "platform/core/runloop.h"
#include "platform/gl/context.h"
#include "platform/net/control_point.h"
#include "platform/device/device.h"
#include "platform/device/external_address.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/resources.h"
#include "platform/ui/screen.h"
#include "platform/ui/sdl_window.h"
#include "velkplayer/app_options.h"
#include "velkplayer/screen_factory.h"

namespace {

using namespace velk;
namespace ui = velk::platform::ui;
namespace device = velk::platform::device;

volatile std::sig_atomic_t g_stop_signal = 0;

void onStopSignal(int sig) { g_stop_signal = sig; }

}  // namespace

int main(int argc, char** argv) {
  platform::applyMemoryPolicy();  // before any thread
  std::string error;
  std::optional<AppOptions> options = parseAppOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "velkplayer: %s\n%s", error.c_str(), appUsage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(appUsage().c_str(), stdout);
    return 0;
  }

  // The device: its root, its kind and its screens.
  const std::string root = options->root ? *options->root : platform::defaultDeviceRoot();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec || !std::filesystem::is_directory(root)) {
    std::fprintf(stderr, "velkplayer: the device root %s cannot be made: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  platform::setDeviceRoot(root);
  if (options->resources) ui::setResourcesDir(*options->resources);
  if (options->device) device::setKind(*options->device);  // else VELK_DEVICE, else a phone
  ui::Device::current().setUserInterfaceIdiom(device::isPadIdiom() ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
  const device::ScreenBounds bounds = device::mainScreenBounds();
  ui::Screen::setScreens(ui::screensFromSdl(ui::Size{static_cast<float>(bounds.width), static_cast<float>(bounds.height)}));
  device::setExternalOpener(device::ExternalOpener::XdgOpen);
  registerAppScreens();
  if (options->catalogue) StreamWebViewController::setCatalogueServer(*options->catalogue);
  // Sound to the desktop: the engine through SDL (silent pacing when no device opens), the
  // system player through its automatic sink.
  platform::audio::OutputConfig audio = platform::audio::defaultOutputConfig();
  audio.backend = platform::audio::Backend::Sdl;
  platform::audio::setDefaultOutputConfig(audio);
  platform::av::Player::setDefaultAudioOutput(platform::av::AudioOutput::Automatic);

  platform::MainLoop::main().bindToCurrentThread();
  ui::Application& app = ui::Application::shared();
  std::unique_ptr<AppDelegate> delegate = makeAppDelegate();
  app.setDelegate(delegate.get());
  app.launch();

  std::unique_ptr<ui::SdlWindowHost> host = ui::SdlWindowHost::open(&delegate->window(), "VelkPlayer");
  if (!host) {
    std::fprintf(stderr, "velkplayer: no window (is a display set? see README)\n");
    app.terminate();
    return 1;
  }
  host->setExternalWindow(&delegate->externalWindow());
  // The player's renderer draws in the window's share group; the window composites its picture.
  platform::gl::setWindowContext(host.get());
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  logf("velkplayer: running on device root %s", root.c_str());

  // Frames until the window closes (the host then terminates the app) or a stop signal arrives.
  bool running = true;
  while (running) {
    if (g_stop_signal) {
      logf("velkplayer: signal %d, terminating", static_cast<int>(g_stop_signal));
      app.terminate();
      break;
    }
    running = host->frame();
    if (running) platform::MainLoop::main().runOnce(16);
  }
  // The playback has stopped (termination ends it); the renderer's contexts go before the window
  // they share, then the window itself, then the app's screens.
  platform::gl::releaseWindowContexts(host.get());
  host.reset();
  app.setDelegate(nullptr);
  delegate.reset();
  // Nothing may still be running while the process exits: the UPnP control point's threads (if
  // the browser was opened) are ended, then the system player's streaming threads, in GLib's pools.
  platform::net::ControlPoint::endShared();
  if (!platform::av::endStreamingThreads(1000)) logf("velkplayer: threads still running at the end");
  return 0;
}
