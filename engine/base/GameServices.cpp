/*
 * Keeps one static set of service pointers, which Install replaces whole. Only the pointers are
 * copied, so the services must outlive their use through it.
 */
#include "engine/base/GameServices.h"

#include <cstdio>
#include <cstdlib>

namespace {

GameServices g_installed;

// Null ends in abort, so the dereference below is reached only with a service.
template <class T> T& Required(T* service, const char* name) {
  if (service == nullptr) {
    std::fprintf(stderr, "Quillmere!: the %s is used before the game's services are installed\n", name);
    std::abort();
  }
  return *service;
}

} // namespace

GameServices GameServices::Install(const GameServices& services) {
  const GameServices before = g_installed;
  g_installed = services;
  return before;
}

const GameServices& GameServices::Installed() {
  return g_installed;
}

CVideoManager& GameServices::Video() {
  return Required(g_installed.video, "video manager");
}

CObjectRegistry& GameServices::Registry() {
  return Required(g_installed.registry, "object registry");
}
