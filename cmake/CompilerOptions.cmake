# Flags every target of the project shares.
add_library(quill_options INTERFACE)
target_compile_options(quill_options INTERFACE
  -Wall -Wextra
  # Results are compared sample by sample: no reassociation, no fused multiply-add.
  -fno-fast-math -ffp-contract=off
  # Every target is position-independent, and nothing replaces our functions at load time:
  # without this, GCC treats each function with external linkage as replaceable and
  # inlines none of them, not even small accessors called from their own file.
  -fno-semantic-interposition)
target_include_directories(quill_options INTERFACE ${PROJECT_SOURCE_DIR})

# Clang checks the lock rules written on the locks (platform/system/ThreadSafety.h); the
# beta group adds the order in which two locks may be taken.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(quill_options INTERFACE
    -Wthread-safety -Wthread-safety-beta -Werror=thread-safety -Werror=thread-safety-beta)
endif()

if(QUILL_POOL_PASSTHROUGH)
  target_compile_definitions(quill_options INTERFACE QUILL_POOL_PASSTHROUGH=1)
endif()

if(QUILL_SANITIZE_ADDRESS AND QUILL_SANITIZE_THREAD)
  message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot share a build")
endif()
if(QUILL_SANITIZE_ADDRESS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QUILL_SANITIZE_ADDRESS=1)
elseif(QUILL_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(QUILL_SANITIZE_THREAD=1)
endif()

find_program(QUILL_CCACHE ccache)
if(QUILL_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUILL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILL_CCACHE})
endif()

# The fuzz targets are guided by coverage of the code they feed, not only of their
# own entry file.
if(QUILL_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
