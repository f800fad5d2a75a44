#pragma once

// A game state: a singleton that the game object stacks. Enter builds what the state
// shows, Exit tears it down; Input and Update run for the top state only.
class IGameState {
public:
  virtual void Enter() = 0;
  virtual void Input() = 0;
  virtual void Update(float frameTime) = 0;
  virtual void Render() = 0;
  virtual void Exit() = 0;

protected:
  ~IGameState() = default;
};
