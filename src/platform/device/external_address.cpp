/*
 * Hands addresses to an external opener program, or only records them, depending on the chosen
 * backend. openExternalAddress first logs every request into g_opened and then checks it with
 * isSafeAddress. Unless the backend is Recording, it then starts the program through spawnOpener.
 */
#include "platform/device/external_address.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/core/log.h"

extern char** environ;

namespace velk::platform::device {

namespace {

// g_mutex guards every value below.
std::mutex g_mutex;
ExternalOpener g_opener = ExternalOpener::Recording;
std::string g_program = "xdg-open";
std::vector<std::string> g_opened;

bool isSafeAddress(const std::string& address) {
  if (address.empty() || address.front() == '-') return false;
  // Bytes are compared as unsigned, so bytes of 0x80 and above pass; only C0 control characters
  // and DEL are refused.
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Starts `program address` and reaps it on a thread of its own, so that no zombie is left.
bool spawnOpener(const std::string& program, const std::string& address) {
  // posix_spawnp takes non-const char* arguments, hence the copies.
  std::string arg0 = program, arg1 = address;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp answers with an error number instead of setting errno.
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    logf("Cannot start %s: error %d", program.c_str(), rc);
    return false;
  }
  std::thread([pid] {
    int status = 0;
    // Retried only on EINTR; the exit status is not used.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

void setExternalOpener(ExternalOpener opener) {
  std::lock_guard lk(g_mutex);
  g_opener = opener;
}

ExternalOpener externalOpener() {
  std::lock_guard lk(g_mutex);
  return g_opener;
}

void setExternalOpenerProgram(std::string program) {
  std::lock_guard lk(g_mutex);
  g_program = program.empty() ? "xdg-open" : std::move(program);
}

bool openExternalAddress(const std::string& address) {
  ExternalOpener opener;
  std::string program;
  {
    std::lock_guard lk(g_mutex);
    // Recorded before the check, so refused addresses are listed too. The backend and program are
    // copied so that the spawn runs without the lock.
    g_opened.push_back(address);
    opener = g_opener;
    program = g_program;
  }
  if (!isSafeAddress(address)) {
    logf("Refusing to open the address \"%s\"", address.c_str());
    return false;
  }
  if (opener == ExternalOpener::Recording) return true;
  return spawnOpener(program, address);
}

std::vector<std::string> openedExternalAddresses() {
  std::lock_guard lk(g_mutex);
  return g_opened;
}

void clearOpenedExternalAddresses() {
  std::lock_guard lk(g_mutex);
  g_opened.clear();
}

}  // namespace velk::platform::device
