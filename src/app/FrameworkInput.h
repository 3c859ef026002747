#pragma once
// The input router's source over the framework's input pump: key states, the last key, the
// pointer and its buttons, and the five hooks.
#include "framework/GTask.h"

class CFrameworkInputSource : public IInputSource {
 public:
  bool IsKeyDown(int keyCode) override;
  int LastKeyCode() override;
  int LastKeyCharacter() override;
  int MouseX() override;
  int MouseY() override;
  uint32_t MouseButtons() override;
  uint32_t MouseButtonsChanged() override;
  void SetMouseSensitivity(float x, float y) override;
  void InstallHooks(const Hooks& hooks) override;
  void Dispatch() override;
};

// The one instance the shell installs at start-up.
CFrameworkInputSource& FrameworkInput();
