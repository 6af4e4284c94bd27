#include "network/request_target.h"

#include <filesystem>

#include "network/http_head.h"
#include "network/url_text.h"

namespace velk {

namespace {

std::string_view pathOf(std::string_view target) {
  size_t q = target.find('?');
  return q == std::string_view::npos ? target : target.substr(0, q);
}

// Lexically standardised absolute or relative path without a trailing "/" (except for "/").
std::string standardized(std::string_view path) {
  std::string s = std::filesystem::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string originFormTarget(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!startsWithIgnoringCase(target, scheme)) continue;
    std::string_view rest = target.substr(scheme.size());
    size_t slash = rest.find_first_of("/?");
    if (slash == std::string_view::npos) return "/";
    if (rest[slash] == '?') return "/" + std::string(rest.substr(slash));
    return std::string(rest.substr(slash));
  }
  return std::string(target);
}

FilesTarget analyseFilesTarget(std::string_view target) {
  FilesTarget out;
  std::string_view path = pathOf(target);
  out.is_list = equalsIgnoringCase(path, "/files");
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  size_t slash = rest.find('/');
  std::string_view first = rest.substr(0, slash);
  out.under_files = equalsIgnoringCase(first.substr(0, first.find('.')), "files");
  if (!out.under_files || slash == std::string_view::npos) return out;
  rest.remove_prefix(slash + 1);
  std::string_view second = rest.substr(0, rest.find('/'));
  if (!second.empty()) out.file_name = percentDecodeUTF8(second);
  return out;
}

std::optional<std::string> mapIntoDocumentRoot(std::string_view target,
                                               std::string_view document_root) {
  if (document_root.empty()) return std::nullopt;
  std::string relative(target);
  size_t slashes = relative.find_first_not_of('/');
  if (slashes == std::string::npos) slashes = relative.size() - 1;  // keep one "/"
  relative.erase(0, slashes);
  if (!relative.empty() && relative.back() == '/') relative += "index.html";
  std::string root = standardized(document_root);
  std::string joined = standardized(std::string(document_root) + "/" + relative);
  if (joined == root) return joined;
  std::string prefix = root == "/" ? root : root + "/";
  if (joined.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return joined;
}

}  // namespace velk
