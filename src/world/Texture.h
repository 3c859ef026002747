#pragma once
// Textures of meshes, read from TGA files: for the software rasterizer a memory image in the
// screen's format (colour-mapped files optionally mip-mapped, or kept as indices with shade rows),
// for Direct3D a texture surface in one of the display's texture formats.
//
// A texture that cannot be found (or read) becomes a plain white 32 x 32 texture with a warning in
// the trace; the scene still loads.
#include <cstdint>
#include <map>
#include <string>

#include "common/Strn.h"
#include "framework/DirectDraw.h"
#include "geometry3d/DbRecords.h"
#include "image/Image.h"
#include "image/PixelFormat.h"

class CTexture {
 public:
  // Empty until the Direct3D form is loaded.
  Vexagen::CDirectDrawSurface surface;
  // Empty until the software form is loaded.
  CMipImage image;
};

// One texture of a table, by file name; destroyed image first, then surface, then name.
struct CTextureEntry {
  std::string name;
  CTexture texture;
};
using CTextureTable = std::map<std::string, CTextureEntry>;

// Material bits read here.
inline constexpr uint32_t kMaterialColorKeyed = 0x1;
inline constexpr uint32_t kMaterialSoftMipMap = 0x40000;

// Loads the texture a scene-database material names (its third name), honouring its colour-key
// and software mip-map bits. A value object: each load gets a copy.
class CMaterialTextureLoader {
 public:
  // The display's current formats (ScreenPixelFormat, KeyedTexturePixelFormat).
  CMaterialTextureLoader(const CStrn& folder, bool forceSoftware);
  CMaterialTextureLoader(const CPixelFormat& plainFormat, const CPixelFormat& keyedFormat,
                         const CStrn& folder, bool forceSoftware);

  // Names the entry after the texture, then loads the software form when SoftwareRendering or
  // force software is set, else the surface form.
  void Load(const CDbMaterial& material, CTextureEntry& entry) const;
  // True when the file was read; false when it was replaced by the white texture.
  bool LoadSoft(const CDbMaterial& material, CMipImage& image) const;
  bool LoadSurface(const CDbMaterial& material, Vexagen::CDirectDrawSurface& surface) const;

  CPixelFormat m_PlainFormat;
  CPixelFormat m_KeyedFormat;
  // Ends with a backslash.
  CStrn m_Folder;
  bool m_bForceSoftware = false;
};

// Loads a texture by file name with a colour-key choice of its own (the renderer's shadows).
class CNamedTextureLoader {
 public:
  void Load(const char* fileName, CTextureEntry& entry) const;
  bool LoadSoft(const char* fileName, CMipImage& image) const;
  bool LoadSurface(const char* fileName, Vexagen::CDirectDrawSurface& surface) const;

  CPixelFormat m_PlainFormat;
  CPixelFormat m_KeyedFormat;
  CPixelFormat m_AlphaFormat;
  bool m_bColorKeyed = false;
  CStrn m_Folder;
  bool m_bForceSoftware = false;
};

// Rows of a software palette: 35 rows of 16-bit pixels, one column per entry. Row 0 holds the
// entries in the plain format; rows 1 and 2, read as one row of 32-bit words, the entries as
// x8r8g8b8; rows 3 to 34 the 32 shade levels k = 0..31 of each entry (k / 32 of its colour).
// Palettes of another depth or with fewer rows are left alone.
void BuildShadeTable(CImage& palette, const CPixelFormat& plainFormat);

// Mip levels of a software texture with the mip-map bit: the halvings of the smaller side down
// to 1, plus one, less two (256 gives 7 levels, down to 4 x 4); one level below 4 pixels.
uint32_t SoftMipLevels(uint32_t width, uint32_t height);
