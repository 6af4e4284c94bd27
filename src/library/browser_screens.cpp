/*
 * Keeps the one registered screen factory in a function-local static: setting it replaces the
 * factory, and reading it returns a reference to the stored one.
 */
#include "library/browser_screens.h"

namespace velk {

namespace {
BrowserScreenFactory& registered() {
  static BrowserScreenFactory factory;
  return factory;
}
}  // namespace

void setBrowserScreenFactory(BrowserScreenFactory factory) { registered() = std::move(factory); }
const BrowserScreenFactory& browserScreenFactory() { return registered(); }

}  // namespace velk
