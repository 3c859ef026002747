#pragma once
// The home menu's album: the game-database book shown modally by the front end's sequencer.
#include <cstdint>
#include <memory>

#include "ui/screens/Accueil.h"

class CIntBaseJeu;

namespace ui {

class CAlbumScreen : public IAlbumScreen {
 public:
  // As the game task builds its book: transitions on, no reset.
  CAlbumScreen(const char* baseFolder, const char* fontName, int32_t fontSize,
               const char* catalogFolder);
  ~CAlbumScreen() override;

  void UnlockAll() override;
  void Restore() override;
  void RunModal() override;

  CIntBaseJeu& Book() { return *m_pBook; }

 private:
  std::unique_ptr<CIntBaseJeu> m_pBook;
};

}  // namespace ui
