/*
 * Turns bound images, the clip rectangle, colours and feature flags into the numbers the drawing
 * routines read from the shared Raster context, then picks the table record whose routines draw.
 * The bind calls derive pitches, masks and scales and keep the bits of available up to date;
 * SelectRoutine checks a request against those bits, so images are bound before a routine is
 * selected. Begin fetches the target and depth addresses. DrawTriangle then runs the chosen
 * record, or for a narrow triangle the record just before it, and puts the selection back.
 */
#include "raster/RasterState.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "common/Log.h"
#include "platform/Processor.h"
#include "raster/RasterRoutines.h"

// One context serves all the RasterState objects and the span routines. Nothing here synchronizes
// access to it, so selecting and drawing must stay on one thread at a time.
RasterContext Raster;

// Rebuilds the context in place, so its address stays the same and pointers to Raster remain
// usable. A RasterState that already exists keeps its own fields, such as available and routine,
// and has to bind and select again before it draws.
void ResetRasterContext() {
  Raster.~RasterContext();
  new (&Raster) RasterContext();
}

// Appends a copy at vertexEnd and moves that pointer on, so the vertices keep the order of the
// calls. DrawTriangle and DrawWireframe both treat the first one added as the reference corner.
void RasterContext::AddVertex(const RasterVertex& vertex) {
#ifndef NDEBUG
  VX_ASSERT_MSG(VertexCount() < RasterMaxVertices, "the polygon list holds 64 vertices");
#endif
  // This test also holds where the assertion is compiled out: a vertex beyond the limit is dropped
  // and the polygon keeps the ones already stored, instead of writing past the array.
  if (VertexCount() >= RasterMaxVertices) return;
  *vertexEnd++ = vertex;
}

namespace {

// Bit positions within the EDX word that CPUID returns. SetCpuClass tests these same bits, so an
// installed feature source has to deliver its word in this layout.
constexpr uint32_t kMmx = 1u << 23, kConditionalMove = 1u << 15, kSse = 1u << 25,
                   kSseInteger = 1u << 22, k3DNow = 1u << 31, kFpu = 1u << 0;

// The identification word as the framework reads it: the extended leaf's EDX on AMD processors,
// leaf 1's EDX on the others; SSE implies the SSE integer bit.
uint32_t PlatformFeatures() {
  platform::IProcessor& cpu = platform::Processor();
  // Without CPUID the answer is bit 0 alone, which equals kFpu, so SetCpuClass ends at
  // RASTER_CPU_FPU.
  if (!cpu.HasCpuid()) return 1;
  // Leaf 0 returns the vendor name in twelve bytes spread over EBX, EDX and ECX, in that order.
  // The copies below follow it; in plain register order the comparison would fail.
  const platform::CpuidRegisters vendor = cpu.Cpuid(0);
  char text[12];
  std::memcpy(text, &vendor.ebx, 4);
  std::memcpy(text + 4, &vendor.edx, 4);
  std::memcpy(text + 8, &vendor.ecx, 4);
  const bool amd = std::memcmp(text, "AuthenticAMD", 12) == 0;
  uint32_t features = amd ? cpu.Cpuid(0x80000001).edx : cpu.Cpuid(1).edx;
  if (features & kSse) features |= kSseInteger;
  return features;
}

// Null means that the platform's processor is asked.
RasterFeatureSource s_featureSource = nullptr;

// Number of significant bits minus one (floor of log2); 0 for 0.
int32_t Log2Floor(uint32_t value) { return value ? int32_t(std::bit_width(value)) - 1 : 0; }
// Ceiling of log2; 0 for 0 and 1.
int32_t Log2Ceil(uint32_t value) {
  // The floor is raised by one unless the value is a power of two: 100 has 7 significant bits, so
  // its floor is 6 and the result 7, while 128 gives 7 exactly.
  return value > 1 ? Log2Floor(value) + (std::has_single_bit(value) ? 0 : 1) : 0;
}

// One trace line per unusable image size, not one per bind.
void WarnOnce(const char* what, const CImage& image) {
  // Only the latest report is remembered, so two unusable images bound in turn are traced at each
  // change. The kind of image is compared by the address of its text, which works because callers
  // pass string literals.
  static uint32_t lastWidth = 0, lastHeight = 0;
  static int32_t lastPitch = 0;
  static const char* lastWhat = nullptr;
  if (lastWhat == what && lastWidth == image.Width() && lastHeight == image.Height() &&
      lastPitch == image.Pitch())
    return;
  lastWhat = what;
  lastWidth = image.Width();
  lastHeight = image.Height();
  lastPitch = image.Pitch();
  Trace("** WARNING: %s of %u x %u (pitch %d) cannot be drawn by the software rasterizer", what,
        image.Width(), image.Height(), image.Pitch());
}

}  // namespace

// The source is consulted when a RasterState is constructed. A state that exists already keeps its
// processor class until SetCpuClass is called on it.
void SetRasterFeatureSource(RasterFeatureSource source) { s_featureSource = source; }

uint32_t RasterProcessorFeatures() {
  return s_featureSource ? s_featureSource() : PlatformFeatures();
}

RasterState::RasterState() {
  // All ones differ from the request made at the end of this constructor, so the early return in
  // SelectRoutine cannot skip it, even if another state left selectionCached set.
  Raster.curFlags = 0xffffffff;
  Raster.curClass = 0xffffffff;
  // The result is not needed here; the call builds the index now, so that the first selection
  // during drawing does not pay for it.
  RasterClassIndex();
  SetCpuClass(RasterProcessorFeatures());
  // Record 0 carries class word 0x601, and 0x601 & 0x201 = 0x201, so it accepts this request. It
  // is also what SelectRoutine falls back on, so the state starts with a loaded record.
  SelectRoutine(RASTER_WIREFRAME, 0x201);
}

void RasterState::Begin() {
  active = 1;
  // Addresses are read here and not in SetTarget because the images are locked just before Begin.
  // A null target leaves the earlier pitch and base in Raster.
  if (Raster.target) {
    Raster.targetPitch = int32_t(Raster.target->RowStep());
    Raster.targetBase = Raster.target->Pixels();
  }
  // The depth buffer follows the same rule: binding another one after Begin changes available but
  // not zBase, so Begin has to run again.
  if (zBuffer) {
    Raster.zPitch = int32_t(zBuffer->RowStep());
    Raster.zBase = zBuffer->Pixels();
  }
}

// The rectangle includes its right and bottom edges, while the rasterizer works with exclusive
// ends. A right edge of 639 becomes 640 in both the integer and the float field; DrawWireframe
// subtracts the one again for its line clipping.
void RasterState::SetClipRect(const CRect& rect) {
  clip = rect;
  Raster.clipTop = rect.top;
  Raster.clipBottomEnd = rect.bottom + 1;
  Raster.clipRightEnd = rect.right + 1;
  Raster.clipRightEndF = float(rect.right) + 1.0f;
  Raster.clipLeft = rect.left;
  Raster.clipLeftF = float(rect.left);
  Raster.clipBottomF = float(rect.bottom) + 1.0f;
  // This is the largest finite float, so no finite value exceeds the far limit.
  Raster.clipFarF = 3.4028234663852886e38f;
  Raster.clipRightF2 = Raster.clipRightEndF;
  Raster.clipLeftNegF = -Raster.clipLeftF;
}

// The unpacked value is kept so that SetTarget can pack it again for another pixel format. With no
// target bound, packing waits until then.
void RasterState::SetColor(uint32_t argb) {
  color = argb;
  if (Raster.target) Raster.packedColor = PackColor(Raster.target->Format(), argb);
}

void RasterState::SetColorKey(uint32_t argb) {
  colorKey = argb;
  // The key is packed in the texture's format. SetTexture does not repack it and SetTarget
  // overwrites packedKey using the target's format, so set the key after both. With no texture,
  // packedKey keeps its old value.
  if (texture) Raster.packedKey = PackColor(texture->Format(), argb);
}

void RasterState::SetColorKeyIndex(int index) {
  // Masking wraps the index to 0..255, so -1 becomes 255.
  const uint32_t i = uint32_t(index) & 0xff;
  // The index fills all four bytes of the stored key, while packedKey holds it once: index 5 gives
  // 0x05050505 and 5.
  colorKey = i * 0x01010101u;
  Raster.packedKey = i;
}

void RasterState::SetBlendFactors(float red, float green, float blue, float /*alpha*/) {
  // There is no clamping here: 0.5 gives 16 and 1.0 gives 32, and callers are expected to stay
  // within 0 to 1.
  Raster.blendRed = uint16_t(RasterTrunc(red * 32.0f));
  Raster.blendGreen = uint16_t(RasterTrunc(green * 32.0f));
  Raster.blendBlue = uint16_t(RasterTrunc(blue * 32.0f));
  // The factors are spread over 16-bit lanes and the 32-bit pattern is then repeated. Red 16,
  // green 8 and blue 32 give 0x0010002000100020 for red and blue, and 0x0008000000080000 for
  // green.
  const uint64_t redBlue = uint64_t(Raster.blendRed) << 16 | Raster.blendBlue;
  const uint64_t greenHigh = uint64_t(Raster.blendGreen) << 16;
  Raster.blendRedBlue = redBlue << 32 | redBlue;
  Raster.blendGreenHigh = greenHigh << 32 | greenHigh;
}

void RasterState::SetTarget(CImage* image) {
  Raster.target = image;
  if (!image) {
    // A zero target byte asks nothing of a record's upper class byte, so a depth-only selection is
    // matched by processor class and flags alone.
    targetClass = 0;
    return;
  }
  const CPixelFormat& format = image->Format();
  // Both packed values depend on the pixel format, so they are rebuilt from the stored colours at
  // each bind.
  Raster.packedColor = PackColor(format, color);
  Raster.packedKey = PackColor(format, colorKey);
  switch (format.bitsPerPixel) {
    case 8:
      targetClass = RASTER_TARGET_8;
      break;
    case 24:
      targetClass = RASTER_TARGET_24;
      break;
    case 32:
      targetClass = RASTER_TARGET_32;
      break;
    case 16:
      // Bit depth alone cannot tell the two 16-bit layouts apart, so the whole format is compared.
      if (format == CPixelFormat(PFID_R5G6B5)) {
        targetClass = RASTER_TARGET_R5G6B5;
        // Red occupies bits 11 to 15 and green bits 5 to 10. Each carry mask covers the bits above
        // its field: 0xffff0000 starts at bit 16 and 0xfffff800 at bit 11, so a sum that outgrows
        // its field shows up there.
        Raster.redMask = 0xf800;
        Raster.greenMask = 0x7e0;
        Raster.redCarry = 0xffff0000;
        Raster.greenCarry = 0xfffff800;
        // For a pixel repeated in both halves of a 32-bit word, this keeps green in the upper half
        // and red and blue in the lower. The gaps between the fields leave room for arithmetic on
        // all three at once.
        Raster.splitMask = 0x07e0f81f07e0f81full;
        Raster.splitHighMask = 0xf80000e0f80000e0ull;
      } else if (format == CPixelFormat(PFID_R5G5B5)) {
        targetClass = RASTER_TARGET_R5G5B5;
        // With five bits for green, red moves down to bits 10 to 14 and green takes bits 5 to 9,
        // so the carry masks start at bits 15 and 10.
        Raster.redMask = 0x7c00;
        Raster.greenMask = 0x3e0;
        Raster.redCarry = 0xffff8000;
        Raster.greenCarry = 0xfffffc00;
        Raster.splitMask = 0x03e07c1f03e07c1full;
        Raster.splitHighMask = 0xfc0080e0fc0080e0ull;
      } else {
        targetClass = RASTER_TARGET_OTHER16;
      }
      break;
    default:
      break;
  }
}

void RasterState::SetZBuffer(CImage* image) {
  zBuffer = image;
  // Reciprocal w and depth are offered together: without a depth buffer, a request that needs
  // either one falls back to record 0.
  if (image)
    available |= RASTER_RHW | RASTER_ZBUFFER;
  else
    available &= ~uint32_t(RASTER_RHW | RASTER_ZBUFFER);
}

// Precomputes what turns texture coordinates into a texel index. The row number goes into the top
// lh bits of a 32-bit word and the column into the lw bits below, so one right shift yields row x
// 2^lw + column. The pixel address is taken here, so the image must be locked when it is bound and
// bound again if its memory moves.
void RasterState::SetTexture(CImage* image) {
  texture = image;
  if (!image) {
    available &= ~uint32_t(RASTER_TEXTURE);
    return;
  }
  const CPixelFormat& format = image->Format();
  const uint32_t width = image->Width(), height = image->Height();
  const int32_t pitch = image->Pitch();
  // Rounding up makes 2^lw and 2^lh cover the whole image even when a side is not a power of two.
  const int32_t lw = Log2Ceil(width), lh = Log2Ceil(height);

  Raster.texPitch = pitch;
  Raster.texPixels = image->Pixels();
  Raster.texWidth = width;
  Raster.texHeight = height;
  // The pitch counts texels, so the texel size is added to get the shift for a row in bytes: a
  // pitch of 256 with two-byte texels gives 8 + 1 = 9.
  Raster.texPitchShift =
      Log2Floor(pitch > 0 ? uint32_t(pitch) : 0) + Log2Floor(format.BytesPerPixel());
  // For a power-of-two size, these masks pick out the bits of a coordinate that lie outside the
  // image: a width of 256 gives 0xffffff00.
  Raster.texWidthNotMask = ~(width - 1);
  Raster.texHeightNotMask = ~(height - 1);
  // For 256 x 128 texels, lw is 8 and lh is 7: vScale is 128 x 2^19 = 2^26, and uScale is 256 x
  // 2^11 = 2^19. The column scale is smaller by 2^lh because the column sits below the row bits.
  Raster.vScale = float(double(height) * std::ldexp(1.0, 26 - lh));
  Raster.uScale = float(double(width) * std::ldexp(1.0, 26 - lh - lw));
  // Shifting a 32-bit value by 32 is undefined, hence the separate case. A height of 128 gives
  // uMask 0x01ffffff and vMask 0xfe000000, each then repeated in both halves of a 64-bit word.
  const uint64_t uMask = lh >= 32 ? 0 : 0xffffffffu >> lh;
  const uint64_t vMask = ~uMask & 0xffffffffu;
  Raster.uMask = uMask << 32 | uMask;
  Raster.vMask = vMask << 32 | vMask;
  // In the 256 x 128 case this is 17, which leaves the 7 row bits and 8 column bits as the index.
  Raster.texelShift = uint32_t(32 - lh - lw);

  uint32_t kind = RASTER_TEXTURE;
  // Depth images skip the power-of-two test below; ShadowFlatC checks its column and row against
  // texWidth and texHeight itself.
  if (format == CPixelFormat(PFID_Z16))
    kind = RASTER_TEXTURE_Z16;
  else if (format == CPixelFormat(PFID_Z32))
    kind = RASTER_TEXTURE_Z32;
  if (kind == RASTER_TEXTURE) {
    // The spans address texels as row x 2^lw + column with both wrapped to a power of two: only a
    // texture whose rows are 2^lw texels apart and whose height is 2^lh stays inside its memory.
    const bool addressable = width > 0 && pitch > 0 && lw + lh <= 32 &&
                             uint32_t(pitch) == (1u << lw) && height == (1u << lh);
    // A width of 200 needs a pitch of 256 to pass; with a pitch of 200 it is refused. The context
    // fields are filled by now, so the cleared bit in available is what keeps SelectRoutine from
    // choosing a textured record.
    if (!addressable) {
      WarnOnce("texture", *image);
      available &= ~uint32_t(RASTER_TEXTURE);
      return;
    }
  }
  available |= kind;
}

void RasterState::SetPalette(CImage* image) {
  palette = image;
  if (!image) {
    available &= ~uint32_t(RASTER_PALETTED);
    return;
  }
  // The spans read 35 rows of 256 16-bit entries: the colours, two unused rows, 32 shaded rows.
  const bool readable = image->Format().bitsPerPixel == 16 && image->Width() >= 256 &&
                        image->Height() >= 35 && image->Pitch() >= int32_t(image->Width());
  // As with a refused texture, clearing the bit sends paletted requests to record 0. The palette
  // fields in Raster keep their earlier values.
  if (!readable) {
    WarnOnce("palette", *image);
    available &= ~uint32_t(RASTER_PALETTED);
    return;
  }
  available |= RASTER_PALETTED;
  Raster.palettePixels = image->Pixels();
  Raster.paletteWidth = image->Width();
  // The shaded entries begin three rows in: 3 rows x 256 entries x 2 bytes = 1536 bytes past the
  // first colour. Rows 3 to 34 are the 32 shades, hence the minimum height of 35.
  Raster.paletteShaded = image->Pixels() + 3 * 256 * 2;
}

// Copies the record's routines into the context. It leaves curFlags and curClass alone, so each
// caller has to set them to agree with the record.
void RasterState::LoadRecord(const RasterRoutine& record) {
  routine = &record;
  Raster.triangleRoutine = record.triangle;
  Raster.stepRoutine = record.step;
  Raster.spanRoutine = record.span;
  Raster.routineName = record.name;
}

// Finds the record whose flags equal the request exactly and whose class word contains all wanted
// class bits. It looks first among the processor's own records, then among the portable ones, and
// settles for record 0 if both searches fail.
void RasterState::SelectRoutine(uint32_t flags, uint32_t classWord) {
  if (Raster.selectionCached && flags == Raster.curFlags && classWord == Raster.curClass) return;
  // The draw-through bit is left out of the comparison on both sides, so a caller may ask with or
  // without it. Asking for 0x4020010e compares 0x20010e, which also matches a record stored as
  // 0x4020010e.
  uint32_t request = flags & ~uint32_t(RASTER_DRAW_THROUGH_STATE);
  const uint32_t twin = flags & RASTER_DRAW_THROUGH_STATE;
  // A caller may ask for depth without naming its format; the bits of zFormat then complete the
  // request, since the flags must match in full.
  if ((request & RASTER_DEPTH_FORMAT_MASK) == (RASTER_RHW | RASTER_ZBUFFER)) request |= zFormat;

  // Record 0 is the answer until something better is found, so there is always a record to load.
  const RasterRoutine* chosen = &RasterRoutineTable[0];
  bool cacheable = true;
  if ((request & RASTER_AVAILABILITY_MASK) & ~available) {
    // Not cached: binding the missing image and selecting again must find the real row.
    cacheable = false;
  } else {
    // Containment lets one record serve several processors: 0x628 & 0x220 = 0x220, and 0x628 &
    // 0x208 = 0x208. The first match wins, so table order decides between equal candidates.
    auto scan = [request](const RasterRoutine* from, uint32_t wanted) -> const RasterRoutine* {
      for (const RasterRoutine* r = from; r != RasterRoutineTableEnd(); ++r) {
        if ((r->flags & ~uint32_t(RASTER_DRAW_THROUGH_STATE)) == request &&
            (r->classWord & wanted) == wanted)
          return r;
      }
      return nullptr;
    };
    // The search starts at the first record filed under this processor's byte and runs to the end
    // of the table. A class with no records starts at the end and finds nothing.
    const RasterRoutine* found = scan(RasterClassIndex()[classWord & 0xff], classWord);
    if (!found) {
      // The target byte is kept and only the processor byte is replaced; the search then restarts
      // at the top of the table, where the portable records are.
      classWord = (classWord & 0xff00) | RASTER_CPU_PORTABLE;
      found = scan(RasterRoutineTable, classWord);
    }
    if (found) chosen = found;
  }
  LoadRecord(*chosen);
  Raster.curClass = classWord;
  // The draw-through bit survives only if the caller asked for it and the record has it. Callers
  // test it in curFlags to choose between DrawTriangle and a direct call to triangleRoutine.
  Raster.curFlags = request | (twin & chosen->flags);
  Raster.selectionCached = cacheable;
}

// Changes the class but does not select again; the next SelectRoutine picks up the new value
// through ClassWord.
void RasterState::SetCpuClass(uint32_t cpuFeatures) {
  zFormat = 0x106;
  // The order of the tests ranks the processors. 3DNow comes first, so it wins even when MMX and
  // SSE are also reported. Within MMX, SSE outranks conditional move; a word of 1 gives the FPU
  // class and 0 the portable one.
  if (cpuFeatures & k3DNow)
    cpuClass = RASTER_CPU_K63D;
  else if (cpuFeatures & kMmx)
    cpuClass = (cpuFeatures & kSse)               ? RASTER_CPU_PENTIUM3
               : (cpuFeatures & kConditionalMove) ? RASTER_CPU_PENTIUM2
                                                  : RASTER_CPU_MMX;
  else
    cpuClass = (cpuFeatures & kFpu) ? RASTER_CPU_FPU : RASTER_CPU_PORTABLE;
}

// Fills the caller's object and returns a reference to that same object. SetCpuClass stores 0x106,
// so the answer is the 32-bit format unless zFormat has been changed since.
CPixelFormat& RasterState::GetZBufferFormat(CPixelFormat& out) const {
  switch (zFormat) {
    case 0x86:
    case 0x806:
    case 0x1006:
      out = CPixelFormat(PFID_Z16);
      break;
    case 0x106:
      out = CPixelFormat(PFID_Z32);
      break;
    default:
      out = CPixelFormat();
      break;
  }
  return out;
}

// Needs at least three vertices in the list, as the first three are read without a count check.
void RasterState::DrawTriangle() {
  const RasterVertex* v = Raster.vertices;
  // Distances are truncated before the comparison: 32.9 becomes 32 and still counts as narrow,
  // while 33 is wide. Only distances from the first vertex matter, so the other two may lie
  // further apart than that.
  const bool wide =
      RasterTrunc(std::fabs(v[0].x - v[1].x)) > 32 || RasterTrunc(std::fabs(v[0].x - v[2].x)) > 32;
  // Only a processor perspective record has its Linear twin just before it.
  if (wide || !routine || !(routine->flags & RASTER_DRAW_THROUGH_STATE) ||
      routine == RasterRoutineTable) {
    if (Raster.triangleRoutine) Raster.triangleRoutine();
    return;
  }
  // LoadRecord overwrites routine, so the selected record is remembered for the restore below.
  const RasterRoutine* record = routine;
  // This relies on table order: in the processor rows, a record with the draw-through bit directly
  // follows its Linear twin. The test against the table's start keeps the step back inside the
  // array.
  const RasterRoutine& linear = record[-1];
  LoadRecord(linear);
  // The context describes the twin while it draws, so code that consults curFlags or curClass sees
  // the record that is running.
  Raster.curFlags = linear.flags;
  Raster.curClass = linear.classWord;
  linear.triangle();
  // Puts the selection back so that the next triangle is judged afresh. curClass becomes the
  // record's full class word, for instance 0x610, rather than the narrower one that was requested.
  LoadRecord(*record);
  Raster.curFlags = record->flags;
  Raster.curClass = record->classWord;
}
