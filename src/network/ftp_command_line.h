// The text side of the FTP control connection: command lines, the arguments of the active-mode
// commands (PORT, EPRT, LPRT) and the paths a client names. Pure functions over untrusted bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Longest command line accepted, line end included.
inline constexpr size_t kFTPMaxCommandLineBytes = 4096;

struct FTPCommandLine {
  std::string word;                    // the command word as typed
  std::string key;                     // the word lower-cased (ASCII), for the command table
  std::vector<std::string> arguments;  // the pieces after the word, those beginning "-" dropped
  std::string name;                    // the arguments joined with single spaces

  const std::string& firstArgument() const;
};

// One command line without its line end: trimmed of CR and LF bytes at both ends and split at
// single spaces. Bytes are kept as sent (invalid UTF-8 included).
FTPCommandLine parseFTPCommandLine(std::string_view line);

// A reply line as sent: every CR and LF byte (a name may hold them) becomes "?", so that nothing
// inside the line reads as its end.
std::string ftpReplyLine(std::string_view text);

// A host address and port named by PORT, EPRT or LPRT.
struct FTPHostPort {
  bool ipv6 = false;
  std::array<uint8_t, 16> address{};  // IPv4 in the first four bytes
  uint16_t port = 0;
};

// "h1,h2,h3,h4,p1,p2": six decimal numbers 0..255; nothing when malformed or the port is 0.
std::optional<FTPHostPort> parsePORTArgument(std::string_view text);
// "|1|a.b.c.d|port|" or "|2|ipv6|port|" (any delimiter from "!" to "~"); nothing when malformed.
std::optional<FTPHostPort> parseEPRTArgument(std::string_view text);
// "4,4,h1,...,h4,2,p1,p2" or "6,16,h1,...,h16,2,p1,p2"; nothing when malformed.
std::optional<FTPHostPort> parseLPRTArgument(std::string_view text);

// The absolute device path a name leads to from the current folder (a name beginning "/" is
// absolute), lexically normalised: doubled slashes, "." and ".." resolved. Nothing when ".." would
// climb above "/" or the name holds a NUL byte.
std::optional<std::string> ftpDevicePath(std::string_view current_folder, std::string_view name);

// Deepest device path a command may name, in components. Media folders nest a few levels; a
// bound keeps the cost of a path (each component is looked up, some made) small and fixed.
inline constexpr size_t kFTPMaxPathDepth = 128;

// Whether a normalised device path is one the host file system could hold once host_prefix_bytes
// are put before it: shorter than PATH_MAX whole, no component over NAME_MAX bytes, and at most
// kFTPMaxPathDepth components. Anything else can never name a file, so it is refused before any
// file system call.
bool ftpPathFitsFileSystem(std::string_view device_path, size_t host_prefix_bytes);

}  // namespace velk
