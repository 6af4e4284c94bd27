// What a request target names: the /files area with its file name, or a file of the document
// root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

// An absolute-form target ("http://host:port/path?q") as the origin form ("/path?q"); other
// targets unchanged.
std::string originFormTarget(std::string_view target);

struct FilesTarget {
  // The first path segment, up to its first ".", is "files" in any letter case.
  bool under_files = false;
  // The whole path (without the query) is "/files" in any letter case.
  bool is_list = false;
  // The second path segment, percent-decoded as UTF-8; nothing when missing, empty or badly
  // escaped. It may still be unsafe to join to a folder (see platform::fs::isPlainEntryName).
  std::optional<std::string> file_name;
};

FilesTarget analyseFilesTarget(std::string_view target);

// The host path of a target inside the document root: the target as sent (query and escapes
// included) without its leading "/" characters (never down to nothing), "index.html" appended
// after a final "/", joined to the root and standardised. Nothing when the result does not lie
// inside the root, compared component by component ("docroot2" is not inside "docroot").
std::optional<std::string> mapIntoDocumentRoot(std::string_view target,
                                               std::string_view document_root);

}  // namespace velk
