// Misuse of the toolkit that the platform would only log (a second present while one is showing,
// a timer whose owner cannot be referenced yet): logged, and handed to an installed handler so
// that the test harness turns it into a test failure.
#pragma once

#include <functional>
#include <string>

namespace velk::platform::ui {

// Logs the message and calls the handler, if one is installed. Main thread only.
void reportUiFault(const std::string& message);
// Installs the handler (empty: none) and returns the previous one.
std::function<void(const std::string&)> setUiFaultHandler(std::function<void(const std::string&)> handler);

}  // namespace velk::platform::ui
