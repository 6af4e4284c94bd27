// FTP command lines from the network: the line parser, the PORT, EPRT and LPRT arguments, and the
// device path a name forms from a current folder and whether the file system could hold it, and the
// reply line quoting a name, and the form a listing shows a name in, with the invariants the
// service relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "network/ftp_command_line.h"
#include "platform/core/log.h"
#include "platform/fs/entry_names.h"
#include "fuzz_check.h"

namespace {

// A normalised absolute path: "/" or "/a/b" without empty, "." or ".." components.
bool isNormalised(const std::string& path) {
  if (path == "/") return true;
  if (path.empty() || path.front() != '/' || path.back() == '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return path.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first byte splits the input into a current folder and a command line.
  const size_t split = data[0] % (input.size() + 1);
  const std::string_view folder = input.substr(0, split);
  const std::string_view line = input.substr(split);

  const velk::FTPCommandLine command = velk::parseFTPCommandLine(line);
  check(command.key.size() == command.word.size());
  check(command.word.find(' ') == std::string::npos);
  for (const std::string& argument : command.arguments)
    check(argument.empty() || argument.front() != '-');
  check(command.name.size() <= line.size());

  // A reply quoting anything the client sent stays one line.
  const std::string reply = velk::ftpReplyLine(command.name);
  check(reply.size() == command.name.size());
  check(reply.find_first_of("\r\n") == std::string::npos);

  // A name as listings show it stays on one line, and showing it again changes nothing (a name
  // copied from a listing finds its entry by that form).
  const std::string listed = velk::platform::fs::listedEntryName(command.name);
  check(!velk::platform::fs::holdsControlCharacter(listed));
  check(velk::platform::fs::listedEntryName(listed) == listed);
  if (velk::platform::fs::newEntryNameFault(command.name) == velk::platform::fs::NewNameFault::None)
    check(velk::platform::fs::printableEntryName(command.name) == command.name);

  for (auto parse : {velk::parsePORTArgument, velk::parseEPRTArgument, velk::parseLPRTArgument})
    if (auto target = parse(command.name)) check(target->port != 0);

  // A current folder is always normalised; the name is anything a client sends.
  const std::string current = velk::ftpDevicePath("/", folder).value_or("/");
  check(isNormalised(current));
  if (auto path = velk::ftpDevicePath(current, command.name)) {
    check(isNormalised(*path));
    // A path that fits has no name over 255 bytes and a host form under 4,096 bytes.
    const size_t prefix = data[0];
    if (velk::ftpPathFitsFileSystem(*path, prefix)) {
      check(prefix + path->size() < 4096);
      size_t run = 0;
      for (char c : *path) {
        run = c == '/' ? 0 : run + 1;
        check(run <= 255);
      }
    }
  }
  if (auto path = velk::ftpDevicePath(current, line)) check(isNormalised(*path));
  return 0;
}
