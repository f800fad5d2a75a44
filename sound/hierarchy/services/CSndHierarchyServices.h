#pragma once
// What the core asks of the hierarchy while the engine runs (g_pHierarchy): each buffer's
// step of the transition and path managers, the stop-all actions of its messages, the
// custom effect and sound of a source plug-in played by ID, and the master bus.
// SndInstallHierarchyManagerFactories hands it to the engine's start-up with the managers.

#include "sound/core/engine/ISndHierarchy.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"

class CSndHierarchyServices final : public ISndHierarchy {
public:
  static CSndHierarchyServices& Get();

  void ProcessTransitionsList(uint32_t tick) override;
  void ProcessPathsList(uint32_t tick) override;
  CSndAction* CreateAction(uint32_t type, SndUniqueID id) override;
  CSndIndexable* CreateFxCustom(SndUniqueID id, SndPluginID pluginKey) override;
  CSndParameterNodeBase* CreatePluginSound(SndUniqueID id, CSndIndexable& effect) override;
  bool IsSourcePluginEffect(CSndIndexable& effect) override;
  bool IsSourcePluginSound(CSndParameterNodeBase& sound) override;
  CSndParameterNodeBase* GetMasterBusAndAddRef() override;
  // The context of a dynamic sequence's item: no fades or path to take over, no pause
  // (a paused sequence starts nothing). The item's instance takes the next items from
  // the sequence itself. One context serves every item: the audio thread starts one
  // item at a time, and the item's play reads the context only while it starts.
  SndContinuousContext* CreateContinuousContext(CSndDynamicSequence& sequence) override;

private:
  CSndHierarchyServices() = default;

  SndContinuousContext m_sequenceContext;
};
