// Placeholder for the cinematic player of the game task.
#include "app/AppServices.h"
#include "app/Config.h"
#include "app/Game.h"

// Creates the player, and only after Init succeeds runs and closes it; a null player ends the call
// silently. A 640-wide display selects the font's size640, while a missing display falls back to
// size800.
void CGame::PlayMovie(const char* name) {
  IAppDisplay* display = AppServices().display;
  const bool small = display != nullptr && display->Exists() && display->Width() == 640;
  std::unique_ptr<IAppMovie> player = AppVideo().CreatePlayer(800, 600, 800, 432);
  if (!player) return;
  CStrn font;
  int32_t size640 = 0, size800 = 0;
  CConfig::GetFontSizes(CConfig::FONT_MOVIE, font, size640, size800);
  if (player->Init(CConfig::GetMoviesPath(), name, 0, CConfig::GetCatalogPath(),
                   CConfig::GetCatalogPath(), font, small ? size640 : size800, 25,
                   CConfig::SubTitles ? 1 : 0)) {
    player->Run();
    player->Close();
  }
}
