// Running shell commands from tests.
#pragma once

#include <string>

namespace velk::test {

// Standard output of a shell command (empty when the shell cannot be started).
std::string runCommand(const std::string& command);

}  // namespace velk::test
