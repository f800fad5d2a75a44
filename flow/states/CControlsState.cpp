/*
 * Shows the controls picture as a state that pops itself when a closing key is pressed. Enter
 * makes the sprite in the pool and Exit gives it back, so the two must run in pairs.
 */
#include "flow/states/CControlsState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/MenuServices.h"
#include "platform/input/KeyCodes.h"

namespace {

constexpr std::int32_t kCloseSound = 2;

} // namespace

CControlsState& CControlsState::GetInstance() {
  static CControlsState state;
  return state;
}

void CControlsState::Enter() {
  const CGame* const game = CGame::GetInstance();
  // With factors of 1 on a 768-pixel-high screen, the centre lies 256 above the bottom and the
  // picture reaches 512 higher, to the top edge.
  sprites_.push_back(PoolNew<C2DObject>("QMR_Controls_BG.png", 0.5f, -0.33333334f, 1024.0f * game->Scale2DX(),
                                        1024.0f * game->Scale2DY()));
}

void CControlsState::Input() {
  const CDIKeyboard* const keyboard = MenuKeyboard();
  if (keyboard == nullptr) {
    return;
  }
  if (keyboard->WasPressed(plat::keys::Escape) || keyboard->WasPressed(plat::keys::Enter) ||
      keyboard->WasPressed(plat::keys::Space)) {
    PlayMenuSound(kCloseSound);
    CGame::GetInstance()->PopState(this);
  }
}

void CControlsState::Exit() {
  for (C2DObject* const sprite : sprites_) {
    // Ignores null, so an entry the pool had no room for does no harm here.
    DisposeMenuObject(sprite);
  }
  // Drops the freed pointers, so the next Enter starts with an empty list.
  sprites_.clear();
}
