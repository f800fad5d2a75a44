#pragma once
// What the engine's start-up reads through a pointer rather than directly, so that a
// test can stand in for the machine: the processor's features, and a call before each
// step that makes something (where a test takes away the memory that step needs).

#include <cstdint>

// The steps of SND::SoundEngine::Init that make something, in their order.
enum class SndStartupStep : uint32_t {
  DefaultPool = 0,
  Index = 1,
  ConversionTables = 2,
  RTPCMgr = 3,
  EnvironmentsMgr = 4,
  BankMgr = 5,
  PlayingMgr = 6,
  PositionRepository = 7,
  RegistryMgr = 8,
  TransitionMgr = 9,
  PathMgr = 10,
  StateMgr = 11,
  UpperRenderer = 12,
  AudioMgr = 13,
};

// The features probed at program start (&g_ProcessorFeatures).
extern const uint32_t* g_pSndProcessorFeatures;
// Null in the game.
extern void (*g_pSndStartupStepHook)(SndStartupStep step);
