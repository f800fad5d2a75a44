#pragma once

#include "engine/core/IGameState.h"

#include <cstdint>
#include <vector>

class C2DObject;
class CPauseMenuText;

// The credits over the main menu: the credits file's lines (yellow headings, white
// lines) and pictures rising from below the screen, closed by the game's logo and two
// lines naming the way back, which stop when the logo reaches its place. K swaps in a
// hidden second text and back. Escape, Enter or Space leaves. The main menu beneath is
// hidden and keeps moving. Each visit is a state of its own, which its Exit destroys.
class CCreditsState final : public IGameState {
public:
  static constexpr char kCreditsFile[] = "../Resources/Scripts/Credits.txt";
  static constexpr char kAlternativeFile[] = "../Resources/Scripts/TROLOLOLO.txt";
  static constexpr char kLogoFile[] = "QMR_Logo.png";
  static constexpr float kScrollSpeed = 0.075f;
  static constexpr float kStartPosition = 1.1f;
  static constexpr float kLogoStop = -0.54f;
  static constexpr float kLogoSize = 512.0f;

  struct CreditLine {
    CPauseMenuText* text = nullptr;
    float position = 0.0f;
    float start = 0.0f;
  };
  struct CreditPicture {
    C2DObject* sprite = nullptr;
    float position = 0.0f;
    float start = 0.0f;
    float height = 0.0f;
  };

  // The visit's state, made when there is none.
  static CCreditsState* GetInstance();
  // The visit's state; null between visits.
  static CCreditsState* Current();

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override {}
  void Exit() override;

  const std::vector<CreditLine>& Lines() const { return lines_; }
  const std::vector<CreditLine>& AlternativeLines() const { return alternative_; }
  const std::vector<CreditPicture>& Pictures() const { return pictures_; }
  std::int32_t FirstClosingLine() const { return closingLine_; }
  std::int32_t LogoIndex() const { return logoIndex_; }
  bool ShowsAlternative() const { return showAlternative_; }

private:
  CCreditsState() = default;
  ~CCreditsState() = default;

  void ReadCredits(float lineStep, float scaleY, float height);
  void ReadAlternative(float lineStep);
  // A text line from the pool at (0.5, y), centred by its length; null without room.
  CreditLine AddLine(const char* text, float y, float xOffset, bool yellow);
  void AddPicture(const char* file, float position, float width, float height);
  bool LogoMoves() const;

  std::vector<CreditLine> lines_;
  std::vector<CreditLine> alternative_;
  std::vector<CreditPicture> pictures_;
  std::int32_t closingLine_ = -1;
  std::int32_t logoIndex_ = -1;
  bool showAlternative_ = false;
};
