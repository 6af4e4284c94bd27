// FTP command lines from the network: the line parser, the PORT, EPRT and LPRT arguments, and the
// device path a name forms from a current folder and whether the file system could hold it, and the
// reply line quoting a name, the form a listing shows a name in and which names may be given to new
// entries, with the invariants the service relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "network/ftp_command_line.h"
#include "network/url_text.h"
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

// Whether text is valid UTF-8 holding no C0 or C1 control, DEL, U+2028, U+2029, direction override
// or isolate: in valid UTF-8 these are exactly the byte patterns looked for here, independently of
// the decoder under test.
bool showsAllItsText(std::string_view text) {
  if (!velk::isValidUTF8(text)) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char next = i + 1 < n ? s[i + 1] : 0, after = i + 2 < n ? s[i + 2] : 0;
    if (s[i] < 0x20 || s[i] == 0x7f) return false;
    if (s[i] == 0xc2 && next >= 0x80 && next <= 0x9f) return false;                      // C1
    if (s[i] == 0xe2 && next == 0x80 && after >= 0xa8 && after <= 0xae) return false;   // U+2028-U+202E
    if (s[i] == 0xe2 && next == 0x81 && after >= 0xa6 && after <= 0xa9) return false;   // U+2066-U+2069
  }
  return true;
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

  // A name as listings show it stays on one line, is UTF-8 without a character that hides text,
  // and showing it again changes nothing (a name copied from a listing finds its entry by that
  // form).
  namespace fs = velk::platform::fs;
  const std::string listed = fs::listedEntryName(command.name);
  const std::string printable = fs::printableEntryName(command.name);
  for (const std::string* shown : {&listed, &printable}) {
    check(showsAllItsText(*shown));
    check(!fs::holdsControlCharacter(*shown));
    check(fs::characterFault(*shown) == fs::NewNameFault::None);
  }
  check(fs::listedEntryName(listed) == listed);
  check(fs::printableEntryName(printable) == printable);
  // Exactly the names whose characters are all fine show as they are; a name fit for a new entry
  // is one of them.
  const fs::NewNameFault fault = fs::characterFault(command.name);
  check((fault == fs::NewNameFault::None) == (printable == command.name));
  check(fault != fs::NewNameFault::ControlCharacter || fs::holdsControlCharacter(command.name));
  check(fault != fs::NewNameFault::None || showsAllItsText(command.name));
  const fs::NewNameFault entry_fault = fs::newEntryNameFault(command.name);
  check(entry_fault == (fs::isPlainEntryName(command.name) ? fault : fs::NewNameFault::NotPlain));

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
