// printf-style formatting into std::string, always in the "C" locale whatever the process locale.
#pragma once

#include <cstdarg>
#include <string>

namespace velk {

std::string strformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vstrformat(const char* fmt, va_list args);

}  // namespace velk
