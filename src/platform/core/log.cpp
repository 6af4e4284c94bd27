/*
 * Formats a diagnostic line through vstrformat, prefixes it and makes sure it ends in a newline.
 * It then writes the line to standard error, unless setLogEnabled(false) has cleared the shared
 * atomic flag.
 */
#include "platform/core/log.h"

#include <atomic>
#include <cstdarg>
#include <unistd.h>

#include "platform/core/strformat.h"

namespace velk {

namespace {
std::atomic<bool> g_log_enabled{true};
}

void setLogEnabled(bool enabled) { g_log_enabled.store(enabled, std::memory_order_relaxed); }

void logf(const char* fmt, ...) {
  if (!g_log_enabled.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, fmt);
  std::string line = "[velk] " + vstrformat(fmt, args);
  va_end(args);
  if (line.empty() || line.back() != '\n') line += '\n';
  // One write() so that lines from several threads do not interleave.
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace velk
