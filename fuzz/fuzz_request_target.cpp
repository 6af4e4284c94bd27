// Request targets (the URL text of a request line): the absolute form, the /files area with its
// percent-decoded file name, and the mapping into the document root, which must never lead out of
// the root nor keep "." or ".." steps.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "network/request_target.h"
#include "network/url_text.h"

namespace {

using velk::fuzz::check;
using velk::fuzz::escapeEveryByte;

constexpr std::string_view kRoots[] = {"/srv/docroot", "/", "/srv/doc root/./x/.."};

bool sameFiles(const velk::FilesTarget& a, const velk::FilesTarget& b) {
  return a.under_files == b.under_files && a.is_list == b.is_list && a.file_name == b.file_name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::setLogEnabled(false);
  const std::string_view target(reinterpret_cast<const char*>(data), size);

  const std::string origin = velk::originFormTarget(target);
  if (!target.empty() && target.front() == '/') {
    check(origin == target);
    check(velk::originFormTarget("http://host:8080" + std::string(target)) == target);
    check(sameFiles(velk::analyseFilesTarget(velk::originFormTarget("HTTP://h" + std::string(target))),
                    velk::analyseFilesTarget(target)));
  }

  const velk::FilesTarget files = velk::analyseFilesTarget(origin);
  if (files.is_list) check(files.under_files && !files.file_name);
  if (files.file_name) {
    check(files.under_files && velk::isValidUTF8(*files.file_name) && !files.file_name->empty());
    // The same name sent fully escaped is read back the same.
    auto again = velk::analyseFilesTarget("/files/" + escapeEveryByte(*files.file_name));
    check(again.under_files && again.file_name == files.file_name);
  }

  for (std::string_view root : kRoots) {
    auto path = velk::mapIntoDocumentRoot(origin, root);
    if (!path) continue;
    std::string normal_root = std::filesystem::path(root).lexically_normal().string();
    while (normal_root.size() > 1 && normal_root.back() == '/') normal_root.pop_back();
    check(*path == normal_root ||
          path->rfind(normal_root == "/" ? normal_root : normal_root + "/", 0) == 0);
    for (size_t at = 0; at < path->size();) {
      size_t end = path->find('/', at);
      if (end == std::string::npos) end = path->size();
      const std::string_view step = std::string_view(*path).substr(at, end - at);
      check(step != "." && step != "..");
      check(step.size() > 0 || at == 0);
      at = end + 1;
    }
  }
  return 0;
}
