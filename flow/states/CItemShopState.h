#pragma once

#include "engine/core/IGameState.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/states/ItemShopRules.h"

#include <cstdint>
#include <memory>
#include <vector>

class C2DObject;
class CGameLevel;
class COptionsMenuLabelText;
class CPriceBoard;
class IShopHero;

// Between two waves the player spends the money earned on items for the hero, in front
// of the level's shelf: the arrow keys, the wheel or the pointer choose an item or the
// checkout, Enter or the left button takes it. Entering already sets up the next wave
// (its score and money kept before anything is bought); the checkout pops the shop.
//
// One object for the whole program; its pictures, texts and price sign are made on every
// Enter and go on every Exit, its pointer stays.
class CItemShopState final : public IGameState {
public:
  enum Text : std::size_t { kMoneyText, kMessageText };
  static constexpr float kTextAngle = 18.63f;
  static constexpr float kTextSize = 49.2f;
  // The sign's spin (radians a second) and bob (world units).
  static constexpr float kSignSpin = 1.5f;
  static constexpr float kSignBob = 3.0f;
  // Where the sign waits on Enter.
  static constexpr float kSignStartX = 200.0f;
  static constexpr float kSignStartY = 60.0f;
  static constexpr float kSignStartZ = 200.0f;

  static CItemShopState& GetInstance();
  // The hero the shop sells to; null (the default) sells nothing.
  static void SetHero(IShopHero* hero);

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override;
  void Exit() override;

  std::int32_t Selection() const { return selection_; }
  std::int32_t TuningIndex() const { return tuningIndex_; }
  float SignClock() const { return signClock_; }
  float SignBaseHeight() const { return signBase_; }
  // Null entries stand for what the pool had no room for.
  const std::vector<COptionsMenuLabelText*>& Texts() const { return texts_; }
  const std::vector<C2DObject*>& Pictures() const { return pictures_; }
  const std::vector<C2DObject*>& HitAreas() const { return hitAreas_; }
  const CMouseCursor& Cursor() const { return cursor_; }
  // Null while the shop is not entered.
  CPriceBoard* Sign() const { return sign_.get(); }

private:
  CItemShopState() = default;

  CGameLevel& Level() const;
  bool FirstLevel() const;
  void ShowModels(const itemshop::Inventory& items, std::uint32_t money);
  void ShowSelection(const itemshop::Inventory& items, std::uint32_t money);
  void Select(std::int32_t selection);
  void SetMoneyText(std::uint32_t money);
  void Activate();
  void Tune();

  std::vector<COptionsMenuLabelText*> texts_;
  std::vector<C2DObject*> pictures_;
  std::vector<C2DObject*> hitAreas_;
  CMouseCursor cursor_;
  std::unique_ptr<CPriceBoard> sign_;
  std::int32_t tuningIndex_ = 0;
  float signClock_ = 0.0f;
  float signBase_ = 0.0f;
  std::int32_t previous_ = itemshop::kNone;
  std::int32_t selection_ = itemshop::kNone;
  char message_[64] = {};
  bool mouseIdle_ = true;
};
