# Every external library, as imported targets. scripts/install-deps.sh installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET egl glesv2)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0 gstreamer-audio-1.0)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

# sonic and SIMDe ship no pkg-config files.
find_library(SONIC_LIBRARY sonic REQUIRED)
find_path(SONIC_INCLUDE_DIR sonic.h REQUIRED)
add_library(velk_sonic INTERFACE)
target_link_libraries(velk_sonic INTERFACE ${SONIC_LIBRARY})
target_include_directories(velk_sonic SYSTEM INTERFACE ${SONIC_INCLUDE_DIR})

find_path(SIMDE_INCLUDE_DIR simde/arm/neon.h REQUIRED)
add_library(velk_simde INTERFACE)
target_include_directories(velk_simde SYSTEM INTERFACE ${SIMDE_INCLUDE_DIR})

add_library(velk_boost INTERFACE)
target_link_libraries(velk_boost INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(velk_boost INTERFACE BOOST_ASIO_NO_DEPRECATED)

if(VELK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VELK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
