/*
 * Runs a shell command through popen and collects its standard output in 4096-byte reads until end
 * of file.
 */
#include "support/command.h"

#include <cstdio>

namespace velk::test {

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace velk::test
