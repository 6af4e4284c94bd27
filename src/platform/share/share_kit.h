// The social-sharing kit: the app registers with it at launch (its application key, then one
// connection per sharing platform with that platform's credentials) and hands it every URL the
// app is opened with. This stand-in shares nothing: it records the registrations and answers NO
// to every URL. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace velk::platform::share {

// What a WeChat answer would be delivered to.
class WXApiDelegate {
 public:
  virtual ~WXApiDelegate() = default;
};

// One registration: the kit's own ("ShareSDK") or a platform's, with the values it was given.
struct Registration {
  std::string platform;
  std::vector<std::string> values;
  friend bool operator==(const Registration&, const Registration&) = default;
};

class ShareSDK {
 public:
  ShareSDK() = delete;

  static void registerApp(const std::string& app_key);
  static void connectSinaWeibo(const std::string& app_key, const std::string& app_secret,
                               const std::string& redirect_uri);
  static void connectTwitter(const std::string& consumer_key, const std::string& consumer_secret,
                             const std::string& redirect_uri);
  static void connectFacebook(const std::string& app_id, const std::string& app_secret);
  // The WeChat interface class is named, as the kit takes it.
  static void connectWeChat(const std::string& app_id, const std::string& wechat_class);

  // Answers whether the kit handled the URL: never, here. The URL is recorded.
  static bool handleOpenURL(const std::string& url, WXApiDelegate* wx_delegate);

  static const std::vector<Registration>& registrations();
  static const std::vector<std::string>& handledURLs();
  // Forgets everything recorded (tests).
  static void reset();
};

}  // namespace velk::platform::share
