/*
 * Holds one process-wide factory pointer, null until installed and not freed here.
 */
#include "sound/pipeline/SndSinkFactory.h"

namespace {

ISndSinkFactory* s_installed = nullptr;

} // namespace

void SndInstallSinkFactory(ISndSinkFactory* factory) {
  s_installed = factory;
}

ISndSinkFactory* SndInstalledSinkFactory() {
  return s_installed;
}
