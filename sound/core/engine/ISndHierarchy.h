#pragma once
// What the core asks of the sound hierarchy beyond its objects: the per-buffer steps of
// its transition and path managers, its factories, its master bus. The hierarchy
// implements this and sets g_pHierarchy; until it exists the pointer stays null and
// every caller skips it (no transition advances, nothing is created).
//
// Declared here rather than in sound/hierarchy so that the core includes nothing of the
// hierarchy, which includes the core.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndAction;
class CSndDynamicSequence;
class CSndIndexable;
class CSndParameterNodeBase;
struct SndContinuousContext;

class ISndHierarchy {
public:
  // The buffer tick + 1, once per buffer: transitions first, then paths.
  virtual void ProcessTransitionsList(uint32_t tick) = 0;
  virtual void ProcessPathsList(uint32_t tick) = 0;

  // The action factory (the stop-all actions with ID 0); null on failure.
  virtual CSndAction* CreateAction(uint32_t type, SndUniqueID id) = 0;
  // A custom effect of a source plug-in, entered in the custom-effect table with one
  // reference, without parameters; null on failure.
  virtual CSndIndexable* CreateFxCustom(SndUniqueID id, SndPluginID pluginKey) = 0;
  // A sound whose source is that effect, entered in the node table with one reference.
  virtual CSndParameterNodeBase* CreatePluginSound(SndUniqueID id, CSndIndexable& effect) = 0;
  // Whether an object found under a source plug-in's ID is one of the two above: bank
  // objects carry any 32-bit ID, and a bank's object under that ID is no part of the
  // plug-in.
  virtual bool IsSourcePluginEffect(CSndIndexable& effect) = 0;
  virtual bool IsSourcePluginSound(CSndParameterNodeBase& sound) = 0;
  // The master bus with a reference, or null.
  virtual CSndParameterNodeBase* GetMasterBusAndAddRef() = 0;
  // The context in which the items of a dynamic sequence join one another; null on failure.
  virtual SndContinuousContext* CreateContinuousContext(CSndDynamicSequence& sequence) = 0;

protected:
  ~ISndHierarchy() = default;
};

extern ISndHierarchy* g_pHierarchy;
