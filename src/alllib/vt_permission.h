// Whether the hardware H.264 decoder may be used in this process: always, unless the app runs
// in the sandbox of an installed store app with sandbox enforcement on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

// 1 when the hardware decoder may be used; computed once per process and kept.
int DarwinHasVideoToolboxDecoder();

// The main bundle's executable path (UTF-8; its length is the string's).
std::string GetDarwinExecutablePath();

// The rule itself: permitted unless the executable's path is longer than 25 characters and
// begins with "/var/mobile/Applications/" and both enforcement values are non-zero.
bool videoToolboxPermitted(std::string_view executable_path, int64_t proc_enforce,
                           int64_t vnode_enforce);

}  // namespace velk
