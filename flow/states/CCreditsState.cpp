/*
 * Builds a scroll from two text files, moves it one step a frame and frees it on the way out.
 * Enter lays the first file's lines and pictures out along one running height, adds the logo and
 * closing lines behind them, and reads the second file into a hidden list. Update moves just the
 * list on show, and Input swaps the lists or pops the state. The state is a heap object found
 * through one file-level pointer. Exit frees the pool objects, clears that pointer and deletes the
 * state, so a pointer kept from an earlier visit is dead.
 */
#include "flow/states/CCreditsState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/FileNotice.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/CreditsText.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/File.h"

#include <cerrno>
#include <new>
#include <string>

namespace {

constexpr std::int32_t kBackSound = 2;
constexpr std::int32_t kToggleSound = 4;
constexpr float kCharacterWidth = -11.0f;
// Scaled by Scale2DY and divided by the screen height: at scale 1 and height 768 a line step is 58
// / 768, about 0.0755, which the scroll covers in roughly one second.
constexpr float kLineStepPixels = 58.0f;
constexpr float kLogoMargin = 10.0f;
constexpr float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr char kClosingLine1[] = "Press Escape to go";
constexpr char kClosingLine2[] = "Back to the main menu";
// Both offsets follow the -11 per character used for the file's lines: 18 characters give -198 and
// 21 give -231. A change to either closing text needs its offset changed too.
constexpr float kClosingOffset1 = -198.0f;
constexpr float kClosingOffset2 = -231.0f;
// A credits text is a few pages; anything far larger is not one.
constexpr std::uint64_t kLargestText = 1024 * 1024;
// Every line is a text object of its own, registered with the event system and the
// text map: a text of very many short lines, well inside the size above, held the game
// still for minutes while the screen opened. The lines past these are not read; at the
// scroll's speed these already roll for over an hour.
constexpr std::size_t kMostLines = 4096;

CCreditsState* g_current = nullptr;

std::optional<std::string> ReadText(const char* path) {
  const auto bytes = plat::ReadWholeFile(path, kLargestText);
  if (!bytes) {
    // A file that is not there, or cannot be opened, is a screen without that text, as
    // it always was; one that is there but refused for its size is said, or the
    // player would find the credits empty with nothing to tell why.
    if (errno == EFBIG) {
      NoteUnusableFile(path, "larger than the 1 MiB a credits text may hold; the credits go on without it");
    }
    return std::nullopt;
  }
  std::string text(bytes->begin(), bytes->end());
  // Starting at npos makes the first search begin at 0, since npos + 1 wraps round to zero.
  std::size_t lineEnd = std::string::npos;
  for (std::size_t line = 0; line < kMostLines; ++line) {
    lineEnd = text.find('\n', lineEnd + 1);
    if (lineEnd == std::string::npos) {
      return text;
    }
  }
  // Reached once 4096 newlines were found. A text that ends with the last of them is whole and
  // passes without a notice; anything behind it is cut off, the newline itself kept.
  if (lineEnd + 1 < text.size()) {
    text.resize(lineEnd + 1);
    NoteUnusableFile(path,
                     "longer than the 4096 lines a credits text may hold; the credits show its first 4096");
  }
  return text;
}

void SetVisible(CPauseMenuText* text, bool visible) {
  if (text != nullptr && text->record != nullptr) {
    text->record->visible = visible ? 1 : 0;
  }
}

void SetVisible(C2DObject* sprite, bool visible) {
  if (sprite != nullptr && sprite->record != nullptr) {
    sprite->record->visible = visible;
  }
}

void PlaceLine(CCreditsState::CreditLine& line) {
  if (line.text != nullptr && line.text->record != nullptr) {
    line.text->record->x = 0.5f;
    line.text->record->y = line.position;
  }
}

void PlacePicture(CCreditsState::CreditPicture& picture) {
  if (picture.sprite != nullptr && picture.sprite->record != nullptr) {
    picture.sprite->record->x = 0.5f;
    picture.sprite->record->y = picture.position;
  }
}

} // namespace

CCreditsState* CCreditsState::GetInstance() {
  // A failed allocation leaves the pointer null, so the result can be null and the next call tries
  // again.
  if (g_current == nullptr) {
    g_current = new (std::nothrow) CCreditsState;
  }
  return g_current;
}

CCreditsState* CCreditsState::Current() {
  return g_current;
}

// The line is returned even when the pool gave no text object. Callers store it all the same, and
// the helpers that place or show a line skip a null text.
CCreditsState::CreditLine CCreditsState::AddLine(const char* text, float y, float xOffset, bool yellow) {
  CreditLine line;
  line.text = PoolNew<CPauseMenuText>(text, 0.5f, y, xOffset, 0.0f, 0u);
  line.position = y;
  line.start = y;
  if (line.text != nullptr) {
    const float* const colour = yellow ? kYellow : kWhite;
    line.text->SetColour(colour[0], colour[1], colour[2], colour[3]);
  }
  return line;
}

void CCreditsState::AddPicture(const char* file, float position, float width, float height) {
  CreditPicture picture;
  picture.sprite = PoolNew<C2DObject>(file, 0.5f, position, width, height);
  picture.position = position;
  picture.start = position;
  picture.height = height;
  // Stored even with a null sprite, so that logoIndex_, taken from the list's size, points at the
  // logo's entry whatever the pool had room for.
  pictures_.push_back(picture);
}

void CCreditsState::ReadCredits(float lineStep, float scaleY, float height) {
  const std::optional<std::string> text = ReadText(kCreditsFile);
  if (!text) {
    return; // no credits: no lines, no pictures, no logo, no closing lines
  }
  // The running height is a fraction of the screen height, and each entry is placed at it and then
  // pushes it down. Text uses it as it stands, while a picture's position has kStartPosition taken
  // off.
  float y = kStartPosition;
  for (const CreditsEntry& entry : ParseCreditsText(*text)) {
    switch (entry.kind) {
    case CreditsEntry::Kind::Space:
      y += lineStep;
      break;
    case CreditsEntry::Kind::Pictures:
      for (const CreditsPicture& picture : entry.pictures) {
        const float h = static_cast<float>(picture.height);
        const float share = scaleY * h / height;
        y += share;
        // The position is the middle of the picture's share. At scale 1 and height 768 a first
        // picture 384 high has a share of 0.5: y goes from 1.1 to 1.6 and the position is 1.6 -
        // (0.25 + 1.1) = 0.25.
        AddPicture(picture.file.c_str(), y - (0.5f * share + kStartPosition),
                   static_cast<float>(picture.width), h);
      }
      break;
    case CreditsEntry::Kind::Line: {
      // Shifts the line left by 11 for each character, so ten characters give -110.
      const float offset = kCharacterWidth * static_cast<float>(entry.text.size());
      lines_.push_back(AddLine(entry.text.c_str(), y, offset, entry.heading));
      y += lineStep;
      break;
    }
    }
  }
  // At scale 1 and height 768 this is 522 / 768, about 0.68. With no entries before it the logo
  // starts at about 0.34 and the closing lines at 1.78 and 1.86.
  const float logoShare = (kLogoMargin * scaleY + kLogoSize) / height;
  y += logoShare;
  AddPicture(kLogoFile, y - (logoShare * 0.5f + kStartPosition), kLogoSize, kLogoSize);
  logoIndex_ = static_cast<std::int32_t>(pictures_.size()) - 1;
  lines_.push_back(AddLine(kClosingLine1, y, kClosingOffset1, false));
  y += lineStep;
  lines_.push_back(AddLine(kClosingLine2, y, kClosingOffset2, false));
  // The two closing lines have to stay the last ones added: Update treats every index from here on
  // as closing.
  closingLine_ = static_cast<std::int32_t>(lines_.size()) - 2;
}

void CCreditsState::ReadAlternative(float lineStep) {
  const std::optional<std::string> text = ReadText(kAlternativeFile);
  if (!text) {
    return;
  }
  float y = kStartPosition;
  for (const std::string& line : SplitCreditsLines(*text)) {
    if (!line.empty()) {
      CreditLine added = AddLine(line.c_str(), y, kCharacterWidth * static_cast<float>(line.size()), false);
      // The hidden text is made in full on entry, so K has nothing to load and only flips
      // visibility.
      SetVisible(added.text, false);
      alternative_.push_back(added);
    }
    // An empty line makes no text object but still takes up its step, which keeps the gaps of the
    // file.
    y += lineStep;
  }
}

void CCreditsState::Enter() {
  CMainMenuState::GetInstance().HideMenu();
  const CGame* const game = CGame::GetInstance();
  const float scaleX = game->Scale2DX();
  const float scaleY = game->Scale2DY();
  // The fallback of 768 keeps the divisions by the height away from zero.
  const float height = game->Height() > 0 ? static_cast<float>(game->Height()) : 768.0f;
  const float lineStep = kLineStepPixels * scaleY / height;
  ReadCredits(lineStep, scaleY, height);
  ReadAlternative(lineStep);

  for (auto* list : {&lines_, &alternative_}) {
    for (CreditLine& line : *list) {
      // Fitting and scaling come after both files are read, as they go over the finished lists
      // once. A second pass over the pictures would multiply their sizes again.
      FitMenuText(line.text);
    }
  }
  for (CreditPicture& picture : pictures_) {
    if (picture.sprite != nullptr && picture.sprite->record != nullptr) {
      picture.sprite->record->width *= scaleX;
      picture.sprite->record->height *= scaleY;
    }
  }
}

bool CCreditsState::LogoMoves() const {
  // Without a credits file logoIndex_ stays -1, and the test must come before the list is indexed
  // with it.
  return logoIndex_ >= 0 && pictures_[static_cast<std::size_t>(logoIndex_)].position > kLogoStop;
}

void CCreditsState::Update(float frameTime) {
  const float step = kScrollSpeed * frameTime;
  // The list that is not shown keeps its place, so switching back resumes the scroll where it was
  // left.
  if (showAlternative_) {
    for (CreditLine& line : alternative_) {
      // A line stops once it is at or above the top edge. The last step may take it slightly below
      // 0.
      if (line.position > 0.0f) {
        line.position -= step;
        PlaceLine(line);
      }
    }
  } else {
    const CGame* const game = CGame::GetInstance();
    const float height = game->Height() > 0 ? static_cast<float>(game->Height()) : 768.0f;
    const float margin = kLogoMargin * game->Scale2DY();
    // Taken once, before the logo moves, so that the logo and the closing lines make the same
    // number of steps. Asked again after the picture loop, it could stop the closing lines one
    // step early. At scale 1 and height 768 the logo rests near -0.54 and the first closing line
    // near 0.90, however long the credits are.
    const bool logoMoves = LogoMoves();
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
      CreditPicture& picture = pictures_[i];
      const bool isLogo = static_cast<std::int32_t>(i) == logoIndex_;
      // A picture moves on until it is its own height and the margin past -1, which lets a tall
      // one leave completely; the logo stops earlier, at kLogoStop.
      if (picture.position > -1.0f - (margin + picture.height) / height && (!isLogo || logoMoves)) {
        picture.position -= step;
        PlacePicture(picture);
      }
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      CreditLine& line = lines_[i];
      const bool closing = closingLine_ >= 0 && static_cast<std::int32_t>(i) >= closingLine_;
      if (line.position > 0.0f && (!closing || logoMoves)) {
        line.position -= step;
        PlaceLine(line);
      }
    }
  }
  CMainMenuState::GetInstance().Update(frameTime);
}

void CCreditsState::Input() {
  const CDIKeyboard* const keyboard = MenuKeyboard();
  if (keyboard == nullptr) {
    return;
  }
  if (keyboard->WasPressed(plat::keys::K)) {
    showAlternative_ = !showAlternative_;
    PlayMenuSound(kToggleSound);
    for (CreditPicture& picture : pictures_) {
      SetVisible(picture.sprite, !showAlternative_);
    }
    for (CreditLine& line : lines_) {
      SetVisible(line.text, !showAlternative_);
    }
    for (CreditLine& line : alternative_) {
      SetVisible(line.text, showAlternative_);
    }
  }
  // Tested after K, so a frame with both keys swaps the texts and then leaves. The menu is shown
  // before the pop because the pop ends this object.
  if (keyboard->WasPressed(plat::keys::Escape) || keyboard->WasPressed(plat::keys::Enter) ||
      keyboard->WasPressed(plat::keys::Space)) {
    PlayMenuSound(kBackSound);
    CMainMenuState::GetInstance().ShowMenu();
    // The pop runs Exit, which destroys this state: nothing of it is touched after.
    CGame::GetInstance()->PopState(this);
    return;
  }
}

void CCreditsState::Exit() {
  for (auto* list : {&lines_, &alternative_}) {
    for (CreditLine& line : *list) {
      PoolDelete(line.text); // its destructor takes it out of the text map
    }
  }
  for (CreditPicture& picture : pictures_) {
    DisposeMenuObject(picture.sprite);
  }
  // Cleared before the delete, so that Current gives null and the next GetInstance makes a fresh
  // state with empty lists.
  if (g_current == this) {
    g_current = nullptr;
  }
  delete this;
}
