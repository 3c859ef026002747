#pragma once
// A pre-rendered background: the picture and the depth buffer of one camera's view of a decor
// module, with the view itself (camera position, target, field of view) and the background's
// animated sprites. It fills the images the background manager shares between all backgrounds:
// the colour image, the depth image and, for shadow type 2, the shadow depth image.
//
// Files (folder + name + extension):
//   depth:   ".zbf3" (packed, kept in memory once read), else ".zbf#", else ".zbf" (raw: the
//            36-byte view record, then width x height float32 reciprocal depths, rows from the top)
//   picture: ".tgp" (packed r5g6b5 rows, kept in memory once read), else ".tga"
//   sprites: name + "BG0".."BG9" and name + "FG0".."FG9", ".spr" banks, any of them missing.
//
// Load states: 0 nothing read; 3 the depth has just been read and the shared images hold this
// background; 2 loaded once, the shared images must be refilled before use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "geometry3d/Vector.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "image/Tgp.h"
#include "render/Zbf3.h"

class CSpriteMan;

// The packed depth a background keeps: the header of its ".zbf3" file and the payload after it.
struct CWarpPackedDepth {
  CZbf3Header header;
  std::unique_ptr<uint8_t[]> payload;
  size_t size = 0;
  // The 16-bit depth of each whole sample 0..65535, made at the first decoding.
  std::unique_ptr<uint16_t[]> d16;
};

class CWarp : public CNode {
 public:
  enum : int32_t { kStateCreated = 0, kStateLoaded = 2, kStateFilled = 3 };

  // Made by the background manager, which owns the images, the folder text and the sprite
  // slots; the background writes into them but owns none of them.
  CWarp(const char* name, CMipImage* colour, CMipImage* depth, CMipImage* shadowDepth,
        const CPixelFormat& colourFormat, const CPixelFormat& depthFormat, int32_t width,
        int32_t height, const CStrn* folder, int32_t shadowType, CSpriteMan** foregroundSlot,
        CSpriteMan** backgroundSlot);
  ~CWarp() override;

  // Makes the background ready and fills the shared images (see the load states above).
  bool Load();
  // Reads the raw depth file again and fills the depth image; state 3 on success.
  bool LoadRaw();
  bool LoadZBuff();
  // Reads the ".zbf3" file into the kept packed depth; false (with a trace line naming the file)
  // for a file shorter than its header or a size of 0 or not a multiple of 4.
  bool LoadPacked();
  // Decodes the kept packed depth into the depth image (and the shadow depth image for shadow
  // type 2). True when there is nothing to decode; false, with a trace line and the depth image
  // left as it was, when the payload does not decode.
  bool Unpack();
  // Reads the picture: a ".tgp" is kept packed (filled later by UnpackTexture), a ".tga" fills
  // the colour image at once.
  bool LoadTexture();
  // Unpacks the kept ".tgp" data into the colour image; true when there is nothing to unpack,
  // false (with a trace line) when the data do not unpack to the picture's pixels.
  bool UnpackTexture();
  // New background and foreground sprite sets in the manager's slots; always true.
  bool LoadSprites();
  void SetShadowType(int32_t type);

  // The format raw depth samples are read in: d32.
  static CPixelFormat GetDepthFormat() { return CPixelFormat(PFID_D32); }
  // A reciprocal depth w = 1/z as a 16-bit depth: 0 at the near plane (100), 65535 at the far
  // plane (10000) and beyond.
  static uint16_t DepthToD16(float w);
  // The same for a row of samples, as fast as plain arithmetic allows; the results are those of
  // DepthToD16.
  static void DepthRowToD16(const float* w, uint16_t* out, size_t count);
  // Nearest-neighbour resampling of 32-bit samples; pitches in samples.
  static void Resample(uint32_t* target, uint32_t targetWidth, uint32_t targetHeight,
                       ptrdiff_t targetPitch, const uint32_t* source, uint32_t sourceWidth,
                       uint32_t sourceHeight, ptrdiff_t sourcePitch);

  int32_t GetLoadState() const { return m_nLoadState; }
  void SetLoadState(int32_t state) { m_nLoadState = state; }
  int32_t GetShadowType() const { return m_nShadowType; }
  const CVector& GetPosCam() const { return m_vPosCam; }
  const CVector& GetTargetCam() const { return m_vTargetCam; }
  float GetFov() const { return m_fFov; }
  bool IsDepthPacked() const { return m_bPackedDepth; }
  bool IsPicturePacked() const { return m_bPackedPicture; }
  const CWarpPackedDepth* GetPackedDepth() const { return m_pPackedDepth.get(); }

 private:
  // folder + name + extension
  std::string FileName(const char* extension) const;
  // Whether folder + name + ".zbf3" is on one of the data channels.
  bool HasPackedDepth() const;
  void MakeD16Depth();
  // Converts reciprocal depths (the depth image's size) into the 16-bit depth image; with the
  // packed depth, the values are its decoder's whole samples.
  void WriteD16(const float* samples, const CWarpPackedDepth* packed = nullptr);
  // Fills the shadow depth image (re-created in z32) from reciprocal depths of the given size.
  void FillShadowDepth(const float* samples, uint32_t width, uint32_t height);

  CMipImage* m_pColour;
  CMipImage* m_pDepth;
  CMipImage* m_pShadowDepth;
  CPixelFormat m_pfColour;
  CPixelFormat m_pfZB;
  [[maybe_unused]] int32_t m_nWidth;
  [[maybe_unused]] int32_t m_nHeight;
  const CStrn* m_pFolder;
  CVector m_vPosCam;
  CVector m_vTargetCam;
  float m_fFov = 0.0f;
  int32_t m_nShadowType;
  int32_t m_nLoadState = kStateCreated;
  CSpriteMan** m_ppForeground;
  CSpriteMan** m_ppBackground;
  bool m_bPackedDepth = false;
  bool m_bPackedPicture = false;
  // The whole ".tgp" file (header and packed rows) and its header.
  std::vector<uint8_t> m_PackedPicture;
  TgpHeader m_TgpHeader;
  std::unique_ptr<CWarpPackedDepth> m_pPackedDepth;
};
