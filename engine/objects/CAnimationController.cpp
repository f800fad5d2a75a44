#include "engine/objects/CAnimationController.h"

#include "engine/render/CAnimationClip.h"

#include <algorithm>
#include <cmath>

namespace {

std::size_t NodeCount(const CAnimationClip* clip) {
  if (clip == nullptr || clip->keyframes.empty()) {
    return 0;
  }
  return clip->keyframes.front().nodes.size();
}

} // namespace

void CAnimationController::Init(CAnimationClip* clip) {
  // From the game's pool; without room an instance stays null.
  current_ = MakePooled<CAnimationInstance>();
  next_ = MakePooled<CAnimationInstance>();
  if (current_) {
    current_->SetClip(clip);
  }
  if (next_) {
    // Room for the node list of the first blend, which comes in the middle of play.
    next_->nodes.reserve(NodeCount(clip));
  }
  if (clip != nullptr) {
    output_.assign(NodeCount(clip), CAnimationFrame());
  }
  blending_ = false;
}

void CAnimationController::SetAnimation(CAnimationClip* clip) {
  blendDuration_ = 0.0;
  blendElapsed_ = 0.0;
  if (clip != nullptr) {
    output_.resize(NodeCount(clip));
  }
  if (current_) {
    current_->SetClip(clip);
  }
  if (next_) {
    next_->SetClip(nullptr);
  }
  blending_ = false;
}

void CAnimationController::BlendTo(float duration, CAnimationClip* clip) {
  // Without a second instance (the pool had no room for it at Init) there is nothing to
  // fade into, and a fade begun anyway would hand the playing clip's place to the missing
  // instance at the next request: the object would stand still for good. It cuts instead.
  if (!next_) {
    SetAnimation(clip);
    return;
  }
  blendElapsed_ = 0.0;
  // No elapsed time reaches a length that is not a number: the fade would never end, and
  // its fraction would put NaN into every joint. Such a fade is a cut at the next update.
  blendDuration_ = std::isnan(duration) ? 0.0 : duration;
  if (blending_) {
    std::swap(current_, next_);
  }
  next_->SetClip(clip);
  blending_ = true;
}

void CAnimationController::Advance(CAnimationInstance& instance, float dt) {
  instance.time = static_cast<float>(instance.time + dt);
  if (instance.clip != nullptr) {
    instance.WrapTime();
  }
}

void CAnimationController::Update(float dt, const CMatrix& world) {
  if (!current_) {
    return;
  }
  // A step that is no finite number moves nothing: added to the fade's elapsed time it
  // would stop the fade from ever ending or make its fraction NaN for good.
  if (!std::isfinite(dt)) {
    dt = 0.0f;
  }
  blendElapsed_ += dt;
  // One inverse for every clip sampled at this world.
  const CMatrix inverseWorld = CAnimationInstance::InverseWorld(world);
  Advance(*current_, dt);
  current_->Sample(world, inverseWorld);

  if (blending_ && next_) {
    Advance(*next_, dt);
    if (blendElapsed_ >= blendDuration_) {
      blending_ = false;
      std::swap(current_, next_);
      current_->Sample(world, inverseWorld);
      next_->SetClip(nullptr);
    } else {
      next_->Sample(world, inverseWorld);
    }
  }

  const std::vector<CAnimationFrame>& pose = current_->nodes;
  if (output_.size() < pose.size()) {
    output_.resize(pose.size());
  }
  if (blending_ && next_) {
    float f = static_cast<float>(blendElapsed_) / static_cast<float>(blendDuration_);
    // An endless fade whose elapsed time has gone past the floats gives infinity over
    // infinity: no way into the fade yet, rather than NaN in every joint.
    f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    const std::vector<CAnimationFrame>& target = next_->nodes;
    for (std::size_t i = 0; i < pose.size(); ++i) {
      if (i < target.size()) {
        target[i].combined.Lerp(pose[i].combined, f, output_[i].combined);
        // Two finite poses far apart overflow in their difference; such a joint stands
        // in the bind pose, as one whose own pose overflows does.
        if (!output_[i].combined.IsFinite()) {
          output_[i].combined.SetIdentity();
        }
      } else {
        output_[i].combined = pose[i].combined;
      }
    }
  } else {
    for (std::size_t i = 0; i < pose.size(); ++i) {
      output_[i].parent = pose[i].parent;
      output_[i].children = pose[i].children;
      output_[i].combined = pose[i].combined;
      output_[i].local = pose[i].local;
      output_[i].flag = pose[i].flag;
    }
  }
}
