/*
 * Installs the crash handler first, then prints one line and exits.
 */
#include "platform/system/CrashDump.h"

#include <cstdio>

int main() {
  plat::InstallCrashDumpHandler();
  std::puts("Quillmere!");
  return 0;
}
