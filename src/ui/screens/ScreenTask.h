#pragma once
// One full-screen picture shown as a task: the covers shown while a disc is asked for or the
// voices are copied, and the base of the puzzle scenes. With fades it cross-fades in from what
// the screen showed and, after a click, back out to it; it can end its modal run once done.
#include <cstdint>

#include "common/Strn.h"
#include "framework/GTask.h"
#include "image/Image.h"
#include "render/Fade16.h"
#include "ui/screens/ScreenDisplay.h"

class CScreenTask : public GTask {
 public:
  // States of the picture.
  enum : int32_t { kFadingIn = 0, kShown = 1, kFadingOut = 2, kFadedOut = 3 };

  // The task's name is the picture's file name in `folder`. useFade: cross-fade in and out;
  // endOnClick: a left release asks for the end; endWhenDone: the modal run ends (result 1) once
  // faded out, or without fades at the click; redrawShown: with fades, the picture is drawn again
  // on every frame once shown.
  CScreenTask(const char* folder, const char* name, bool useFade, bool endOnClick, bool endWhenDone,
              bool redrawShown);
  ~CScreenTask() override;

  // Takes the screen for the fade when fading, then loads the picture; false when it cannot.
  bool Init() override;
  int Run() override;
  bool Render() override;
  // Notes the click (when asked to) and passes it on.
  bool OnLButtonUp(int x, int y, uint32_t modifiers) override;
  // Fades in again over what the screen shows now.
  virtual void Reset();

  // Loads folder + name; false, with a warning, when it cannot.
  bool Load();
  // A 1000 ms fade, and the snapshot of the screen taken now.
  void PrepareFade();

  CStrn folder;
  CFade16 fade;
  CMipImage snapshot;
  CMipImage picture;
  int32_t state = kFadingIn;
  bool clicked = false;
  bool useFade;
  bool endOnClick;
  bool endWhenDone;
  bool redrawShown;
  bool fading = false;

 private:
  // The snapshot at the display's size and format, made when there is none yet.
  void MakeSnapshot();
};
