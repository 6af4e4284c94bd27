#include "platform/fs/entry_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace velk::platform::fs {

namespace {

bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The name in Unicode form C; a name that is not valid UTF-8 stays as its bytes.
std::string composed(std::string_view name) {
  if (name.size() > size_t(INT32_MAX)) return std::string(name);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(name);
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
  std::string round_trip;
  text.toUTF8String(round_trip);
  if (round_trip != name) return std::string(name);  // invalid bytes were replaced
  if (nfc->isNormalized(text, status) && U_SUCCESS(status)) return std::string(name);
  status = U_ZERO_ERROR;
  icu::UnicodeString normalized = nfc->normalize(text, status);
  if (U_FAILURE(status)) return std::string(name);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

}  // namespace

bool isPlainEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool holdsControlCharacter(std::string_view text) {
  for (char c : text)
    if (isControlByte(static_cast<unsigned char>(c))) return true;
  return false;
}

NewNameFault newEntryNameFault(std::string_view name) {
  if (!isPlainEntryName(name)) return NewNameFault::NotPlain;
  if (holdsControlCharacter(name)) return NewNameFault::ControlCharacter;
  return NewNameFault::None;
}

const char* newEntryNameFaultText(NewNameFault fault) {
  switch (fault) {
    case NewNameFault::None:
      return "";
    case NewNameFault::NotPlain:
      return "a name must not be empty, one or two dots alone, nor hold \"/\"";
    case NewNameFault::ControlCharacter:
      return "a name must not hold line breaks, tabs or other control characters";
  }
  return "";
}

std::string printableEntryName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (isControlByte(static_cast<unsigned char>(c))) c = '?';
  return out;
}

std::string listedEntryName(std::string_view name) { return printableEntryName(composed(name)); }

std::optional<std::string> entryNamedAs(const std::string& host_folder, std::string_view name) {
  if (!isPlainEntryName(name)) return std::nullopt;
  const std::string wanted(name);
  struct stat st {};
  if (::lstat((host_folder + "/" + wanted).c_str(), &st) == 0) return wanted;
  const std::string key = listedEntryName(name);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host_folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view candidate(entry->d_name);
    if (candidate == "." || candidate == ".." || listedEntryName(candidate) != key) continue;
    if (found) return std::nullopt;  // two entries look alike: neither is picked
    found = std::string(candidate);
  }
  return found;
}

}  // namespace velk::platform::fs
