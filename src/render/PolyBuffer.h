#pragma once
// The Direct3D polygon buffer: pre-transformed, pre-lit vertices of any number of convex
// polygons, each added as a fan and turned into independent triangles as it comes, drawn with one
// DrawPrimitive per flush. A colour rule gives every vertex the buffer colour, or only its alpha.
//
// Protocol: BeginFan before the first vertex of each polygon; for each vertex write its colours
// and texture coordinates into Current() (or SetUV0/SetUV1), then AddVertex. Flush before every
// change of device state, so that each triangle draws with the states current when it was added.
//
// The fan v0, v1, v2, v3, v4 ... becomes (v0, v1, v2), (v2, v0, v3), (v3, v0, v4), ...: three
// records for the first triangle, three more for every further vertex.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "geometry3d/Color.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"

class CD3DPolyBuffer {
 public:
  using Vertex = platform::GameVertex;  // vertex format 0x2c4, 40 bytes
  static constexpr uint32_t kCapacity = 65535;
  static constexpr uint32_t kVertexFormat = platform::kGameVertexFormat;
  // Do not update extents, do not light.
  static constexpr uint32_t kDrawFlags =
      platform::D3DDP_DONOTUPDATEEXTENTS | platform::D3DDP_DONOTLIGHT;

  CD3DPolyBuffer();
  CD3DPolyBuffer(const CD3DPolyBuffer&) = delete;
  CD3DPolyBuffer& operator=(const CD3DPolyBuffer&) = delete;

  // The device the flushes draw on (not owned); null, the default, draws on the framework's
  // current 3D device.
  void SetDevice(platform::IDirect3DDevice* device) { m_pDevice = device; }
  // The device a flush would draw on now; null without one.
  platform::IDirect3DDevice* Device() const;

  // The vertex being built.
  Vertex& Current() { return *m_pCursor; }
  void SetUV0(float u, float v) {
    m_pCursor->tu = u;
    m_pCursor->tv = v;
  }
  void SetUV1(float u, float v) {
    m_pCursor->tu2 = u;
    m_pCursor->tv2 = v;
  }
  // Packs c into the diffuse or the specular word of the vertex being built (CColor::ToARGB).
  void SetDiffuse(const CColor& c) { m_pCursor->diffuse = c.ToARGB(); }
  void SetSpecular(const CColor& c) { m_pCursor->specular = c.ToARGB(); }
  // Buffer colour := argb; buffer alpha := argb & 0xff000000.
  void SetColor(uint32_t argb) {
    m_nColor = argb;
    m_nAlpha = argb & 0xff000000u;
  }

  // Starts a polygon. A fan of fewer than three vertices left open is dropped: it has no
  // triangle, and drawing its records would shift every later triangle.
  void BeginFan();
  // Completes the vertex being built at (x, y, z, rhw) under the colour rule and adds it to the
  // open fan. A full buffer draws its finished triangles first and carries the open fan on.
  void AddVertex(float x, float y, float z, float rhw);
  // A polygon of exactly three vertices written straight into its three records: BeginFan,
  // then the caller fills TriangleSlots()[0..2] (position, colours, texture coordinates) and
  // calls EndTriangle, which applies the colour rule. The records are those of BeginFan and three
  // AddVertex calls; the caller makes room first (Count() + 3 <= kCapacity).
  Vertex* TriangleSlots() { return m_pCursor; }
  void EndTriangle() {
    Vertex* v = m_pCursor;
    for (int k = 0; k < 3; ++k) {
      if (m_bColorMode)
        v[k].diffuse = m_nColor;
      else if (m_bAlphaOnly)
        v[k].diffuse = (v[k].diffuse & 0x00ffffffu) | m_nAlpha;
    }
    // The polygon is closed: the next one begins with BeginFan.
    m_pCursor += 3;
    m_nFanVertices = 0;
  }
  // EndTriangle for count triangles written one after another from TriangleSlots() (the caller
  // makes room for all of them first).
  void EndTriangles(uint32_t count) {
    Vertex* v = m_pCursor;
    Vertex* const end = v + 3 * size_t(count);
    if (m_bColorMode) {
      for (; v < end; ++v) v->diffuse = m_nColor;
    } else if (m_bAlphaOnly) {
      for (; v < end; ++v) v->diffuse = (v->diffuse & 0x00ffffffu) | m_nAlpha;
    }
    m_pCursor = end;
    m_nFanVertices = 0;
  }
  // A fan of count (3 or more) vertices written from TriangleSlots() as its count - 2 triangles
  // (v0, v1, v2), (v2, v0, v3), (v3, v0, v4), ...: the records BeginFan and count AddVertex calls
  // leave, and the fan left open as they leave it. The caller makes room first.
  void EndFan(uint32_t count) {
    const Vertex* first = m_pCursor;
    EndTriangles(count - 2);
    m_FanFirst = *first;
    m_nFanVertices = count;
  }
  // The same with z := 1 - z and rhw := z.
  void AddVertexFlipZ(float x, float y, float z) { AddVertex(x, y, 1.0f - z, z); }
  // Draws the finished triangles (one DrawPrimitive, nothing when there are none) and empties
  // the buffer. An unfinished fan is dropped; an open fan of three or more vertices goes on with
  // the next AddVertex. Modes and colours stay.
  void Flush();
  // Empties the buffer without drawing (a pass begins).
  void Reset();

  // Records waiting to be drawn (the open fan's included) and the first of them.
  uint32_t Count() const { return uint32_t(m_pCursor - m_pStart); }
  const Vertex* Records() const { return m_pStart; }
  // Vertices in the open fan.
  uint32_t FanVertices() const { return m_nFanVertices; }

  uint32_t m_nColor = 0;
  uint32_t m_nAlpha = 0;
  // 1: every added vertex gets the buffer colour as its diffuse colour.
  uint8_t m_bColorMode = 0;
  // 1 (with colour mode 0): every added vertex keeps its red, green and blue, alpha := the
  // buffer alpha.
  uint8_t m_bAlphaOnly = 0;

 private:
  // Draws [m_pStart, end) and moves what is still open (the vertex being built, the open fan,
  // or for a fan past its third vertex the previous vertex) to the front. keepUnfinished keeps a
  // fan of one or two vertices instead of dropping it.
  void Drain(Vertex* end, bool keepUnfinished);
  void Draw(const Vertex* first, uint32_t count) const;

  // One record before the start (the previous vertex of a fan carried over a flush), the
  // kCapacity records, one record after them (the vertex being built when they are full).
  std::unique_ptr<Vertex[]> m_Block;
  Vertex* m_pStart = nullptr;
  Vertex* m_pCursor = nullptr;
  // The open fan's first vertex, kept apart so that a fan survives a flush.
  Vertex m_FanFirst{};
  uint32_t m_nFanVertices = 0;
  platform::IDirect3DDevice* m_pDevice = nullptr;
};
