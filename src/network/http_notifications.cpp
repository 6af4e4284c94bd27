/*
 * Holds unowned observer pointers and delivers each post to them synchronously; defaultCenter
 * returns a single shared instance.
 */
#include "network/http_notifications.h"

#include <algorithm>

namespace velk {

HTTPNotificationCenter& HTTPNotificationCenter::defaultCenter() {
  static HTTPNotificationCenter center;
  return center;
}

void HTTPNotificationCenter::addObserver(HTTPNotificationObserver* observer) {
  // Null and duplicate pointers are ignored, so each observer is called at most once per post.
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void HTTPNotificationCenter::removeObserver(HTTPNotificationObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void HTTPNotificationCenter::post(const std::string& name, const std::string& object) {
  // Iterating a copy lets callbacks add or remove observers; the find skips an observer removed
  // during the post.
  const auto snapshot = observers_;
  for (HTTPNotificationObserver* observer : snapshot)
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
      observer->httpNotification(name, object);
}

}  // namespace velk
