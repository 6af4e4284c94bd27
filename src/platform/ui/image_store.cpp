/*
 * Looks up images by name and caches each one found under the name asked for. Lookups use the
 * installed provider, or a folder provider over imagesDir() when none is installed;
 * setImageProvider swaps the provider and empties the cache so older images stop being served.
 */
#include "platform/ui/image_store.h"

#include <map>
#include <memory>

#include "platform/ui/resources.h"

namespace velk::platform::ui {

namespace {
ImageProvider* g_provider = nullptr;
std::map<std::string, ImagePtr>& cache() {
  static std::map<std::string, ImagePtr> c;
  return c;
}
}  // namespace

ImagePtr FolderImageProvider::load(const std::string& name) {
  // Names come from the program; anything that could leave the folder is not an image name.
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return nullptr;
  return Image::fromFile(dir_ + "/" + name);
}

ImagePtr imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  auto& c = cache();
  if (auto it = c.find(name); it != c.end()) return it->second;
  ImagePtr img;
  if (g_provider) {
    img = g_provider->load(name);
    if (!img) img = g_provider->load(name + ".png");
  } else {
    FolderImageProvider folder(imagesDir());
    img = folder.load(name);
    if (!img) img = folder.load(name + ".png");
  }
  // Misses are not stored, so a missing name reaches the provider again on every call.
  if (img) c[name] = img;
  return img;
}

void setImageProvider(ImageProvider* provider) {
  g_provider = provider;
  cache().clear();
}

}  // namespace velk::platform::ui
