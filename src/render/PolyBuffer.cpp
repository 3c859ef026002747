/*
 * Turns fans of screen-space vertices into a triangle list held in one block, and sends it to the
 * device when flushed or when the block fills. The cursor marks the record being built, and the
 * fan's vertex count tells Drain what must survive at the front of the block. Without a device the
 * records are discarded.
 */
#include "render/PolyBuffer.h"

#include <algorithm>

#include "framework/Direct3D.h"

CD3DPolyBuffer::CD3DPolyBuffer()
    : m_Block(new Vertex[kCapacity + 2]()), m_pStart(m_Block.get() + 1), m_pCursor(m_pStart) {}

platform::IDirect3DDevice* CD3DPolyBuffer::Device() const {
  return m_pDevice ? m_pDevice : Vexagen::D3DDeviceInterface.get();
}

void CD3DPolyBuffer::BeginFan() {
  if (m_nFanVertices > 0 && m_nFanVertices < 3) {
    const Vertex building = *m_pCursor;
    m_pCursor -= m_nFanVertices;
    *m_pCursor = building;
  }
  m_nFanVertices = 0;
}

void CD3DPolyBuffer::AddVertex(float x, float y, float z, float rhw) {
  Vertex* v = m_pCursor;
  v->sx = x;
  v->sy = y;
  v->sz = z;
  v->rhw = rhw;
  if (m_bColorMode)
    v->diffuse = m_nColor;
  else if (m_bAlphaOnly)
    v->diffuse = (v->diffuse & 0x00ffffffu) | m_nAlpha;

  if (m_nFanVertices < 3) {
    if (Count() + 1 > kCapacity) {
      Drain(m_pCursor - m_nFanVertices, true);
      v = m_pCursor;
    }
    if (m_nFanVertices == 0) m_FanFirst = *v;
    ++m_pCursor;
    ++m_nFanVertices;
    return;
  }
  // Past the third vertex: the new vertex makes its own triangle with the previous vertex and
  // the fan's first.
  if (Count() + 3 > kCapacity) {
    Drain(m_pCursor, true);
    v = m_pCursor;
  }
  // The new vertex moves to the last slot first, since the next line overwrites v[0]. It then lies
  // just before the advanced cursor, where the following vertex finds it as v[-1].
  v[2] = v[0];
  v[0] = v[-1];
  v[1] = m_FanFirst;
  m_pCursor += 3;
  if (m_nFanVertices < UINT32_MAX) ++m_nFanVertices;
}

void CD3DPolyBuffer::Flush() {
  Drain(m_nFanVertices < 3 ? m_pCursor - m_nFanVertices : m_pCursor, false);
}

void CD3DPolyBuffer::Reset() {
  m_pCursor = m_pStart;
  m_nFanVertices = 0;
}

void CD3DPolyBuffer::Drain(Vertex* end, bool keepUnfinished) {
  // Saves the vertex under construction, because its colours may already be written and moving the
  // cursor or the carried fan would otherwise lose them.
  const Vertex building = *m_pCursor;
  Draw(m_pStart, uint32_t(end - m_pStart));
  if (m_nFanVertices >= 3) {
    // The next vertex pairs with the previous one, read just before the cursor.
    m_pStart[-1] = m_pCursor[-1];
    m_pCursor = m_pStart;
  } else if (keepUnfinished && m_nFanVertices > 0) {
    std::copy(end, end + m_nFanVertices, m_pStart);
    m_pCursor = m_pStart + m_nFanVertices;
  } else {
    m_pCursor = m_pStart;
    m_nFanVertices = 0;
  }
  *m_pCursor = building;
}

void CD3DPolyBuffer::Draw(const Vertex* first, uint32_t count) const {
  if (count == 0) return;
  if (platform::IDirect3DDevice* device = Device())
    device->DrawPrimitive(platform::D3DPT_TRIANGLELIST, kVertexFormat, first, count, kDrawFlags);
}
