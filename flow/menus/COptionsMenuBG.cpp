/*
 * Writes the back buffer's size into the background's record, so the 1024 by 768 it is made with
 * lasts only until the first update.
 */
#include "flow/menus/COptionsMenuBG.h"

#include "engine/render/C2DRenderInstance.h"
#include "flow/menus/MenuServices.h"

COptionsMenuBG::COptionsMenuBG()
    : CMenuSprite({"../resources/textures/QMR_Options_BG.tga", 0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0, true}) {
}

void COptionsMenuBG::Update(float) {
  if (record == nullptr) {
    return;
  }
  const BackBufferSize screen = CurrentBackBuffer();
  record->width = static_cast<float>(screen.width);
  record->height = static_cast<float>(screen.height);
}
