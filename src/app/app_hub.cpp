#include "app/app_hub.h"

#include <atomic>

namespace velk {

namespace {
// Set once at launch on the main thread; read from any thread (the engine asks for settings).
std::atomic<AppHub*> g_phone{nullptr};
std::atomic<AppHub*> g_pad{nullptr};
}  // namespace

AppHub* AppHub::getInstance(Slot slot) {
  return (slot == Slot::Pad ? g_pad : g_phone).load(std::memory_order_acquire);
}

void AppHub::setInstance(Slot slot, AppHub* hub) {
  (slot == Slot::Pad ? g_pad : g_phone).store(hub, std::memory_order_release);
}

}  // namespace velk
