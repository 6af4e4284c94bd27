/*
 * Loads a shader's text from "<resources>/shaders/<name>.glsl" in binary mode, reporting open or
 * read failures through *error when given.
 */
#include "player/shader_resource.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/strformat.h"
#include "platform/ui/resources.h"

namespace velk {

std::optional<std::string> readShaderResource(const std::string& name, std::string* error) {
  const std::string file = name + ".glsl";
  const std::string path = platform::ui::resourcesDir() + "/shaders/" + file;
  // errno is cleared first so a stale value is not reported; an open failure that leaves errno at
  // zero is described as ENOENT.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno ? errno : ENOENT;
    if (error) {
      *error = strformat("The file \"%s\" couldn't be opened: %s", file.c_str(), std::strerror(code));
    }
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    if (error) *error = strformat("The file \"%s\" couldn't be read.", file.c_str());
    return std::nullopt;
  }
  return text.str();
}

}  // namespace velk
