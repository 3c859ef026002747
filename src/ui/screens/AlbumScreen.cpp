/*
 * Forwards the front end's album calls to the one game-database book it owns.
 */
#include "ui/screens/AlbumScreen.h"

#include "ui/screens/IntBD.h"

namespace ui {

CAlbumScreen::CAlbumScreen(const char* baseFolder, const char* fontName, int32_t fontSize,
                           const char* catalogFolder)
    : m_pBook(std::make_unique<CIntBaseJeu>(baseFolder, fontName, fontSize, true, false,
                                            catalogFolder)) {}

// Defined here because unique_ptr needs the complete CIntBaseJeu type to delete the book.
CAlbumScreen::~CAlbumScreen() = default;

void CAlbumScreen::UnlockAll() { m_pBook->UnlockFinishedGame(); }

void CAlbumScreen::Restore() { m_pBook->Restore(); }

void CAlbumScreen::RunModal() { m_pBook->DoModal(); }

}  // namespace ui
