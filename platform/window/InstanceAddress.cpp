/*
 * Builds the lock and socket paths by which separate starts of the program find each other.
 * Desktop, class and title are hashed into a name of bounded length, so the same user, key and
 * folder give the same paths in every process.
 */
#include "platform/window/InstanceAddress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// 64-bit FNV-1a. `hash` carries the running value, so hashing pieces one after another equals
// hashing them joined.
std::uint64_t Fnv1a64(std::string_view text, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && access(runtime, W_OK) == 0) {
      return runtime;
    }
  }
  return "/tmp";
}

} // namespace

InstanceAddress MakeInstanceAddress(std::string_view className, std::string_view title,
                                    VideoBackend backend) {
  // Each part is hashed after its length, so no two different keys run together.
  const std::string desktop = DesktopName(backend);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Class "ab" with title "c" adds "2:ab1:c", while "a" with "bc" adds "1:a2:bc"; without the
  // lengths both would add "abc".
  for (const std::string_view part : {std::string_view(desktop), className, title}) {
    hash = Fnv1a64(std::to_string(part.size()) + ":", hash);
    hash = Fnv1a64(part, hash);
  }
  char name[96];
  std::snprintf(name, sizeof name, "/quill-%u-%016llx", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(hash));
  const std::string base = Folder() + name;
  return {base + ".lock", base + ".sock"};
}

bool MakeInstanceSocketAddress(const std::string& socketPath, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // A path of exactly the array's size is refused too, since the terminating null must fit.
  if (socketPath.size() >= sizeof addr.sun_path) {
    return false;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  return true;
}

} // namespace plat
