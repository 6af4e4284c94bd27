// A passcode view presented over a plain screen, with a verify callback that logs what it got.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/passcode/gc_pin_view_controller.h"
#include "platform/audio/system_sound.h"
#include "platform/ui/testing/harness.h"

namespace velk::test {

struct PasscodeScene {
  platform::ui::testing::UiHarness& h;
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<GCPINViewController> pin;
  std::vector<std::string> checked;  // every code the callback was asked about
  std::string accepted = "1234";     // the code the callback accepts

  PasscodeScene(platform::ui::testing::UiHarness& harness, int mode) : h(harness) {
    platform::audio::clearPlayedSystemSounds();
    h.strings().set("TxtInputPassword2", "Again");
    h.show(root);
    pin = std::make_shared<GCPINViewController>(mode);
    pin->setMessageText("Enter the code");
    pin->setErrorText("Wrong code");
    pin->setTitle("Passcode");
    pin->setVerifyBlock([this](const std::string& code) {
      checked.push_back(code);
      return code == accepted;
    });
    pin->presentFromViewController(*root, false);
  }
  ~PasscodeScene() { platform::audio::waitForSystemSounds(5000); }

  // Types the digits one key at a time.
  void typeDigits(const std::string& digits) {
    for (char c : digits) h.type(std::string(1, c));
  }
  int dots() const {
    int n = 0;
    for (const auto& l : pin->labels()) n += l->text() == GCPINViewController::kDot ? 1 : 0;
    return n;
  }
  size_t buzzes() const {
    size_t n = 0;
    for (const auto& s : platform::audio::playedSystemSounds())
      n += s.sound_id == platform::audio::kSystemSoundIDVibrate ? 1 : 0;
    return n;
  }
  bool shown() const { return root->presentedViewController() != nullptr; }
};

}  // namespace velk::test
