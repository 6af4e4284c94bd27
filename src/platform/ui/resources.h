// Where the app's resource files are: images, the string table, shaders and the upload page.
#pragma once

#include <string>

namespace velk::platform::ui {

// The resource folder: the one set with setResourcesDir, else $VELK_RESOURCES, else the first of
// <exe dir>/../resources, <exe dir>/../../resources, <exe dir>/../share/velkplayer that exists,
// else the source tree's resources/.
std::string resourcesDir();
void setResourcesDir(const std::string& dir);  // "" goes back to the search above

// The folder of images by name (the bundle's resource path of the phone platform).
std::string imagesDir();
// The string table file.
std::string stringTablePath();

}  // namespace velk::platform::ui
