// Path text helpers with the platform's string-path semantics ("/tmp/" -> last component "tmp").
#pragma once

#include <string>
#include <string_view>

namespace velk {

// "/tmp/scratch.tiff" -> "scratch.tiff"; "/tmp/" -> "tmp"; "/" -> "/"; "" -> "".
std::string lastPathComponent(std::string_view path);
// "/tmp/scratch.tiff" -> "/tmp"; "/tmp/" -> "/"; "/" -> "/"; "scratch.tiff" -> "".
std::string deletingLastPathComponent(std::string_view path);
// ("/tmp", "a") and ("/tmp/", "a") -> "/tmp/a"; ("", "a") -> "a"; doubled slashes collapse.
std::string appendingPathComponent(std::string_view path, std::string_view component);
// "/tmp/scratch.tiff" -> "tiff"; ".hidden" -> ""; "a.b/" -> "b"; "/tmp/" -> "".
std::string pathExtension(std::string_view path);
// "/tmp/scratch.tiff" -> "/tmp/scratch"; ".hidden" -> ".hidden"; "/" -> "/".
std::string deletingPathExtension(std::string_view path);
// Collapses doubled slashes and drops a trailing slash (except for "/").
std::string standardizedPath(std::string_view path);

}  // namespace velk
