/*
 * Parses the text of the FTP control connection without touching sockets or files.
 * parseFTPCommandLine splits a line into its word and arguments. The PORT and LPRT parsers read
 * comma-separated bytes through byteList, and EPRT uses inet_pton. ftpDevicePath resolves a
 * client's path against the current folder purely lexically, and ftpPathFitsFileSystem bounds the
 * result before any file system call.
 */
#include "network/ftp_command_line.h"

#include <arpa/inet.h>
#include <limits.h>

#include "network/http_head.h"

namespace velk {

namespace {

// A decimal number 0..max with 1..digits digits and nothing else.
std::optional<unsigned> parseSmallNumber(std::string_view text, unsigned max) {
  // At most five digits keeps value below 100000, so the loop cannot overflow before the max
  // check; the largest max passed is 65535.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + unsigned(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Empty pieces are kept: "a,,b" gives "a", "", "b", and an empty text gives one empty piece, which
// byteList then refuses.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Numbers separated by ","; nothing when one is not a byte value.
std::optional<std::vector<uint8_t>> byteList(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (std::string_view piece : splitAt(text, ',')) {
    auto value = parseSmallNumber(piece, 255);
    if (!value) return std::nullopt;
    bytes.push_back(uint8_t(*value));
  }
  return bytes;
}

}  // namespace

const std::string& FTPCommandLine::firstArgument() const {
  static const std::string kEmpty;
  return arguments.empty() ? kEmpty : arguments.front();
}

std::string ftpReplyLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = '?';
  return line;
}

FTPCommandLine parseFTPCommandLine(std::string_view line) {
  auto is_break = [](char c) { return c == '\r' || c == '\n'; };
  while (!line.empty() && is_break(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_break(line.back())) line.remove_suffix(1);

  FTPCommandLine command;
  std::vector<std::string_view> pieces = splitAt(line, ' ');
  // splitAt always returns at least one piece, so front() is valid; an empty line leaves word
  // empty.
  command.word = std::string(pieces.front());
  command.key = asciiLowercase(command.word);
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Empty pieces from doubled spaces are kept as arguments, so "STOR a  b" yields name "a  b"
    // with both spaces.
    if (!pieces[i].empty() && pieces[i].front() == '-') continue;
    if (!command.arguments.empty()) command.name += ' ';
    command.name += pieces[i];
    command.arguments.emplace_back(pieces[i]);
  }
  return command;
}

std::optional<FTPHostPort> parsePORTArgument(std::string_view text) {
  auto bytes = byteList(text);
  if (!bytes || bytes->size() != 6) return std::nullopt;
  FTPHostPort target;
  for (size_t i = 0; i < 4; ++i) target.address[i] = (*bytes)[i];
  // The port is p1*256+p2: "10,0,0,1,4,1" gives 4*256+1 = 1025.
  target.port = uint16_t((*bytes)[4] << 8 | (*bytes)[5]);
  if (target.port == 0) return std::nullopt;
  return target;
}

std::optional<FTPHostPort> parseEPRTArgument(std::string_view text) {
  // The first byte is the delimiter and must be printable ASCII other than a space.
  if (text.size() < 2 || text.front() < '!' || text.front() > '~') return std::nullopt;
  const char delimiter = text.front();
  if (text.back() != delimiter) return std::nullopt;
  // "|2|::1|2121|" loses its outer delimiters and splits into "2", "::1" and "2121".
  std::vector<std::string_view> pieces = splitAt(text.substr(1, text.size() - 2), delimiter);
  if (pieces.size() != 3) return std::nullopt;
  FTPHostPort target;
  if (pieces[0] == "1") {
    target.ipv6 = false;
  } else if (pieces[0] == "2") {
    target.ipv6 = true;
  } else {
    return std::nullopt;
  }
  const std::string address(pieces[1]);
  // inet_pton returns 1 only for a valid address of the chosen family, writing 4 or 16 bytes into
  // address.
  if (address.size() > 45 ||
      inet_pton(target.ipv6 ? AF_INET6 : AF_INET, address.c_str(), target.address.data()) != 1)
    return std::nullopt;
  auto port = parseSmallNumber(pieces[2], 65535);
  if (!port || *port == 0) return std::nullopt;
  target.port = uint16_t(*port);
  return target;
}

std::optional<FTPHostPort> parseLPRTArgument(std::string_view text) {
  auto bytes = byteList(text);
  if (!bytes || bytes->size() < 2) return std::nullopt;
  const std::vector<uint8_t>& b = *bytes;
  size_t address_length;
  // Only "4,4" (IPv4, 4 address bytes) and "6,16" (IPv6, 16 bytes) are taken; the second number
  // must match the family.
  if (b[0] == 4 && b[1] == 4)
    address_length = 4;
  else if (b[0] == 6 && b[1] == 16)
    address_length = 16;
  else
    return std::nullopt;
  // af, hal, the address, pal = 2, the two port bytes.
  if (b.size() != 2 + address_length + 3 || b[2 + address_length] != 2) return std::nullopt;
  FTPHostPort target;
  target.ipv6 = address_length == 16;
  for (size_t i = 0; i < address_length; ++i) target.address[i] = b[2 + i];
  // For IPv4, b holds 9 bytes: b[2..5] the address, b[6] the port length 2, and b[7] and b[8] the
  // port's high and low bytes.
  target.port = uint16_t(b[3 + address_length] << 8 | b[4 + address_length]);
  if (target.port == 0) return std::nullopt;
  return target;
}

std::optional<std::string> ftpDevicePath(std::string_view current_folder, std::string_view name) {
  // A NUL would cut the path short in later C calls, so such names are refused outright.
  if (name.find('\0') != std::string_view::npos ||
      current_folder.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string_view> parts;
  auto walk = [&parts](std::string_view path) {
    for (std::string_view piece : splitAt(path, '/')) {
      if (piece.empty() || piece == ".") continue;
      if (piece == "..") {
        // ".." at the top fails rather than staying at "/": from "/" the name "../x" yields
        // nothing.
        if (parts.empty()) return false;
        parts.pop_back();
        continue;
      }
      parts.push_back(piece);
    }
    return true;
  };
  const bool absolute = !name.empty() && name.front() == '/';
  // A relative name is walked after the current folder's parts: current "/a/b" and name
  // "../c//./d" give "/a/c/d".
  if (!absolute && !walk(current_folder)) return std::nullopt;
  if (!walk(name)) return std::nullopt;
  std::string path;
  for (std::string_view part : parts) {
    path += '/';
    path += part;
  }
  // With no parts left the path is the root: "a/.." from "/" gives "/".
  return path.empty() ? std::string("/") : path;
}

bool ftpPathFitsFileSystem(std::string_view device_path, size_t host_prefix_bytes) {
  // PATH_MAX counts the terminating NUL.
  if (host_prefix_bytes >= PATH_MAX || device_path.size() >= PATH_MAX - host_prefix_bytes) return false;
  size_t depth = 0;
  size_t start = 0;
  while (start < device_path.size()) {
    size_t end = device_path.find('/', start);
    if (end == std::string_view::npos) end = device_path.size();
    const size_t bytes = end - start;
    // Empty components, such as the one before a leading slash, count toward neither NAME_MAX nor
    // depth; the 129th real component fails.
    if (bytes > NAME_MAX || (bytes > 0 && ++depth > kFTPMaxPathDepth)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace velk
