/*
 * Text-only path helpers that never touch the file system. Each first passes its input through
 * standardizedPath(), which collapses runs of slashes and drops a trailing slash. It then works
 * from the last slash or dot that rfind finds.
 */
#include "platform/core/path_util.h"

namespace velk {

std::string standardizedPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  // The size check keeps "/" itself, and "///" collapses to "/" before it is reached.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string lastPathComponent(std::string_view path) {
  std::string p = standardizedPath(path);
  if (p == "/") return p;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string deletingLastPathComponent(std::string_view path) {
  std::string p = standardizedPath(path);
  if (p == "/") return p;
  size_t slash = p.rfind('/');
  // A bare name has no parent and gives an empty string, while a slash at index 0 means the parent
  // is the root.
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
  // An empty side returns the other side standardised, so no leading or trailing slash is
  // invented.
  if (path.empty()) return standardizedPath(component);
  if (component.empty()) return standardizedPath(path);
  std::string joined(path);
  joined.push_back('/');
  joined.append(component);
  return standardizedPath(joined);
}

namespace {
// Position of the extension dot in the last component, or npos.
size_t extensionDot(const std::string& p) {
  size_t slash = p.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = p.rfind('.');
  // A dot at or before the start of the last component means there is no extension. So ".hidden"
  // gives none, and so does "a.b/c", whose dot lies before the last slash.
  if (dot == std::string::npos || dot <= start) return std::string::npos;  // ".hidden" has none
  return dot;
}
}  // namespace

std::string pathExtension(std::string_view path) {
  std::string p = standardizedPath(path);
  size_t dot = extensionDot(p);
  return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view path) {
  std::string p = standardizedPath(path);
  size_t dot = extensionDot(p);
  return dot == std::string::npos ? p : p.substr(0, dot);
}

}  // namespace velk
