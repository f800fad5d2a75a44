#pragma once
// The bank reader's readers of the hierarchy's objects: states (type 1), actions (3),
// events (4), random/sequence (5) and switch (6) containers, actor-mixers (7), buses
// (8 and 16, with the master-bus hooks), attenuations (14), motion nodes (17), effect
// share sets (18) and custom effects (19), each made,
// read and, where a later bank may complete it, tested for completeness; the bank
// manager's media, bound for the sources those objects play; and the hierarchy's side of
// the audio frame (SndHierarchyHooks.h).

struct SndHierarchyItemReaders {
  // Registration happens before banks load, on the thread that starts the engine.
  static void Register();
  // Takes back exactly these types, and the media.
  static void Unregister();
};
