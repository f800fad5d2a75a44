#include "sound/hierarchy/items/SndHierarchyHooks.h"

#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/buses/CSndBus.h"

namespace {

// Without it the audio frame would never advance a fade, a game-parameter glide or a
// path, and a stop of everything would stop nothing. The managers are the start-up's;
// before it and after the engine's end there are none, and the steps do nothing.
class SndHierarchyHooks final : public ISndHierarchy {
public:
  void ProcessTransitionsList(uint32_t tick) override {
    if (g_pTransitionManager != nullptr) {
      g_pTransitionManager->ProcessTransitionsList(tick);
    }
  }
  void ProcessPathsList(uint32_t tick) override {
    if (g_pPathManager != nullptr) {
      g_pPathManager->ProcessPathsList(tick);
    }
  }
  CSndAction* CreateAction(uint32_t type, SndUniqueID id) override { return CSndAction::Create(type, id); }
  // Sounds of source plug-ins made at run time and the dynamic sequences' continuous
  // plays are not made here: those requests fail as they did without the hierarchy.
  CSndIndexable* CreateFxCustom(SndUniqueID, SndPluginID) override { return nullptr; }
  CSndParameterNodeBase* CreatePluginSound(SndUniqueID, CSndIndexable&) override { return nullptr; }
  CSndParameterNodeBase* GetMasterBusAndAddRef() override { return CSndBus::GetMasterBusAndAddRef(); }
  SndContinuousContext* CreateContinuousContext(CSndDynamicSequence&) override { return nullptr; }
};

SndHierarchyHooks s_hooks;

} // namespace

void SndInstallHierarchyHooks() {
  if (g_pHierarchy == nullptr) {
    g_pHierarchy = &s_hooks;
  }
}

void SndRemoveHierarchyHooks() {
  if (g_pHierarchy == &s_hooks) {
    g_pHierarchy = nullptr;
  }
}
