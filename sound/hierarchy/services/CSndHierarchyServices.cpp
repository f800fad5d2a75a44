/*
 * Forwards the core's requests to the hierarchy: the steps of each buffer go to the global
 * managers, and the making of objects goes to the classes' own Create functions. Effects and
 * sounds made here for a source plug-in are marked, and the two query methods later recognise them
 * by that mark.
 */
#include "sound/hierarchy/services/CSndHierarchyServices.h"

#include "sound/core/engine/CSndAction.h"
#include "sound/hierarchy/CSndPathManager.h"
#include "sound/hierarchy/CSndTransitionManager.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/effects/CSndFxCustom.h"
#include "sound/hierarchy/nodes/CSndSound.h"

CSndHierarchyServices& CSndHierarchyServices::Get() {
  // Built on the first call; the language makes that initialisation happen once, even with several
  // threads.
  static CSndHierarchyServices services;
  return services;
}

void CSndHierarchyServices::ProcessTransitionsList(uint32_t tick) {
  // Without a manager the step does nothing.
  if (g_pTransitionManager != nullptr) {
    g_pTransitionManager->ProcessTransitionsList(tick);
  }
}

void CSndHierarchyServices::ProcessPathsList(uint32_t tick) {
  if (g_pPathManager != nullptr) {
    g_pPathManager->ProcessPathsList(tick);
  }
}

CSndAction* CSndHierarchyServices::CreateAction(uint32_t type, SndUniqueID id) {
  return CSndAction::Create(type, id);
}

CSndIndexable* CSndHierarchyServices::CreateFxCustom(SndUniqueID id, SndPluginID pluginKey) {
  CSndFxCustom* const effect = CSndFxCustom::Create(id);
  if (effect != nullptr) {
    effect->SetFX(pluginKey, nullptr);
    effect->MarkMadeForSourcePlugin();
  }
  return effect;
}

CSndParameterNodeBase* CSndHierarchyServices::CreatePluginSound(SndUniqueID id, CSndIndexable& effect) {
  CSndSound* const sound = CSndSound::Create(id);
  if (sound != nullptr) {
    // The sound is tied to the effect by ID alone; no pointer to the effect is passed.
    sound->GetSource().SetSourcePlugin(effect.GetID());
    sound->MarkMadeForSourcePlugin();
  }
  return sound;
}

bool CSndHierarchyServices::IsSourcePluginEffect(CSndIndexable& effect) {
  // The cast gives null for any other kind of object, which then answers false.
  const auto* const custom = dynamic_cast<const CSndFxCustom*>(&effect);
  return custom != nullptr && custom->IsMadeForSourcePlugin();
}

bool CSndHierarchyServices::IsSourcePluginSound(CSndParameterNodeBase& sound) {
  const auto* const made = dynamic_cast<const CSndSound*>(&sound);
  return made != nullptr && made->IsMadeForSourcePlugin();
}

CSndParameterNodeBase* CSndHierarchyServices::GetMasterBusAndAddRef() {
  return CSndBus::GetMasterBusAndAddRef();
}

SndContinuousContext* CSndHierarchyServices::CreateContinuousContext(CSndDynamicSequence& /*sequence*/) {
  // Reset on each call so that nothing carries over from the item before. The same address is
  // returned every time, so a pointer from an earlier call sees the reset too.
  m_sequenceContext = SndContinuousContext{};
  return &m_sequenceContext;
}
