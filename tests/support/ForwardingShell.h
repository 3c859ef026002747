/*
 * Hands calls on the shell interface to another shell and returns its answers unchanged, so code
 * given this object acts on the inner shell's tasks, mouse and cursor. No state is kept here but
 * the reference. Calls the inner shell makes on itself stay inside it and don't reach a derived
 * class's overrides.
 */
#pragma once
// The program's interface shell passed through whole: a test derives from it and overrides the
// calls it notes, each passing the call on as well.
#include "ui/widgets/GestionInt.h"

namespace testsupport {

// The inner reference is private, so an override passes its call on through the ForwardingShell
// method it replaces.
class ForwardingShell : public ui::IInterfaceShell {
 public:
  explicit ForwardingShell(ui::IInterfaceShell& inner) : m_inner(inner) {}
  GTask* FindTaskById(int32_t id) override { return m_inner.FindTaskById(id); }
  GTask* FindModalTaskById(int32_t id) override { return m_inner.FindModalTaskById(id); }
  uint8_t AddTask(GTask* task, bool super, bool modal, bool exitOnFailure) override {
    return m_inner.AddTask(task, super, modal, exitOnFailure);
  }
  void RemTask(GTask* task) override { m_inner.RemTask(task); }
  bool HasMouseTask() override { return m_inner.HasMouseTask(); }
  bool IsWaitCursor() override { return m_inner.IsWaitCursor(); }
  void SetWaitCursor(bool on) override { m_inner.SetWaitCursor(on); }
  void GetMousePosition(int32_t& x, int32_t& y) override { m_inner.GetMousePosition(x, y); }
  int32_t CursorHeight() override { return m_inner.CursorHeight(); }
  void SetCursor(int32_t kind) override { m_inner.SetCursor(kind); }
  void ShowMouse(bool on) override { m_inner.ShowMouse(on); }
  void CreateCursorSprite(const char* name, int32_t id) override {
    m_inner.CreateCursorSprite(name, id);
  }
  void DeleteCursorSprite(int32_t id) override { m_inner.DeleteCursorSprite(id); }
  void DrawCursorSprite(int32_t id, CImage& target, int32_t x, int32_t y) override {
    m_inner.DrawCursorSprite(id, target, x, y);
  }

 private:
  // Not owned: the inner shell has to outlive this object.
  ui::IInterfaceShell& m_inner;
};

}  // namespace testsupport
