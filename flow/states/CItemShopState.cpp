/*
 * Runs the shop between two waves: it loads the coming wave, lets the player pick an entry by key,
 * wheel or pointer, and sells it to the hero. Enter builds the texts, the hit areas and the sign.
 * Each Input then repaints the shelf, settles the selection, shows its message and acts on it,
 * while Update animates the sign that Input placed. The index of a hit area is also the selection
 * number, which ties the picture, the item table and the rules together. Exit undoes the changes
 * to the shelf, the cursor and the registry, because the state is static and serves the next visit
 * too.
 */
#include "flow/states/CItemShopState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/IGameFlow.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CCamera.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/CVideoManager.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/COptionsMenuLabelText.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/IShopHero.h"
#include "game/actors/RemoveAllRetirees.h"
#include "game/level/CGameLevel.h"
#include "game/level/CPriceBoard.h"
#include "game/play/CTestingState.h"
#include "game/spawn/CSpawnManager.h"
#include "platform/input/InputRecord.h"
#include "platform/input/KeyCodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using namespace itemshop;

IShopHero* g_hero = nullptr;

constexpr const char* kBoardPicture = "ItemShopTextures/ItemShop_board.png";
constexpr float kTuneStep = 0.001f;
constexpr float kTuneSize = 1.0f;

// A copy of what the hero carries, or a default inventory when no hero is set, so the shop can be
// displayed without one.
Inventory HeroItems() {
  return g_hero != nullptr ? g_hero->Items() : Inventory{};
}

void SetLook(IGameObject* model, const ModelLook& look) {
  CRenderInstance* const instance = model != nullptr ? model->GetRenderInstance() : nullptr;
  if (instance == nullptr) {
    return;
  }
  // The byte count is that of the instance's tint, so the look's array must hold at least as much.
  std::memcpy(instance->tint, look.tint.data(), sizeof instance->tint);
  instance->highlight = look.highlight;
}

void SetText(COptionsMenuLabelText* text, const char* value) {
  if (text != nullptr) {
    text->SetText(value);
  }
}

} // namespace

CItemShopState& CItemShopState::GetInstance() {
  static CItemShopState state;
  return state;
}

// The pointer is only stored, not owned: whoever sets a hero has to set null or another one before
// that hero goes away.
void CItemShopState::SetHero(IShopHero* hero) {
  g_hero = hero;
}

CGameLevel& CItemShopState::Level() const {
  return CTestingState::GetInstance().Level();
}

bool CItemShopState::FirstLevel() const {
  // Levels count from 0. The answer selects the hit areas and the sign's placement.
  return CSpawnManager::GetInstance().CurrentLevel() == 0;
}

void CItemShopState::SetMoneyText(std::uint32_t money) {
  char text[64];
  std::snprintf(text, sizeof text, "%u", money);
  // The size test covers a call made while the texts are not built.
  SetText(texts_.size() > kMoneyText ? texts_[kMoneyText] : nullptr, text);
}

void CItemShopState::Enter() {
  RemoveAllRetirees();
  CTestingState& play = CTestingState::GetInstance();
  // The next wave is set up before anything is bought: its snapshot keeps the money.
  play.LoadWave(CSpawnManager::GetInstance().CurrentWave() + 1, true, true);
  if (CDIMouse* const mouse = MenuMouse()) {
    mouse->SetCursor(0, 0);
  }
  message_[0] = '\0';
  // The texts are found later by index, through kMoneyText and kMessageText, so the order counts
  // and a null entry is kept.
  texts_.push_back(PoolNew<COptionsMenuLabelText>("", 0.632f, 0.187f, 0.0f, 0.0f));
  texts_.push_back(PoolNew<COptionsMenuLabelText>(message_, 0.52f, 0.286f, 0.0f, 0.0f));
  for (COptionsMenuLabelText* const text : texts_) {
    if (text != nullptr && text->record != nullptr) {
      text->record->angle = kTextAngle;
      text->record->size = kTextSize;
    }
  }
  SetMoneyText(play.Money());
  selection_ = kNone;
  previous_ = kNone;
  for (IGameObject* const model : Level().SlotObjects()) {
    if (CRenderInstance* const instance = model != nullptr ? model->GetRenderInstance() : nullptr) {
      instance->highlight = 2;
    }
  }
  signClock_ = 0.0f;
  // The sign exists only when there is a video service. ShowSelection relies on this: it calls the
  // video service just when it has a sign.
  if (GameServices::Installed().video != nullptr) {
    sign_ = std::make_unique<CPriceBoard>();
  }
  if (CRenderInstance* const instance = sign_ != nullptr ? sign_->GetRenderInstance() : nullptr) {
    instance->world.SetIdentity();
    instance->world.m[3][0] = kSignStartX;
    instance->world.m[3][1] = kSignStartY;
    instance->world.m[3][2] = kSignStartZ;
    // The registry is handed the bare pointer while this state keeps ownership, which is why Exit
    // has to take the sign out before releasing it.
    GameServices::Registry().AddRenderInstance(sign_.get(), instance);
  }

  const CGame* const game = CGame::GetInstance();
  C2DObject* const board = PoolNew<C2DObject>(kBoardPicture, 0.5f, -0.5f, static_cast<float>(game->Width()),
                                              static_cast<float>(game->Height()));
  if (board != nullptr && board->record != nullptr) {
    board->record->layer = 0;
  }
  pictures_.push_back(board);
  for (const HitArea& area : itemshop::HitAreas(FirstLevel())) {
    C2DObject* const made = PoolNew<C2DObject>(area.texture, area.x, area.y, area.width, area.height);
    if (made != nullptr && made->record != nullptr) {
      made->record->layer = 1;
      // Before the push the list's size is the index of the area being made, so the checkout is
      // the only one drawn. The others are rectangles for the pointer to hit.
      made->record->visible = hitAreas_.size() == kCheckout ? 1 : 0;
    }
    hitAreas_.push_back(made);
  }
  cursor_.SetVisible(true);
  mouseIdle_ = true;

  const float sx = game->Scale2DX();
  const float sy = game->Scale2DY();
  for (COptionsMenuLabelText* const text : texts_) {
    FitMenuText(text);
  }
  // Starts behind the board, which was made at the full screen size already and would otherwise be
  // scaled twice.
  for (std::size_t i = 1; i < pictures_.size(); ++i) {
    if (pictures_[i] != nullptr && pictures_[i]->record != nullptr) {
      pictures_[i]->record->width *= sx;
      pictures_[i]->record->height *= sy;
    }
  }
  for (C2DObject* const area : hitAreas_) {
    if (area != nullptr && area->record != nullptr) {
      area->record->width *= sx;
      area->record->height *= sy;
    }
  }
  // The cursor outlives the visit, so Exit divides the same factors out again. Without that a
  // cursor of 64 at scale 1.25 would be 80 on the first visit and 100 on the second.
  cursor_.SetSize(cursor_.Width() * sx, cursor_.Height() * sy);
}

// Repaints the models of every item, which also wipes the selected look of the frame before. It
// therefore has to run ahead of ShowSelection, which paints the selected item over it.
void CItemShopState::ShowModels(const Inventory& items, std::uint32_t money) {
  const auto& shelf = Level().SlotObjects();
  for (std::int32_t entry = 0; entry < kItemCount; ++entry) {
    const ModelLook look = CanBuy(items, money, entry) ? BuyableLook() : UnbuyableLook();
    for (const std::int32_t model : Items()[static_cast<std::size_t>(entry)].models) {
      // A shelf with fewer models leaves the missing ones alone.
      if (model >= 0 && static_cast<std::size_t>(model) < shelf.size()) {
        SetLook(shelf[static_cast<std::size_t>(model)], look);
      }
    }
  }
}

void CItemShopState::Select(std::int32_t selection) {
  previous_ = selection_;
  selection_ = selection;
}

void CItemShopState::Input() {
  // One reading of items and money serves the shelf, the message and the sign in this frame.
  // Activate takes its own.
  const Inventory items = HeroItems();
  const std::uint32_t money = CTestingState::GetInstance().Money();
  for (IGameObject* const object : Level().MeshObjects()) {
    if (CRenderInstance* const instance = object != nullptr ? object->GetRenderInstance() : nullptr) {
      // What the camera hid during play is shown in the shop.
      instance->visible = true;
    }
  }
  ShowModels(items, money);

  CDIMouse* const mouse = MenuMouse();
  CDIKeyboard* const keyboard = MenuKeyboard();
  const MenuPointer pointer = ReadMenuPointer(mouse, cursor_, CurrentBackBuffer());
  mouseIdle_ = pointer.idle;
  const std::int32_t wheel = mouse != nullptr ? mouse->Current().wheel : 0;
  // Up is tested first, so it wins when a key and the wheel disagree in one frame. A move is a
  // single step however large the wheel's value is.
  if ((keyboard != nullptr && keyboard->WasPressed(plat::keys::Up)) || wheel > 0) {
    Select(Up(selection_));
    PlayMenuSound(kSelectSound);
  } else if ((keyboard != nullptr && keyboard->WasPressed(plat::keys::Down)) || wheel < 0) {
    Select(Down(selection_));
    PlayMenuSound(kSelectSound);
  }
  // An idle pointer leaves the selection to the keys; otherwise a mouse resting off the areas
  // would clear each key move at once.
  if (!mouseIdle_) {
    // Also after a key's move in the same frame: the pointer decides.
    const CGame* const game = CGame::GetInstance();
    std::int32_t hit = kNone;
    // Stops at the first hit, so where areas overlap the lower index wins.
    for (std::size_t i = 0; i < hitAreas_.size() && hit == kNone; ++i) {
      const C2DRenderInstance* const r = hitAreas_[i] != nullptr ? hitAreas_[i]->record : nullptr;
      if (r != nullptr && Intersects(pointer.probe, HitRect(r->x, r->y, r->width, r->height, game->Width(),
                                                            game->Height()))) {
        hit = static_cast<std::int32_t>(i);
      }
    }
    if (hit != kNone) {
      // Compared before Select overwrites the value, so that resting on one area does not repeat
      // the sound every frame.
      const bool changed = hit != selection_;
      Select(hit);
      if (changed) {
        PlayMenuSound(kSelectSound);
      }
    } else if (selection_ != kNone) {
      Select(kNone);
      PlayMenuSound(kSelectSound);
    }
  }
  // Comes before Activate, because a checkout pops the shop and Exit then empties the texts and
  // drops the sign. The message after a purchase therefore follows in the next frame.
  ShowSelection(items, money);

  const bool take = (keyboard != nullptr && keyboard->WasPressed(plat::keys::Enter)) ||
                    (mouse != nullptr && mouse->WasPressed(plat::MouseButtonOffset(0)));
  if (take) {
    Activate();
  }
}

void CItemShopState::ShowSelection(const Inventory& items, std::uint32_t money) {
  const Message message = MessageFor(selection_, items, money);
  std::snprintf(message_, sizeof message_, "%s", message.text);
  COptionsMenuLabelText* const text = texts_.size() > kMessageText ? texts_[kMessageText] : nullptr;
  if (message.setsLook && text != nullptr && text->record != nullptr) {
    text->record->size = message.size * CGame::GetInstance()->Scale2DX();
    text->record->y = message.y;
  }
  if (selection_ >= 0 && selection_ < kItemCount) {
    const Item& item = Items()[static_cast<std::size_t>(selection_)];
    // An item that cannot be bought keeps the look ShowModels gave it, but the sign still moves to
    // it.
    if (CanBuy(items, money, selection_)) {
      const auto& shelf = Level().SlotObjects();
      for (const std::int32_t model : item.models) {
        if (model >= 0 && static_cast<std::size_t>(model) < shelf.size()) {
          SetLook(shelf[static_cast<std::size_t>(model)], SelectedLook(selection_));
        }
      }
    }
    const SignPlacement placed = PlaceSign(selection_, FirstLevel());
    if (CRenderInstance* const instance = sign_ != nullptr ? sign_->GetRenderInstance() : nullptr) {
      // Writes the whole matrix anew each frame while an item is selected. Update then sets the
      // height and the turn on top of it.
      instance->world = placed.world;
      GameServices::Video().SetMeshTexture(instance->meshIndex,
                                           sign_->Textures()[static_cast<std::size_t>(item.signTexture)]);
    }
    signBase_ = placed.baseHeight;
  } else {
    // No item is selected, as with the checkout or nothing: only the base height changes, and the
    // sign stays where it was sideways.
    signBase_ = kSunkHeight;
  }
  SetText(text, message_);
}

void CItemShopState::Activate() {
  Inventory items = HeroItems();
  CTestingState& play = CTestingState::GetInstance();
  std::uint32_t money = play.Money();
  const std::int32_t selection = selection_;
  // Holds back item purchases only. Other selections go on, so the checkout works without a hero.
  if (selection >= 0 && selection < kItemCount && g_hero == nullptr) {
    return; // no hero to carry it: nothing is sold
  }
  // Works on local copies. Only a purchase is carried over, as one AddItem on the hero and the new
  // money for the play state and its text.
  const Outcome outcome = itemshop::Activate(selection, items, money);
  if (outcome == Outcome::Bought) {
    g_hero->AddItem(Items()[static_cast<std::size_t>(selection)].counter);
    play.SetMoney(money);
    SetMoneyText(money);
  }
  // A negative number means that this outcome has no sound.
  if (const std::int32_t sound = SoundOf(outcome, selection); sound >= 0) {
    PlayMenuSound(sound);
  }
  if (outcome != Outcome::Checkout) {
    return;
  }
  CGame* const game = CGame::GetInstance();
  game->PopState(this);
  if (IGameFlow* const flow = game->Services().flow) {
    const CSpawnManager& spawn = CSpawnManager::GetInstance();
    // Called after the pop, when the shop's own lists are already gone; this part uses nothing of
    // them. The level counts from 0, so level 0 is announced as 1.
    flow->ShowWaveIntro(spawn.CurrentLevel() + 1, spawn.CurrentWave() + 1);
  }
}

// Moves and resizes one hit area by keys: digits choose it, W, A, S and D shift it, Q and E change
// its height, Z and C its width. Input tests the pointer against the same record, so a change
// counts from the next frame. It lasts until Exit disposes of the area.
void CItemShopState::Tune() {
  CDIKeyboard* const keyboard = MenuKeyboard();
  if (keyboard == nullptr) {
    return;
  }
  const std::uint8_t digits[kEntryCount] = {plat::keys::Digit1, plat::keys::Digit2, plat::keys::Digit3,
                                            plat::keys::Digit4, plat::keys::Digit5, plat::keys::Digit6};
  for (std::int32_t i = 0; i < kEntryCount; ++i) {
    if (keyboard->WasPressed(digits[i])) {
      tuningIndex_ = i;
    }
  }
  C2DObject* const area = static_cast<std::size_t>(tuningIndex_) < hitAreas_.size()
                              ? hitAreas_[static_cast<std::size_t>(tuningIndex_)]
                              : nullptr;
  C2DRenderInstance* const r = area != nullptr ? area->record : nullptr;
  if (r == nullptr) {
    return;
  }
  const auto held = [keyboard](std::uint8_t key) { return keyboard->IsKeyDown(key); };
  // A fixed step for each update, not scaled by time: at 60 updates a second a held key moves the
  // area by 0.06 of the screen per second. Opposite keys cancel out.
  r->y += held(plat::keys::W) ? -kTuneStep : 0.0f;
  r->y += held(plat::keys::S) ? kTuneStep : 0.0f;
  r->x += held(plat::keys::A) ? -kTuneStep : 0.0f;
  r->x += held(plat::keys::D) ? kTuneStep : 0.0f;
  r->height += held(plat::keys::Q) ? kTuneSize : 0.0f;
  r->height -= held(plat::keys::E) ? kTuneSize : 0.0f;
  r->width += held(plat::keys::Z) ? kTuneSize : 0.0f;
  r->width -= held(plat::keys::C) ? kTuneSize : 0.0f;
}

void CItemShopState::Update(float frameTime) {
  cursor_.Update(frameTime);
  signClock_ += frameTime;
  Tune();
  if (CRenderInstance* const instance = sign_ != nullptr ? sign_->GetRenderInstance() : nullptr) {
    // Swings around the base height that ShowSelection chose. The clock starts at 0 in Enter,
    // where the sine is 0 as well, and runs on across selections.
    instance->world.m[3][1] = signBase_ + kSignBob * std::sin(signClock_);
    instance->world.RotateY(kSignSpin * signClock_);
    instance->secondFlag = false;
  }
}

void CItemShopState::Render() {
  cursor_.Render();
}

void CItemShopState::Exit() {
  for (IGameObject* const model : Level().SlotObjects()) {
    // The models belong to the level and stay in play, so the shop's tint and highlight are taken
    // off them.
    SetLook(model, PlainLook());
  }
  for (COptionsMenuLabelText* const text : texts_) {
    PoolDelete(text);
  }
  for (C2DObject* const picture : pictures_) {
    DisposeMenuObject(picture);
  }
  for (C2DObject* const area : hitAreas_) {
    DisposeMenuObject(area);
  }
  const CGame* const game = CGame::GetInstance();
  const float sx = game->Scale2DX();
  const float sy = game->Scale2DY();
  // Skips the division by a zero scale; the factors must otherwise be the ones Enter multiplied
  // by.
  if (sx != 0.0f && sy != 0.0f) {
    cursor_.SetSize(cursor_.Width() / sx, cursor_.Height() / sy);
  }
  cursor_.SetVisible(false);
  // Entering appends to these lists, so they have to be empty again: leftovers would be freed
  // pointers and would shift the indexes of the next visit.
  texts_.clear();
  pictures_.clear();
  hitAreas_.clear();
  // The sign goes with the shop: left in the world it could hang over the shelf in play.
  if (sign_ != nullptr) {
    GameServices::Registry().RemoveRenderInstance(sign_.get());
    sign_.reset();
  }
  CCamera::GetInstance().SetMode(CCamera::kFollow);
}
