// Opening an address outside the app (a web page, the app store's page): the platform hands it
// to the desktop's opener. Every address asked for is recorded; with the XdgOpen backend (the
// app) it is also handed to `xdg-open`, started without a shell and not waited for. The
// Recording backend (the default, and tests) only records. Safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace velk::platform::device {

enum class ExternalOpener { Recording, XdgOpen };

void setExternalOpener(ExternalOpener opener);
ExternalOpener externalOpener();
// The program the XdgOpen backend runs ("xdg-open", looked up in PATH, unless set; tests set a
// script of their own).
void setExternalOpenerProgram(std::string program);

// Records the address and opens it with the backend. False, and nothing started, for an address
// that is empty, holds control characters or begins with '-' (the opener would read it as an
// option), or when the program cannot be started.
bool openExternalAddress(const std::string& address);

// The addresses asked for since the last clear (also the refused ones), oldest first.
std::vector<std::string> openedExternalAddresses();
void clearOpenedExternalAddresses();

}  // namespace velk::platform::device
