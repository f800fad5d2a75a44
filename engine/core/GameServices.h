#pragma once

class CVideoManager;
class IGameCamera;
class IGameFlow;
class IGameInput;
class IGameRenderer;
class IGameSound;
class ISoundEngineApi;

namespace plat::gfx {
class GfxSystem;
}

// The services the game object drives, handed to it before CGame::Initialize. A null
// entry is a service that is not there: its calls are skipped (no input, no sound, no
// frame drawn), and a null graphics system means the one the environment picks. The
// video manager is always there: a null entry means the game's own
// (CVideoManager::GetInstance); a test may hand in one of its own.
struct GameServices {
  IGameInput* input = nullptr;
  IGameRenderer* renderer = nullptr;
  IGameSound* sound = nullptr;
  ISoundEngineApi* soundEngine = nullptr;
  IGameCamera* camera = nullptr;
  IGameFlow* flow = nullptr;
  plat::gfx::GfxSystem* graphics = nullptr;
  CVideoManager* video = nullptr;
};
