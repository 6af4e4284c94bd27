// The renderer's shader sources: resources of type "glsl" in the resource folder's "shaders".
#pragma once

#include <optional>
#include <string>

namespace velk {

// The text of resource `name` of type "glsl" (<resources>/shaders/<name>.glsl). Nothing when
// it cannot be read; *error then describes why, for the log.
std::optional<std::string> readShaderResource(const std::string& name, std::string* error);

}  // namespace velk
