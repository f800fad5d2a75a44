# Libraries installed from Debian by scripts/setup.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# The window, input and audio-output backends; Xlib for what SDL's x11 driver leaves to
# it (its errors about a window another program destroyed).
pkg_check_modules(QUILL_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(QUILL_X11 REQUIRED IMPORTED_TARGET x11)
# Scripting and XML, called by the engine and the game.
pkg_check_modules(QUILL_LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(QUILL_TINYXML REQUIRED IMPORTED_TARGET tinyxml)
# The reference Vorbis codec: used only by tools and tests, never by the engine.
pkg_check_modules(QUILL_VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# The score service keeps its scores in SQLite and serves its connections from
# libevent's loop.
pkg_check_modules(QUILL_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(QUILL_LIBEVENT REQUIRED IMPORTED_TARGET libevent_core)
# The intro video: demuxing, decoding, picture conversion and resampling, called by the
# platform's player; the tools encode the sample clip with the same libraries.
pkg_check_modules(QUILL_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
# The fixture writers pack their pictures with zlib.
pkg_check_modules(QUILL_ZLIB REQUIRED IMPORTED_TARGET zlib)

# Image decoding is header-only.
find_path(QUILL_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(quill_stb INTERFACE)
target_include_directories(quill_stb SYSTEM INTERFACE ${QUILL_STB_INCLUDE_DIR})

# A layer library from every .cpp under its folder, except Main.cpp and the files that
# match EXCLUDE; a layer without sources yet is an interface library, so the ones above
# can already link to it.
# quill_add_layer(target folder [EXCLUDE regex] libraries...)
function(quill_add_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "EXCLUDE" "")
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/Main\\.cpp$")
  if(LAYER_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "${LAYER_EXCLUDE}")
  endif()
  if(_sources)
    add_library(${target} STATIC ${_sources})
    target_link_libraries(${target} PUBLIC ${LAYER_UNPARSED_ARGUMENTS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${LAYER_UNPARSED_ARGUMENTS})
  endif()
endfunction()
