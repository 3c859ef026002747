#pragma once
// The software rasterizer as the mesh renderer drives it: the RasterState calls, the locks of the
// texture and palette images, and the shared polygon list (Raster.vertices). Every call goes to
// the RasterState given at construction; a test derives from it to record the calls.
#include <cstdint>

#include "geometry3d/Color.h"
#include "image/Image.h"
#include "raster/RasterContext.h"
#include "raster/RasterRoutines.h"
#include "raster/RasterState.h"

class CMeshRasterState {
 public:
  explicit CMeshRasterState(RasterState& state) : m_State(state) {}
  virtual ~CMeshRasterState() = default;
  CMeshRasterState(const CMeshRasterState&) = delete;
  CMeshRasterState& operator=(const CMeshRasterState&) = delete;

  RasterState& State() { return m_State; }

  virtual void LockImage(CImage& image, uint32_t mode, uint32_t level) { image.Lock(mode, level); }
  // Clears the image's lock bits, then ends its lock.
  virtual void UnlockImage(CImage& image) { image.UnlockAll(); }

  virtual void SetColor(uint32_t argb) { m_State.SetColor(argb); }
  virtual void SetTexture(CImage* image) { m_State.SetTexture(image); }
  virtual void SetPalette(CImage* image) { m_State.SetPalette(image); }
  virtual void SetColorKey(uint32_t argb) { m_State.SetColorKey(argb); }
  virtual void SetColorKeyIndex(int index) { m_State.SetColorKeyIndex(index); }
  virtual void SetBlendFactors(const CColor& c) { m_State.SetBlendFactors(c.r, c.g, c.b, c.a); }
  // With the state's own processor class.
  virtual void SelectRoutine(uint32_t flags) { m_State.SelectRoutine(flags); }
  // The feature flags of the routine selected last.
  virtual uint32_t RoutineFlags() const { return Raster.curFlags; }
  // True when the selection fell to record 0 (the wireframe row a request no row serves gets).
  virtual bool SelectedRecordZero() const { return m_State.routine == &RasterRoutineTable[0]; }

  // The clip outcodes (flags & 0x3f) of the face whose polygon is built next.
  void SetClipWord(uint32_t word) { m_nClipWord = word; }
  uint32_t ClipWord() const { return m_nClipWord; }

  // The polygon in Raster's vertex list (three vertices or more): through the state, for the
  // routines that carry 0x40000000, or straight through the selected routine's polygon entry.
  virtual void DrawTriangle() { m_State.DrawTriangle(); }
  virtual void DrawPolygon() {
    if (Raster.triangleRoutine) Raster.triangleRoutine();
  }
  // Draws the vertex list by the rule above; fewer than three vertices draw nothing.
  void DrawRasterPolygon() {
    if (Raster.VertexCount() < 3) return;
    if (RoutineFlags() & RASTER_DRAW_THROUGH_STATE)
      DrawTriangle();
    else
      DrawPolygon();
  }

 private:
  RasterState& m_State;
  uint32_t m_nClipWord = 0;
};
