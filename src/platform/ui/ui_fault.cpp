/*
 * Logs toolkit misuse and forwards it to one replaceable handler held in a function-local static.
 * setUiFaultHandler swaps the handler and returns the previous one, so callers can restore it.
 */
#include "platform/ui/ui_fault.h"

#include "platform/core/log.h"

namespace velk::platform::ui {

namespace {
std::function<void(const std::string&)>& handler() {  // main thread only
  static std::function<void(const std::string&)> h;
  return h;
}
}  // namespace

void reportUiFault(const std::string& message) {
  logf("ui fault: %s", message.c_str());
  if (handler()) handler()(message);
}

std::function<void(const std::string&)> setUiFaultHandler(std::function<void(const std::string&)> h) {
  std::function<void(const std::string&)> old = std::move(handler());
  handler() = std::move(h);
  return old;
}

}  // namespace velk::platform::ui
