// Images by name, as the app's screens ask for them.
#pragma once

#include <string>

#include "platform/ui/image.h"

namespace velk::platform::ui {

// Supplies images by name; tests install one that answers placeholders.
class ImageProvider {
 public:
  virtual ~ImageProvider() = default;
  // The image of that exact name, or null.
  virtual ImagePtr load(const std::string& name) = 0;
};

// Reads PNG files from a folder.
class FolderImageProvider : public ImageProvider {
 public:
  explicit FolderImageProvider(std::string dir) : dir_(std::move(dir)) {}
  ImagePtr load(const std::string& name) override;

 private:
  std::string dir_;
};

// The image of a name: the name as given, then the name with ".png" added; null when neither
// exists. Images are cached by the name asked for.
ImagePtr imageNamed(const std::string& name);

// Installs a provider (not owned) and empties the cache; nullptr goes back to the images folder.
void setImageProvider(ImageProvider* provider);

}  // namespace velk::platform::ui
