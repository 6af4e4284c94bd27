// The main of every test binary: the environment the stand-ins expect, then GoogleTest.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/paths.h"

int main(int argc, char** argv) {
  // GL tests run on Mesa's surfaceless EGL with OpenGL ES 2.0 exactly.
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
  setenv("VELK_RESOURCES", velk::test::resourcesDir().c_str(), 0);
  // Tests never touch the user's own device root.
  static velk::test::TempDir default_root;
  setenv("VELK_ROOT", default_root.path().c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
