#pragma once

class CObjectRegistry;
class CVideoManager;
class IEffectTemplates;
class IGameCamera;
class IGameFlow;
class IGameInput;
class IGameRenderer;
class IGameSound;
class IGameWorld;
class ISoundEngineApi;

namespace plat::gfx {
class GfxSystem;
}

// The services of the game. One set is installed where the program is wired (its
// start, a test that wants its own): the engine's parts reach the video manager, the
// object registry, input and sound through it, never through a singleton of their own.
// The game object is handed a set before CGame::Initialize; a null video manager or
// registry in it means the installed one.
//
// A null input, renderer, sound, sound engine, camera, flow or world is a service that is
// not there: its calls are skipped (no input, no sound, no frame drawn, no hero). Without
// effect templates the renderer starts none and no visual effect is made. A null graphics
// system means the one the environment picks. The video manager and the registry are
// always there once the set is installed.
struct GameServices {
  IGameInput* input = nullptr;
  IGameRenderer* renderer = nullptr;
  IGameSound* sound = nullptr;
  ISoundEngineApi* soundEngine = nullptr;
  IGameCamera* camera = nullptr;
  IGameFlow* flow = nullptr;
  IGameWorld* world = nullptr;
  IEffectTemplates* effects = nullptr;
  plat::gfx::GfxSystem* graphics = nullptr;
  CVideoManager* video = nullptr;
  CObjectRegistry* registry = nullptr;

  // Replaces the installed set; what was installed before is returned, so that a test
  // can put it back.
  static GameServices Install(const GameServices& services);
  static const GameServices& Installed();
  // The installed video manager and registry. Reaching one that was never installed is
  // a wiring fault: the program stops with a message that names it.
  static CVideoManager& Video();
  static CObjectRegistry& Registry();
};
