/*
 * Connects the bank reader to the hierarchy's classes. For each item type a constant
 * SndBankItemReader names the index table, a function that makes the object and one that parses
 * its body, plus optional steps for a second read or a separate entry into the index. Register
 * hands these readers to the registry, adds the bus readers and binds the bank manager's media
 * calls; Unregister undoes the same three parts. The adapters turn the general CSndIndexable back
 * into the concrete class, so each reader must be paired with the table and class it names.
 */
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"

#include "platform/system/ByteReader.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/hierarchy/CSndFxShareSet.h"
#include "sound/hierarchy/CSndState.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"
#include "sound/hierarchy/effects/CSndFxCustom.h"
#include "sound/hierarchy/items/SndBankSourceMedia.h"
#include "sound/hierarchy/nodes/CSndActorMixer.h"
#include "sound/hierarchy/nodes/CSndFeedbackNode.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"

namespace {

// Objects of the node table are nodes.
CSndParameterNodeBase& AsNode(CSndIndexable& object) {
  // Fits only the readers whose table is AudioNodes; states, actions, events, attenuations and
  // effects live in tables of their own and are cast directly.
  return static_cast<CSndParameterNodeBase&>(object);
}

CSndIndexable* CreateState(SndUniqueID id) {
  return CSndState::Create(id);
}

SNDRESULT ReadState(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndState&>(object).ReadFromBank(item.body, item.size);
}

// The type is needed at creation because it is passed to CSndAction::Create along with the ID,
// which is why actions have their own creation signature.
CSndIndexable* CreateAction(uint32_t type, SndUniqueID id) {
  return CSndAction::Create(type, id);
}

SNDRESULT ReadAction(CSndIndexable& object, const SndBankItem& item) {
  auto& action = static_cast<CSndAction&>(object);
  // A later bank completes a play another bank listed only with a play of its own: an
  // action of another kind under the same ID would send the first bank's event to its
  // target, or fail its own bank over a record laid out for another kind. The play
  // stays as it is, and the later bank lists it.
  plat::ByteReader words(item.body, item.size);
  uint32_t typeWord = 0;
  // The first four bytes are skipped and the next word holds the type. Only the bits under the
  // mask are compared, so flags elsewhere in the word cannot make two actions of one kind look
  // different. A body too short for both words is treated like another kind: the existing action
  // is left alone and success is returned. For a new action the whole test is skipped and
  // ReadFromBank judges the body.
  if (item.alreadyExists &&
      (!words.Skip(4) || !words.U32(typeWord) || (typeWord & kSndActionTypeMask) != action.GetActionType())) {
    return SND_Success;
  }
  return action.ReadFromBank(item.body, item.size);
}

// A play action that another bank listed is read again until its parameters are read.
bool PlayActionPending(CSndIndexable& object) {
  const auto& action = static_cast<CSndAction&>(object);
  // An action that is not a play is never pending, and a play stops being pending once the
  // parameters-read bit is set in its type word.
  return action.IsPlay() && (action.GetTypeWord() & kSndActionParamsRead) == 0;
}

CSndIndexable* CreateEvent(SndUniqueID id) {
  return CSndEvent::Create(id);
}

SNDRESULT ReadEvent(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndEvent&>(object).ReadFromBank(item.body, item.size);
}

void AddEventToIndex(CSndIndexable& object) {
  // Events enter the index by a call separate from Create, unlike custom effects, whose Create
  // adds them to the table at once.
  static_cast<CSndEvent&>(object).AddToIndex();
}

CSndIndexable* CreateActorMixer(SndUniqueID id) {
  return CSndActorMixer::Create(id);
}

SNDRESULT ReadActorMixer(CSndIndexable& object, const SndBankItem& item) {
  // alreadyExists becomes the partial-load flag. For an actor-mixer that means the node-base
  // record is read and the child list is not, so the children joined by the first bank stay as
  // they are.
  return static_cast<CSndActorMixer&>(AsNode(object))
      .ReadFromBank(item.body, item.size, item.alreadyExists, item.feedback);
}

CSndIndexable* CreateRandomSequence(SndUniqueID id) {
  return CSndRandomSequenceContainer::Create(id, 0);
}

SNDRESULT ReadRandomSequence(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndRandomSequenceContainer&>(AsNode(object))
      .ReadFromBank(item.body, item.size, item.alreadyExists, item.feedback);
}

CSndIndexable* CreateSwitchContainer(SndUniqueID id) {
  return CSndSwitchContainer::Create(id);
}

SNDRESULT ReadSwitchContainer(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndSwitchContainer&>(AsNode(object))
      .ReadFromBank(item.body, item.size, item.alreadyExists, item.feedback);
}

CSndIndexable* CreateLayerContainer(SndUniqueID id) {
  return CSndLayerContainer::Create(id);
}

SNDRESULT ReadLayerContainer(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndLayerContainer&>(AsNode(object))
      .ReadFromBank(item.body, item.size, item.alreadyExists, item.feedback);
}

CSndIndexable* CreateAttenuation(SndUniqueID id) {
  return CSndAttenuation::Create(id);
}

SNDRESULT ReadAttenuation(CSndIndexable& object, const SndBankItem& item) {
  return static_cast<CSndAttenuation&>(object).ReadFromBank(item.body, item.size);
}

CSndIndexable* CreateFeedbackNode(SndUniqueID id) {
  return CSndFeedbackNode::Create(id);
}

SNDRESULT ReadFeedbackNode(CSndIndexable& object, const SndBankItem& item) {
  // The partial-load flag matters only to the node base here: the node reads its source list in
  // either case, which lets a later bank supply a source that the first one lacked.
  return static_cast<CSndFeedbackNode&>(AsNode(object))
      .ReadFromBank(item.body, item.size, item.alreadyExists, item.feedback);
}

// A motion node another bank listed is read again until one of its sources is set. A
// node of another class under the same ID is not this reader's to complete.
bool FeedbackNodePending(CSndIndexable& object) {
  // Node classes share one table and one ID space, so the class is tested at run time. A static
  // cast would call HasSource on an actor-mixer or container that happens to have this ID.
  const auto* const node = dynamic_cast<CSndFeedbackNode*>(&AsNode(object));
  return node != nullptr && !node->HasSource();
}

CSndIndexable* CreateFxShareSet(SndUniqueID id) {
  return CSndFxShareSet::Create(id);
}

CSndIndexable* CreateFxCustom(SndUniqueID id) {
  return CSndFxCustom::Create(id);
}

SNDRESULT ReadFx(CSndIndexable& object, const SndBankItem& item) {
  // One function serves share sets and custom effects because the shared base class parses the
  // body. alreadyExists is not passed on: reading again replaces the parameters, media with the
  // same index and curves with the same parameter and curve ID.
  return static_cast<CSndFxBase&>(object).ReadFromBank(item.body, item.size);
}

const SndBankItemReader kFxShareSetReader = {
    .table = SndIndexTable::FxShareSets,
    .create = &CreateFxShareSet,
    .read = &ReadFx,
};
const SndBankItemReader kFxCustomReader = {
    .table = SndIndexTable::FxCustoms,
    .create = &CreateFxCustom,
    .read = &ReadFx,
};
const SndBankItemReader kStateReader = {
    .table = SndIndexTable::States,
    .create = &CreateState,
    .read = &ReadState,
};
// Uses createAction instead of create, since the type must reach the factory. needsReread lets a
// later bank supply the parameters of a play that was only listed before.
const SndBankItemReader kActionReader = {
    .table = SndIndexTable::Actions,
    .createAction = &CreateAction,
    .read = &ReadAction,
    .needsReread = &PlayActionPending,
};
// addToIndex is set for events alone; the other readers leave it at its default.
const SndBankItemReader kEventReader = {
    .table = SndIndexTable::Events,
    .create = &CreateEvent,
    .read = &ReadEvent,
    .addToIndex = &AddEventToIndex,
};
const SndBankItemReader kActorMixerReader = {
    .table = SndIndexTable::AudioNodes,
    .create = &CreateActorMixer,
    .read = &ReadActorMixer,
};
const SndBankItemReader kRandomSequenceReader = {
    .table = SndIndexTable::AudioNodes,
    .create = &CreateRandomSequence,
    .read = &ReadRandomSequence,
};
const SndBankItemReader kSwitchContainerReader = {
    .table = SndIndexTable::AudioNodes,
    .create = &CreateSwitchContainer,
    .read = &ReadSwitchContainer,
};
const SndBankItemReader kLayerContainerReader = {
    .table = SndIndexTable::AudioNodes,
    .create = &CreateLayerContainer,
    .read = &ReadLayerContainer,
};
const SndBankItemReader kAttenuationReader = {
    .table = SndIndexTable::Attenuations,
    .create = &CreateAttenuation,
    .read = &ReadAttenuation,
};
const SndBankItemReader kFeedbackNodeReader = {
    .table = SndIndexTable::AudioNodes,
    .create = &CreateFeedbackNode,
    .read = &ReadFeedbackNode,
    .needsReread = &FeedbackNodePending,
};

// Pairs an item type with its reader. The readers are constants of this namespace, so the
// addresses given to the registry stay valid until the program ends.
struct Registration {
  SndBankItemType type;
  const SndBankItemReader* reader;
};

// Register and Unregister both walk this list, so a type added here is also taken back. Bus types
// are absent because SndBusItemReaders handles them.
const Registration kRegistrations[] = {
    {SndBankItemType::State, &kStateReader},
    {SndBankItemType::Action, &kActionReader},
    {SndBankItemType::Event, &kEventReader},
    {SndBankItemType::ActorMixer, &kActorMixerReader},
    {SndBankItemType::RandomSequenceContainer, &kRandomSequenceReader},
    {SndBankItemType::SwitchContainer, &kSwitchContainerReader},
    {SndBankItemType::LayerContainer, &kLayerContainerReader},
    {SndBankItemType::Attenuation, &kAttenuationReader},
    {SndBankItemType::FeedbackNode, &kFeedbackNodeReader},
    {SndBankItemType::FxShareSet, &kFxShareSetReader},
    {SndBankItemType::FxCustom, &kFxCustomReader},
};

} // namespace

void SndHierarchyItemReaders::Register() {
  for (const Registration& entry : kRegistrations) {
    CSndBankItemRegistry::Register(entry.type, entry.reader);
  }
  SndBusItemReaders::Register();
  // Sources reach bank media only through this binding. It needs no running bank manager, because
  // the bound calls test for one each time.
  SndBindSourceMedia(&SndBankSourceMedia());
}

void SndHierarchyItemReaders::Unregister() {
  for (const Registration& entry : kRegistrations) {
    // A null reader takes the type back; the slot is overwritten whatever reader it holds at that
    // moment.
    CSndBankItemRegistry::Register(entry.type, nullptr);
  }
  SndBusItemReaders::Unregister();
  SndBindSourceMedia(nullptr);
}
