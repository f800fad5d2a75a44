#pragma once

#include "engine/effects/CEffectBase.h"

#include <array>
#include <cstdint>

// The bubble over a retiree ("thoughtbubble" scripts): a table of three-frame
// animations, one entry per thought, of which the owner selects one; the effect cycles
// its three frames every 0.15 s whether drawn or not. It never ends by itself.
//
// The script's first seven bubbles fill two entries each (2b with the normal frames,
// 2b + 1 with the fading ones), the next seven one each (b + 7, normal frames only).
// Further bubbles do not fit and are not read; entries no bubble filled hold -1. An
// entry or frame out of range, or a frame of -1, draws nothing.
class CThoughtBubbleEffect final : public CEffectBase {
public:
  static constexpr std::uint32_t kEntries = 21;
  static constexpr std::uint32_t kFrames = 3;
  static constexpr std::uint32_t kMaxBubbles = 14;
  static constexpr std::uint32_t kFadingBubbles = 7;
  static constexpr float kFrameStep = 0.15f;

  using FrameTable = std::array<std::array<std::int32_t, kFrames>, kEntries>;

  CThoughtBubbleEffect();

  void Update(float frameTime) override;
  void Render() override;
  void Load(std::string_view scriptPath) override;
  void CopyTo(IEffect& target) const override;

  // The alpha of the render instance's ambient colour: min(value, 255) / 255.
  void SetAlpha(std::uint32_t value);
  // The "Error" box of an entry past the table.
  static void ShowIndexError();
  // Shows `entry` from its first frame; an entry past the table shows the index error
  // box instead and changes nothing.
  void SelectEntry(std::uint32_t entry);

  std::uint32_t Entry() const { return entry_; }
  std::uint32_t Frame() const { return frame_; }
  const FrameTable& Frames() const { return frames_; }
  // The owner draws the bubble larger from the top-down view.
  void SetSize(float width, float height) {
    width_ = width;
    height_ = height;
  }
  float Width() const { return width_; }
  float Height() const { return height_; }
  float AnimationTime() const { return animationTime_; }
  // The texture drawn now, or -1 (nothing filled, or out of range).
  std::int32_t CurrentTexture() const;

private:
  FrameTable frames_;
  std::uint32_t frame_ = 0;
  std::uint32_t entry_ = 0;
  float width_ = 5.0f;
  float height_ = 5.0f;
  float animationTime_ = 0.0f;
  float frameTimer_ = 0.0f;
};
