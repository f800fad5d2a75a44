/*
 * Loads a table of bubble textures from a script, steps through the frames of one table row and
 * draws the current one as a camera-facing sprite. Load fills the table on a prototype, CopyTo
 * hands it to a live effect, and SelectEntry picks the row. Update moves the frame on, while
 * Render reads row and frame through CurrentTexture and passes the texture to DrawEffectSprite.
 * The table holds texture indices, so copies share the loaded textures instead of loading them
 * again.
 */
#include "engine/effects/CThoughtBubbleEffect.h"

#include "engine/base/GameServices.h"
#include "engine/effects/CEffectScript.h"
#include "engine/effects/EffectDrawing.h"
#include "engine/render/CVideoManager.h"
#include "platform/system/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kBubble = "THOUGHT BUBBLE";

// Puts a literal 0 before the frame number: stem "a/b", frame 2, tail "_fade." and format "dds"
// give "a/b_02_fade.dds". The tail carries the dot, so the format must come without one.
std::string FrameName(const std::string& stem, std::uint32_t frame, const char* tail,
                      const std::string& format) {
  char number[16];
  std::snprintf(number, sizeof number, "0%u", frame);
  return stem + "_" + number + tail + format;
}

} // namespace

CThoughtBubbleEffect::CThoughtBubbleEffect() {
  for (auto& entry : frames_) {
    entry.fill(-1);
  }
}

void CThoughtBubbleEffect::Load(std::string_view scriptPath) {
  const CEffectScript script(scriptPath);
  // A script of another type leaves the object as constructed: size 5 by 5 and every entry -1.
  if (!script.CheckType("thoughtbubble")) {
    return;
  }
  width_ = static_cast<float>(script.Int(CEffectScript::kProperties, "Width", 1));
  height_ = static_cast<float>(script.Int(CEffectScript::kProperties, "Height", 1));
  animationTime_ = static_cast<float>(script.Int(kBubble, "AnimTime", 250)) / 1000.0f;
  // The clamp keeps the row computed below inside the table, whatever count the script gives.
  const std::uint32_t bubbles = std::min(script.Unsigned(kBubble, "NumBubbles", 0), kMaxBubbles);
  CVideoManager& video = GameServices::Video();
  for (std::uint32_t b = 0; b < bubbles; ++b) {
    const std::string n = std::to_string(b);
    const std::string stem = script.String(kBubble, "Loc" + n) + script.String(kBubble, "ID" + n);
    const std::string format = script.String(kBubble, "Fmt" + n);
    for (std::uint32_t frame = 1; frame <= kFrames; ++frame) {
      const std::int32_t normal = video.LoadTexture(FrameName(stem, frame, ".", format));
      // Frames are numbered from 1 in the file names but from 0 in the table.
      if (b < kFadingBubbles) {
        frames_[2 * b][frame - 1] = normal;
        frames_[2 * b + 1][frame - 1] = video.LoadTexture(FrameName(stem, frame, "_fade.", format));
      } else {
        // Bubble 7 lands in row 14, right after the fading pair 12 and 13 of bubble 6, and bubble
        // 13 in row 20, the last one.
        frames_[b + kFadingBubbles][frame - 1] = normal;
      }
    }
  }
}

void CThoughtBubbleEffect::CopyTo(IEffect& target) const {
  // A target of another class is left untouched, and so is the object itself, whose running state
  // would otherwise be reset.
  if (auto* const to = dynamic_cast<CThoughtBubbleEffect*>(&target); to != nullptr && to != this) {
    to->frames_ = frames_;
    to->width_ = width_;
    to->height_ = height_;
    to->animationTime_ = animationTime_;
    to->frame_ = 0;
    to->entry_ = 0;
    to->frameTimer_ = 0.0f;
  }
}

void CThoughtBubbleEffect::Update(float frameTime) {
  frameTimer_ += frameTime;
  if (frameTimer_ >= kFrameStep) {
    // The timer restarts from zero, so one call moves on by at most one frame, however long
    // frameTime is.
    frameTimer_ = 0.0f;
    frame_ = frame_ + 1 < kFrames ? frame_ + 1 : 0;
  }
}

void CThoughtBubbleEffect::SetAlpha(std::uint32_t value) {
  if (CRenderInstance* const instance = GetRenderInstance()) {
    instance->ambient.a = static_cast<float>(std::min<std::uint32_t>(value, 255)) / 255.0f;
  }
}

void CThoughtBubbleEffect::ShowIndexError() {
  plat::ShowMessageBox("Error", "Thought bubble error: index out of range", plat::kMessageBoxOk);
}

void CThoughtBubbleEffect::SelectEntry(std::uint32_t entry) {
  if (entry >= kEntries) {
    ShowIndexError();
    return;
  }
  entry_ = entry;
  frame_ = 0;
}

std::int32_t CThoughtBubbleEffect::CurrentTexture() const {
  // Both indices are tested before the lookup, because the array's operator[] does no checking of
  // its own.
  if (entry_ >= kEntries || frame_ >= kFrames) {
    return -1;
  }
  return frames_[entry_][frame_];
}

void CThoughtBubbleEffect::Render() {
  const CRenderInstance* const instance = GetRenderInstance();
  const std::int32_t texture = CurrentTexture();
  // Without a picture of its own the sprite would show whichever picture the shared
  // effect file was last given, another retiree's thought or a particle's.
  if (instance == nullptr || texture == -1) {
    return;
  }
  DrawEffectSprite(*instance, view_, projection_, texture, width_, height_);
}
