// Facts about the device and the build, and the way to the app's hub.
#pragma once

#include <string>

namespace velk {

class AppHub;
class AvDecoderLib;

class AppConfig {
 public:
  AppConfig() = delete;

  // The device reports the tablet user-interface idiom.
  static bool isPad();
  // The kernel's processor count ("hw.ncpu"); 1 when that query fails.
  static int getNumberOfCores();
  // The first preferred language is exactly "zh-Hans".
  static bool isChinese();
  // The app's page in the app store and its review page (the settings' and the menu's rating
  // rows open them).
  static constexpr const char* kAppStorePage = "https://velkplayer.org/store/app";
  static constexpr const char* kAppStoreReviewPage = "https://velkplayer.org/store/app/review";
  // The edition of this build.
  static int getCurAppType() { return 6; }
  // The hub of the device kind: the pad delegate's when isPad, else the phone delegate's.
  static AppHub* getCurrentInstance();
  // The hub's engine front object; null without a hub.
  static AvDecoderLib* getDecoder();
  // The main screen is 568 points high or wide (the tall phones).
  static bool islongface();
  // The OS version text read as a number ("6.1" -> 6.1).
  static float getIOSVersion();
  // The bundle version with every "." from its third character on removed, when it is longer
  // than two characters: 1.2.3 -> 1.23, 2.10.1 -> 2.101, 10 -> 10, 1.0 -> 1.0.
  static std::string getAPPVersion();
  static std::string appVersionFromBundleVersion(const std::string& bundle_version);
};

}  // namespace velk
