#pragma once

#include "engine/core/IGameState.h"

#include <functional>
#include <string>
#include <vector>

namespace quill::test {

// A game state that writes every call into a shared log ("name.Enter", ...), with
// optional actions run inside its calls.
class RecordingState final : public IGameState {
public:
  RecordingState(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

  void Enter() override { Note("Enter", onEnter); }
  void Input() override { Note("Input", onInput); }
  void Update(float frameTime) override {
    frameTimes.push_back(frameTime);
    Note("Update", onUpdate);
  }
  void Render() override { Note("Render", onRender); }
  void Exit() override { Note("Exit", onExit); }

  std::function<void()> onEnter, onInput, onUpdate, onRender, onExit;
  std::vector<float> frameTimes;

private:
  void Note(const char* what, const std::function<void()>& action) {
    log_.push_back(name_ + "." + what);
    if (action) {
      action();
    }
  }

  std::string name_;
  std::vector<std::string>& log_;
};

} // namespace quill::test
