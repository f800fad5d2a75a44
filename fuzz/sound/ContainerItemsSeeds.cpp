// Seeds of fuzz_container_items: random/sequence containers from the bank writer's
// layout in each play mode, with weights, avoid-repeat, shuffle, back and forth, loops,
// a missing child, an empty playlist; switch containers on a switch group and on a state
// group, with and without validation, packages sharing children, a default, child
// parameters; and counts larger than their data.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using namespace quill::tools;

// Only the item's body is stored, behind the one byte whose bit 0 the target tests: 0 makes a
// random/sequence container, 1 a switch container. The kind must fit the item's builder, or the
// body goes to the other reader.
void AddItem(quill::fuzz::SeedSet& seeds, const std::string& name, uint8_t kind,
             const SndBankItemDesc& item) {
  const uint8_t frame[] = {kind};
  seeds.Add(name, frame, item.body);
}

// Joins the kind byte and the body itself, because this call takes the whole input as one block.
// It is for bodies whose counts exceed their data.
void AddRefused(quill::fuzz::SeedSet& seeds, const std::string& name, uint8_t kind,
                const SndBankItemDesc& item) {
  std::vector<uint8_t> bytes = {kind};
  bytes.insert(bytes.end(), item.body.begin(), item.body.end());
  seeds.AddRefused(name, std::move(bytes));
}

// Children 31 and 32 are the sounds the target's run keeps. Playlist entry 99 is not among the
// children, so seeds that keep this playlist also cover an item without its child.
SndRandomSequenceDesc RandomSequence(uint8_t playMode) {
  SndRandomSequenceDesc desc;
  desc.playMode = playMode;
  desc.children = {31, 32};
  desc.playlist = {{31, 50}, {32, 50}, {99, 50}};
  return desc;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  AddItem(seeds, "random", 0, RandomSequenceItem(900, RandomSequence(0)));
  SndRandomSequenceDesc weighted = RandomSequence(0);
  weighted.playlist = {{31, 80}, {32, 0}};
  weighted.avoidRepeat = 1;
  weighted.loopCount = 3;
  AddItem(seeds, "random_weights_avoid_repeat", 0, RandomSequenceItem(900, weighted));
  SndRandomSequenceDesc shuffle = RandomSequence(0);
  shuffle.randomMode = 1;
  shuffle.loopCount = 0;
  shuffle.transitionTime = 300.0f;
  shuffle.transitionMax = 50.0f;
  AddItem(seeds, "shuffle_endless", 0, RandomSequenceItem(900, shuffle));
  SndRandomSequenceDesc zero = RandomSequence(0);
  // With both weights 0 there is no total to draw from, a case a weighted pick has to handle.
  zero.playlist = {{31, 0}, {32, 0}};
  AddItem(seeds, "all_weights_0", 0, RandomSequenceItem(900, zero));
  SndRandomSequenceDesc sequence = RandomSequence(1);
  sequence.restartBackward = true;
  sequence.loopCount = 2;
  AddItem(seeds, "sequence_back_and_forth", 0, RandomSequenceItem(900, sequence));
  // Adds to the same descriptor, so the backward restart and the loop count of 2 carry over into
  // this seed.
  sequence.resetEachPlay = true;
  sequence.global = true;
  AddItem(seeds, "sequence_global_reset", 0, RandomSequenceItem(900, sequence));
  SndRandomSequenceDesc one = RandomSequence(1);
  one.playlist = {{31, 50}};
  one.restartBackward = true;
  AddItem(seeds, "one_item", 0, RandomSequenceItem(900, one));
  SndRandomSequenceDesc empty = RandomSequence(0);
  empty.playlist.clear();
  AddItem(seeds, "empty_playlist", 0, RandomSequenceItem(900, empty));
  SndRandomSequenceDesc damaged = RandomSequence(0);
  damaged.extraChildren = 1000;
  AddRefused(seeds, "children_past_the_end", 0, RandomSequenceItem(900, damaged));
  // Starts afresh so that the children's count is right again and only the items' count is wrong.
  damaged = RandomSequence(0);
  damaged.extraItems = 500;
  AddRefused(seeds, "items_past_the_end", 0, RandomSequenceItem(900, damaged));

  SndSwitchContainerDesc switches;
  switches.groupID = 70;
  switches.defaultSwitch = 2;
  switches.continuousValidation = true;
  switches.children = {31, 32};
  // Sound 31 is in packages 0 and 1, sound 32 in 1 and 2. The target sets switches 0 to 3, so 3
  // has no package of its own.
  switches.packages = {{0, {31}}, {1, {31, 32}}, {2, {32}}};
  switches.childParams = {{31, true, false, 1, 100, 200}, {32, false, true, 0, 0, 50}};
  AddItem(seeds, "switch_validated", 1, SwitchContainerItem(900, switches));
  // From here the descriptor is changed in place: the last seed is still a state group without
  // validation, now with a package count that is too large.
  switches.continuousValidation = false;
  switches.groupType = 1;
  AddItem(seeds, "state_group", 1, SwitchContainerItem(900, switches));
  switches.extraPackages = 50;
  AddRefused(seeds, "packages_past_the_end", 1, SwitchContainerItem(900, switches));
}
