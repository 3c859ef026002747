// The pipeline's optional colour steps: lights prepared per mesh into records in the mesh's
// lighting space (object space for rigid meshes, camera space for skinned ones), then applied to
// the render vertices of kept faces to give packed lit colours, specular colours and fog values.
#include <cmath>

#include "geometry3d/Camera.h"
#include "geometry3d/FastSqrt.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Light.h"
#include "geometry3d/Material.h"
#include "geometry3d/PipelineSupport.h"
#include "geometry3d/Quaternion.h"

using namespace RenderFlags;
using namespace ClipCodes;

namespace {

// Keeps the bits LightVertex switches on: the light's type, its attenuation terms and range
// falloff. Others, such as 0x100 for specular, are dropped so they cannot make a case miss.
constexpr uint32_t kKindMask = 0x2000707F;
constexpr uint32_t kAttenuation = CLight::kConstant | CLight::kLinear | CLight::kQuadratic;
// The specular bit and the attenuation bits only; the light's type and range falloff play no part
// in choosing a highlight's formula.
constexpr uint32_t kSpecularKindMask = 0x7100;
constexpr float kByte = 255.0f;

CVector Of(const CVector4& v) { return {v.x, v.y, v.z}; }

// Channels stay in 0..255, the scale the lit sums use: 0xFF804020 gives (128, 64, 32, 255), alpha
// last.
CColor Unpacked(uint32_t word) {
  return {float((word >> 16) & 0xFF), float((word >> 8) & 0xFF), float(word & 0xFF),
          float(word >> 24)};
}

CColor& operator+=(CColor& a, const CColor& b) { return a = a + b; }

// The light's colours scaled to bytes, its cone and, for range falloff, the derived terms.
void FillRecord(CLightRecord& r, const CLight& light) {
  // Scaling the light here once means that products with the material's colours already come out
  // in byte scale.
  r.ambient = light.ambient * kByte;
  r.diffuse = light.diffuse * kByte;
  r.specular = light.specular * kByte;
  r.spotExponent = light.exponent;
  r.cutoff = light.coneCos;
  r.flags = light.flags;
}

void RangeTerms(CLightRecord& r, const CLight& light) {
  // Must run after FillRecord and after k0..k2 are set, because it overwrites some of those fields
  // with derived terms.
  if (!(light.flags & CLight::kRangeFalloff)) return;
  r.k0 = light.range0;
  r.k1 = light.range1;
  r.k2 = light.range2;
  if (light.flags & CLight::kPoint) {
    // The inverse width of the fade band replaces range2: with ranges 10 and 20 it is 0.1, which
    // lets LightVertex find the place in the band without a division.
    r.k2 = 1.0f / (light.range1 - light.range0);
  } else if (light.flags & CLight::kSpot) {
    // With range falloff the exponent's slot holds the inverse width of the soft edge between the
    // outer cosine coneCos and the inner cosine range2.
    r.spotExponent = 1.0f / (light.range2 - light.coneCos);
    r.inverseRange = 1.0f / light.range1;
  }
}

// A light with the constant term alone is a plain light of diffuse / range0.
void FoldConstant(CLightRecord& r, const CLight& light) {
  // Only diffuse is divided, so a range0 of 4 leaves a quarter of it; ambient and specular keep
  // their strength.
  r.diffuse = r.diffuse * (1.0f / light.range0);
  // Without the attenuation bits both the diffuse and the specular step take their undivided
  // cases, so the constant is not applied a second time.
  r.flags &= ~kAttenuation;
}

// The light's -z axis (toward the light) in the axes of frame.
CVector TowardLight(CLight& light, CFrame& frame) {
  CVector d, out;
  // Goes through world axes: out by the light's rotation, then in by the inverse of the frame's.
  // Callers update both frames first so that these rotations are current.
  CQuaternion::Rotate(d, light.frame.WorldRotation(), CVector(0.0f, 0.0f, -1.0f));
  CQuaternion::InverseRotate(out, frame.WorldRotation(), d);
  return out;
}

}  // namespace

uint32_t CGeometryPipeline::PackColor(const CColor& c) { return CColor::PackBytes(c); }

void CGeometryPipeline::AddLight(CLight* light) {
  // Grows by eight above the larger of capacity and list size, so 8 lights at capacity 8 make room
  // for 16. The other capacities are passed back unchanged.
  if (lights.size() >= lightCapacity)
    Reserve(vertexCapacity, faceCapacity, renderVertexCapacity,
            uint32_t(std::max<size_t>(lightCapacity, lights.size())) + 8);
  // The list holds the pointer itself, so the light must stay alive until the list is cleared or
  // no longer used.
  lights.push_back(light);
}

// Records already prepared stay in place with their count until the next SetupLights.
void CGeometryPipeline::ClearLights() { lights.clear(); }

void CGeometryPipeline::ClearRecords(uint32_t count) {
  // The light list can outgrow a capacity set lower by Reserve after the lights were added.
  if (lightRecords.size() < count) lightRecords.resize(count);
  // Storage is kept and only the count restarts; SetupLights then advances it once per enabled
  // light.
  lightRecordCount = 0;
}

// Turns the light list into records for one mesh, which LightVertices and LightSpecular then read.
// It must run again when the mesh, its frame or a light changes, and for skinned meshes also when
// the camera moves.
void CGeometryPipeline::SetupLights(CCamera& camera, CFrame& frame, const CMesh& mesh,
                                    uint32_t flags) {
  CStageTimer timer(statistics.lighting);
  ClearRecords(uint32_t(lights.size()));
  frame.UpdateWorld();
  if (!(flags & kCameraSpace)) {
    for (CLight* light : lights) {
      // A disabled light takes no record, so the record count can be below the list size and is
      // zero when all lights are off.
      if (light->flags & CLight::kDisabled) continue;
      light->frame.UpdateWorld();
      CLightRecord r;
      r.position = ToObjectSpace(frame, light->frame.WorldPosition());
      if (light->flags & (CLight::kDirectional | CLight::kSpot))
        r.direction = TowardLight(*light, frame);
      if (light->flags & CLight::kMeshDirectional) {
        // One direction serves the whole mesh, from the centre of its bounds toward the light; it
        // replaces any direction set just above.
        const CVector d = r.position - mesh.box.centre;
        r.direction = d * FastInvSqrt(d.SquaredLength());
      }
      FillRecord(r, *light);
      const uint32_t attenuation = light->flags & kAttenuation;
      // The constant term alone does not depend on distance, so it is folded into the colour here
      // instead of being divided out at each vertex.
      if (attenuation == CLight::kConstant) {
        FoldConstant(r, *light);
      } else if (attenuation != 0) {
        r.k0 = light->range0;
        r.k1 = light->range1;
        r.k2 = light->range2;
      }
      RangeTerms(r, *light);
      lightRecords[lightRecordCount++] = r;
    }
    return;
  }

  // Camera space: positions and directions in the camera's view space. Disabled lights light
  // nothing here either, and every light gets its position, so a mesh-directional light without
  // attenuation terms points from the mesh toward the light rather than toward the camera.
  camera.frame.UpdateWorld();
  CVector origin;
  // The mesh frame's origin in camera space is the reference point for mesh-directional lights
  // here, where the object-space path uses the centre of the bounds.
  frame.GetPosition(origin, &camera.frame);
  for (CLight* light : lights) {
    if (light->flags & CLight::kDisabled) continue;
    light->frame.UpdateWorld();
    CLightRecord r;
    FillRecord(r, *light);
    r.k0 = light->range0;
    r.k1 = light->range1;
    r.k2 = light->range2;
    // Follows the raw ranges because it may replace k2 with its derived form.
    RangeTerms(r, *light);
    // As in object space, so the constant-only mesh-directional light is not lost.
    if ((light->flags & kKindMask) == (CLight::kConstant | CLight::kMeshDirectional))
      FoldConstant(r, *light);
    r.position = ToObjectSpace(camera.frame, light->frame.WorldPosition());
    if (light->flags & (CLight::kDirectional | CLight::kSpot))
      r.direction = TowardLight(*light, camera.frame);
    if (light->flags & CLight::kMeshDirectional) {
      const CVector d = r.position - origin;
      r.direction = d * FastInvSqrt(d.SquaredLength());
    }
    lightRecords[lightRecordCount++] = r;
  }
}

// Adds up the unit normals of the faces around each shared normal and normalises the sum. It needs
// the face normals, face flags and vertex codes to be ready.
void CGeometryPipeline::ComputeVertexNormals(const CMesh& mesh) {
  CStageTimer timer(statistics.normals);
  const uint32_t normalCount = std::min<uint32_t>(mesh.renderNormalCount, renderVertexCapacity);
  // Zeroing also resets w, which marks below whether a normal has received any face.
  for (uint32_t i = 0; i < normalCount; ++i) vertexNormals[i] = CVector4{};
  if (mesh.cornerNormalIndices.size() < 3 * size_t(mesh.faceCount)) return;
  for (uint32_t f = 0; f < mesh.faceCount; ++f) {
    const CVector4& fn = faceNormals[f];
    // Bringing each face normal to unit length makes large and small faces weigh the same.
    const float k = FastInvSqrt(fn.x * fn.x + fn.y * fn.y + fn.z * fn.z);
    const bool kept = !(faceFlags[f] & kHidden);
    for (int c = 0; c < 3; ++c) {
      // A hidden face still contributes at corners whose vertex is in use. Otherwise the normals
      // of visible faces would shift as their neighbours turn out of sight.
      if (!kept && !(vertexCodes[mesh.indices[3 * f + c]] & kUsed)) continue;
      const uint16_t i = mesh.cornerNormalIndices[3 * f + c];
      if (i >= normalCount) continue;
      CVector4& n = vertexNormals[i];
      n.x += fn.x * k;
      n.y += fn.y * k;
      n.z += fn.z * k;
      n.w = 1.0f;
    }
  }
  for (uint32_t i = 0; i < normalCount; ++i) {
    CVector4& n = vertexNormals[i];
    // Normals no face has touched stay zero and are not normalised, since a zero length has no
    // inverse.
    if (n.w == 0.0f) continue;
    const float k = FastInvSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n.x *= k;
    n.y *= k;
    n.z *= k;
  }
}

void CGeometryPipeline::SurfaceAt(const CMesh& mesh, uint32_t j, bool cameraSpace, CVector& P,
                                  CVector& n) const {
  // Several render vertices can share one position, so the position goes through this index. The
  // normal is found by j itself in object space and through a further index in camera space, where
  // vertexNormals must already be computed.
  const uint16_t p = mesh.renderVertexSources[j];
  if (cameraSpace) {
    P = Of(cameraPositions[p]);
    n = Of(vertexNormals[mesh.renderVertexNormals[j]]);
  } else {
    P = mesh.vertices[p];
    n = Of(mesh.normals[j]);
  }
}

// Adds one light's diffuse share to acc. It relies on diffuseProduct holding the current
// material's colour times the light's, which LightVertices sets for each material group.
void CGeometryPipeline::LightVertex(CColor& acc, const CLightRecord& r, const CVector& P,
                                    const CVector& n) {
  const CVector L = r.position - P;
  const CColor& C = r.diffuseProduct;
  const uint32_t kind = r.flags & kKindMask;
  switch (kind) {
    case 0x02:
    case 0x04: {
      // The stored direction points toward the light, so k is the cosine at the surface: 0.5 adds
      // half the colour, and zero or less means it faces away.
      const float k = DotProduct(n, r.direction);
      if (k > 0.0f) acc += C * k;
      return;
    }
    case 0x3004:
    case 0x5004:
    case 0x7004: {
      const float k = DotProduct(n, r.direction);
      if (!(k > 0.0f)) return;
      const float d = std::sqrt(L.SquaredLength());
      // The angle comes from the shared direction, but the distance is measured from each vertex,
      // so the light still fades across the mesh.
      acc += C * (k / (r.k0 + r.k1 * d + r.k2 * d * d));
      return;
    }
    default:
      break;
  }

  // L is not normalised, so nl is the cosine times the distance. Its sign alone rejects surfaces
  // facing away before a square root is spent.
  const float nl = DotProduct(n, L);
  if (!(nl > 0.0f)) return;
  const float d = FastSqrt(L.SquaredLength());
  switch (kind) {
    case 0x08:
      acc += C * (nl / d);
      return;
    case 0x1008:
    case 0x3008:
    case 0x7008:
      // The outer d turns nl into the cosine and the rest is the attenuation. With d = 2, nl = 2,
      // k0 = 1, k1 = 0.5 and k2 = 0, the factor is 2 / (2 * 2) = 0.5.
      acc += C * (nl / (d * (r.k0 + d * (r.k1 + d * r.k2))));
      return;
    case 0x5008:
      // This combination leaves k1 out, even if the record holds a value for it.
      acc += C * (nl / (d * (r.k0 + r.k2 * d * d)));
      return;
    case 0x10:
    case 0x1010:
    case 0x3010:
    case 0x5010:
    case 0x7010: {
      // The cosine between the spot's axis and the line to the light is 1 on the axis and falls
      // outward, so values at or below cutoff lie outside the cone.
      const float s = DotProduct(r.direction, L) / d;
      if (!(s > r.cutoff)) return;
      float A = 1.0f;
      if (kind == 0x5010)
        A = r.k0 + r.k2 * d * d;
      else if (kind != 0x10)
        A = r.k0 + d * (r.k1 + d * r.k2);
      acc += C * (std::pow(s, r.spotExponent) * nl / (d * A));
      return;
    }
    case 0x20000008: {
      if (!(d < r.k1)) return;
      const float c = nl / d;
      if (d <= r.k0) {
        acc += C * c;
      } else {
        // Full strength up to k0, nothing from k1 on, and a smooth curve between them. With k0 =
        // 10 and k1 = 20, d = 15 gives t = 0.5 and a factor of 1 - 0.25 * 2 = 0.5.
        const float t = (d - r.k0) * r.k2;
        acc += C * (c * (1.0f - t * t * (3.0f - 2.0f * t)));
      }
      return;
    }
    case 0x20000010: {
      if (!(d < r.k1)) return;
      const float s = DotProduct(r.direction, L * (1.0f / d));
      if (!(s > r.cutoff)) return;
      const float c = nl / d;
      // Fades linearly to zero at the range: a distance of 5 with a range of 20 leaves 0.75.
      const float fall = 1.0f - d * r.inverseRange;
      // Inside the inner cone the light is whole; between the cones it ramps up from zero. With
      // cutoff 0.8 and k2 0.9, spotExponent is 10, so s = 0.85 gives half.
      if (s > r.k2)
        acc += C * (c * s * fall);
      else
        acc += C * (c * (s - r.cutoff) * r.spotExponent * s * fall);
      return;
    }
    default:
      // Any other combination of flags adds nothing here; a light's ambient part is summed
      // separately.
      return;
  }
}

const uint32_t* CGeometryPipeline::LightVertices(CCamera&, CFrame&, const CMesh& mesh,
                                                 uint32_t flags) {
  CStageTimer timer(statistics.lighting);
  const size_t groups = mesh.materialRenderVertexCounts.size();
  auto materialOf = [&](size_t g) { return g < materials.size() ? materials[g] : nullptr; };
  const uint32_t renderCount = std::min<uint32_t>(mesh.renderVertexCount, renderVertexCapacity);

  if (lightRecordCount == 0) {
    // Without lights, colours already supplied are passed on untouched; otherwise each material's
    // emissive colour fills its group.
    if (currentLitColors) return currentLitColors;
    uint32_t j = 0;
    for (size_t g = 0; g < groups; ++g) {
      // Groups are consecutive runs of render vertices: counts of 10 and 5 cover 0..9 and 10..14.
      // The clamp keeps the last run within the buffer.
      const uint32_t end = std::min<uint32_t>(j + mesh.materialRenderVertexCounts[g], renderCount);
      if (const CMaterial* m = materialOf(g)) {
        const uint32_t word = PackColor(m->emissive * kByte);
        for (uint32_t i = j; i < end; ++i) litColors[i] = word;
      }
      j = end;
    }
    return litColors.data();
  }

  const bool cameraSpace = flags & kCameraSpace;
  // SurfaceAt reads vertexNormals for skinned meshes, so the normals have to be ready before the
  // loop.
  if (cameraSpace) VertexNormalsDriver(CurrentProcessorClass(), mesh);

  CColor ambientSum;
  // Ambient light depends on neither position nor normal, so it is summed once for the whole mesh.
  for (uint32_t i = 0; i < lightRecordCount; ++i)
    if (lightRecords[i].flags & CLight::kAmbient) ambientSum += lightRecords[i].ambient;

  const uint32_t* held = currentLitColors;
  uint32_t j = 0;
  for (size_t g = 0; g < groups; ++g) {
    const uint32_t end = std::min<uint32_t>(j + mesh.materialRenderVertexCounts[g], renderCount);
    const CMaterial* m = materialOf(g);
    if (!m) {
      // Skipping a group without a material must still advance j, or the next group would light
      // the wrong vertices.
      j = end;
      continue;
    }
    // Supplied colours take the place of the emissive term and are added per vertex below.
    CColor base = held ? CColor() : m->emissive * kByte;
    base += m->ambient * ambientSum;
    // Worked out once per material so that each vertex only has to scale the product.
    for (uint32_t i = 0; i < lightRecordCount; ++i)
      lightRecords[i].diffuseProduct = m->diffuse * lightRecords[i].diffuse;
    for (; j < end; ++j) {
      const uint16_t p = mesh.renderVertexSources[j];
      // Vertices with none of these codes keep whatever litColors held before. Those coded near or
      // far are lit too, unlike in LightSpecular.
      if (!(vertexCodes[p] & (kUsed | kNear | kFar))) continue;
      CColor acc = base;
      if (held) acc += Unpacked(held[j]);
      CVector P, n;
      SurfaceAt(mesh, j, cameraSpace, P, n);
      for (uint32_t i = 0; i < lightRecordCount; ++i) LightVertex(acc, lightRecords[i], P, n);
      litColors[j] = PackColor(acc);
    }
  }
  return litColors.data();
}

// Adds one light's highlight by the half-vector method: the normal is compared with the direction
// midway between eye and light. Eye, position and normal must be in the same space.
void CGeometryPipeline::SpecularVertex(CColor& acc, const CLightRecord& r, const CVector& eye,
                                       const CVector& P, const CVector& n) {
  const uint32_t kind = r.flags & kSpecularKindMask;
  // Attenuation is accepted only in combinations that include bit 0x1000; something like 0x2100
  // gives no highlight.
  if (kind != 0x100 && kind != 0x1100 && kind != 0x3100 && kind != 0x5100 && kind != 0x7100) return;
  const CVector toLight = r.position - P;
  const CVector l = toLight * FastInvSqrt(toLight.SquaredLength());
  if (!(DotProduct(n, l) > 0.0f)) return;
  const CVector toEye = eye - P;
  if (kind == 0x100) {
    const CVector sum = toEye * FastInvSqrt(toEye.SquaredLength()) + l;
    const CVector h = sum * FastInvSqrt(sum.SquaredLength());
    const float e = DotProduct(n, h);
    // A higher power narrows the highlight: e = 0.5 keeps an eighth at power 3.
    if (e > 0.0f) acc += r.specularProduct * std::pow(e, r.specularPower);
    return;
  }
  const CVector sum = toEye * (1.0f / std::sqrt(toEye.SquaredLength())) + l;
  const CVector h = sum * (1.0f / std::sqrt(sum.SquaredLength()));
  const float e = DotProduct(n, h);
  if (!(e > 0.0f)) return;
  const float d = std::sqrt(toLight.SquaredLength());
  float a = 0.0f;
  // The constant flag alone brings in all three terms; the linear and quadratic flags add just
  // their own.
  if (r.flags & CLight::kConstant) a += r.k0;
  if (r.flags & (CLight::kConstant | CLight::kLinear)) a += r.k1 * d;
  if (r.flags & (CLight::kConstant | CLight::kQuadratic)) a += r.k2 * d * d;
  // A zero sum counts as no attenuation, which avoids dividing by zero.
  acc += r.specularProduct * (std::pow(e, r.specularPower) * (a == 0.0f ? 1.0f : 1.0f / a));
}

const uint32_t* CGeometryPipeline::LightSpecular(CCamera&, CFrame&, const CMesh& mesh,
                                                 uint32_t flags) {
  CStageTimer timer(statistics.lighting);
  if (lightRecordCount == 0) return specularValues.data();
  const bool cameraSpace = flags & kCameraSpace;
  if (cameraSpace) VertexNormalsDriver(CurrentProcessorClass(), mesh);
  // In camera space the eye is the origin; in object space the back-face stage left it.
  const CVector eye = cameraSpace ? CVector() : eyePosition;
  const uint32_t renderCount = std::min<uint32_t>(mesh.renderVertexCount, renderVertexCapacity);
  uint32_t j = 0;
  for (size_t g = 0; g < mesh.materialRenderVertexCounts.size(); ++g) {
    const uint32_t end = std::min<uint32_t>(j + mesh.materialRenderVertexCounts[g], renderCount);
    const CMaterial* m = g < materials.size() ? materials[g] : nullptr;
    if (!m) {
      j = end;
      continue;
    }
    for (uint32_t i = 0; i < lightRecordCount; ++i) {
      CLightRecord& r = lightRecords[i];
      // Records without the specular flag keep their old product and power, which is harmless
      // because the vertex loop below skips them too.
      if (!(r.flags & CLight::kSpecular)) continue;
      r.specularProduct = m->specular * r.specular;
      r.specularPower = m->power;
    }
    for (; j < end; ++j) {
      const uint16_t p = mesh.renderVertexSources[j];
      if (!(vertexCodes[p] & kUsed)) continue;
      CVector P, n;
      SurfaceAt(mesh, j, cameraSpace, P, n);
      // Starts from zero for each vertex, so highlights stay apart from the diffuse colours in
      // litColors.
      CColor acc;
      for (uint32_t i = 0; i < lightRecordCount; ++i)
        if (lightRecords[i].flags & CLight::kSpecular)
          SpecularVertex(acc, lightRecords[i], eye, P, n);
      specularValues[j] = PackColor(acc);
    }
  }
  return specularValues.data();
}

// Only reports the mode as a flag; no colours are computed here.
uint32_t CGeometryPipeline::GetLitColorFlag(CCamera&, CFrame&, const CMesh&, uint32_t) {
  return litColorMode == kLitColorOn ? kLitColors : 0;
}

// Writes fog in the top byte of specularValues, replacing the whole word, so any specular colours
// stored there before are lost. Other fog modes return 0 and leave the array alone.
uint32_t CGeometryPipeline::ComputeFog(CCamera&, CFrame&, const CMesh& mesh, uint32_t) {
  if (fogMode != kFogLinear && fogMode != kFogFree) return 0;
  const uint32_t renderCount = std::min<uint32_t>(
      {mesh.renderVertexCount, renderVertexCapacity, uint32_t(mesh.renderVertexSources.size())});
  for (uint32_t j = 0; j < renderCount; ++j) {
    if (fogMode == kFogFree) {
      specularValues[j] = 0xFFFFFFFFu;
      continue;
    }
    const uint16_t p = mesh.renderVertexSources[j];
    const uint8_t code = vertexCodes[p];
    uint32_t value;
    // The clip codes decide first, so w is not read for vertices beyond the near or far plane:
    // near ones get the full 255, far ones 0.
    if (code & kNear) {
      value = 0xFF000000u;
    } else if (code & kFar) {
      value = 0;
    } else {
      // Here w grows toward the camera, so fogNear is the larger bound. With fogNear = 0.5,
      // fogScale = 400 and fogFar below 0.25, w = 0.25 gives 255 - 100 = 155.
      const float w = screenPositions[p].w;
      if (w < fogFar)
        value = 0;
      else if (w >= fogNear)
        value = 0xFF000000u;
      else
        value = ((255u - uint32_t(int32_t((fogNear - w) * fogScale))) & 0xFFu) << 24;
    }
    specularValues[j] = value;
  }
  // Later steps find the values through this pointer, and the returned flag announces them.
  currentSpecularValues = specularValues.data();
  return kSpecularValues;
}
