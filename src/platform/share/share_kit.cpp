/*
 * Records, in call order, each registration the app makes with the sharing kit and each URL it is
 * asked to handle, all in one process-wide Record reached through record(). The accessors return
 * references into that Record, and reset() clears it so that later calls start empty.
 */
#include "platform/share/share_kit.h"

namespace velk::platform::share {

namespace {
struct Record {  // main thread only
  std::vector<Registration> registrations;
  std::vector<std::string> urls;
};
// A function-local static, so the Record is created on first use and lives until the process
// exits.
Record& record() {
  static Record r;
  return r;
}
}  // namespace

void ShareSDK::registerApp(const std::string& app_key) { record().registrations.push_back({"ShareSDK", {app_key}}); }

void ShareSDK::connectSinaWeibo(const std::string& app_key, const std::string& app_secret,
                                const std::string& redirect_uri) {
  record().registrations.push_back({"SinaWeibo", {app_key, app_secret, redirect_uri}});
}

void ShareSDK::connectTwitter(const std::string& consumer_key, const std::string& consumer_secret,
                              const std::string& redirect_uri) {
  record().registrations.push_back({"Twitter", {consumer_key, consumer_secret, redirect_uri}});
}

void ShareSDK::connectFacebook(const std::string& app_id, const std::string& app_secret) {
  record().registrations.push_back({"Facebook", {app_id, app_secret}});
}

void ShareSDK::connectWeChat(const std::string& app_id, const std::string& wechat_class) {
  record().registrations.push_back({"WeChat", {app_id, wechat_class}});
}

// The URL is stored even though false is returned; the delegate argument is not used.
bool ShareSDK::handleOpenURL(const std::string& url, WXApiDelegate*) {
  record().urls.push_back(url);
  return false;
}

const std::vector<Registration>& ShareSDK::registrations() { return record().registrations; }
const std::vector<std::string>& ShareSDK::handledURLs() { return record().urls; }

// References returned earlier by registrations() or handledURLs() still refer to the same vectors,
// which are now empty.
void ShareSDK::reset() { record() = Record{}; }

}  // namespace velk::platform::share
