#pragma once
// A layer container (bank item type 9): plays every child at once, in child order. Its
// layers shape those children: game parameters of their own on volume, LFE, pitch and
// low-pass, and a cross-fade game parameter whose value each child's curve turns into
// a ratio on the child's voices.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/containers/CSndMultiPlayNode.h"

class CSndContainerLayer;

class CSndLayerContainer final : public CSndMultiPlayNode {
public:
  // A new container without children or layers, in the node table with one reference;
  // null when the pool has no room.
  [[nodiscard]] static CSndLayerContainer* Create(SndUniqueID id);
  explicit CSndLayerContainer(SndUniqueID id) : CSndMultiPlayNode(id) {}
  ~CSndLayerContainer() override;

  uint32_t GetCategory() const override { return 5; }

  // The item body, the ID first: the node-base record, the children, then the layers.
  // A partial load reads the record alone. The rest of the item is checked whole before
  // anything is made from it: SND_Fail for an item cut short or a count it cannot hold.
  // Otherwise SND_Fail for a layer that cannot be made or kept, the first failure of a
  // child or a layer; the children and layers taken so far let go.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback);

  // Every child, in child order, each with its own copy of the request; the first
  // failure ends the loop. In a chain, several children each go on on a list of their
  // own; one child carries the chain on; with nothing started the chain goes on above.
  SNDRESULT Play(SndPlaybackParams& params) override;

  // The base's, then every layer links its association of the child.
  SNDRESULT AddChild(SndUniqueID childID) override;
  // Every layer forgets its association of the child, then the base's.
  SNDRESULT RemoveChild(SndUniqueID childID) override;

  // Takes the layer with the caller's reference, as its owner. SND_Fail when the list
  // cannot grow (the reference stays the caller's).
  SNDRESULT AddLayer(CSndContainerLayer* layer);
  uint32_t GetNumLayers() const { return m_layers.Count(); }
  CSndContainerLayer* GetLayer(uint32_t index) const { return m_layers[index]; }

protected:
  // Sounds and containers, once, not itself nor a node above it.
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;

private:
  static constexpr uint32_t kLayerGrowth = 8;

  void ReleaseLayers();

  SndPoolArray<CSndContainerLayer*> m_layers;
};
