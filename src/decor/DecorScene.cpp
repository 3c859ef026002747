// A decor module's scene: cameras, lamps, boxes, trigger volumes and waypoints by their names,
// the collision base, the shade map and the shadow frame.
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "common/Log.h"
#include "decor/Decor.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/Hull.h"
#include "geometry3d/Light.h"
#include "geometry3d/Matrix3.h"
#include "geometry3d/Mesh.h"
#include "image/LookAt.h"
#include "render/ShadeMap.h"
#include "world/ColModule.h"
#include "world/GCamera.h"
#include "world/GLight.h"
#include "world/SceneFile.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Both spellings must have the same length, because the count taken from upper also cuts s for
// lower. A name shorter than that compares unequal.
bool StartsWithEither(const std::string& s, const char* upper, const char* lower) {
  const size_t n = std::char_traits<char>::length(upper);
  return s.compare(0, n, upper) == 0 || s.compare(0, n, lower) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The placement of a frame record under the root frame.
CFrame RecordFrame(const CDbFrame& record) {
  CFrame frame;
  frame.SetPosition(RootFrame, record.position);
  frame.SetRotation(RootFrame, record.rotation);
  frame.SetScale(RootFrame, record.scale);
  return frame;
}

}  // namespace

float ShadowFactor(float z) { return z >= 0.5f ? 1.0f : 2.0f * z; }

std::string CDecor::SceneFileName() const {
  return std::string(m_Folder.GetBuffer()) + GetName() + ".db";
}

// Fails only when the scene file cannot be opened; a missing volume or waypoint link leaves a
// trace line and loading goes on. Meshes are built before the frames are walked, because waypoints
// look up their vertex counts there.
bool CDecor::LoadScene(CWayPointTable* wayPoints) {
  const std::string sceneName = SceneFileName();
  CDbFile db;
  if (!OpenDbStream(sceneName.c_str(), db)) return false;

  // Camera names must be exactly three characters long, so "C01" counts and "C011" does not. Lamps
  // and trigger volumes accept longer names.
  for (const auto& [name, record] : db.cameras)
    if (name.size() == 3 && (name[0] == 'C' || name[0] == 'c') && Digit(name[1]) && Digit(name[2]))
      m_Cameras.Insert(new CGCamera(name.c_str(), record.position, record.rotation, m_nId));

  // This default lamp goes in whatever the scene holds, so the list has a lamp even for a scene
  // without any.
  m_Lamps.Insert(new CGLight());
  for (const auto& [name, record] : db.lights) {
    if (name.size() >= 3 && (name[0] == 'L' || name[0] == 'l') && Digit(name[1]) &&
        Digit(name[2])) {
      m_Lamps.Insert(new CGLight(name.c_str(), record.position, record.rotation, record));
    } else if (StartsWithEither(name, "Ombre", "ombre")) {
      CLight light;
      ConvertLight(record, light);
      // ComputeShadowFrame sets the flag, so the first shadow light met is kept and each later one
      // is skipped with a warning.
      if (m_bHasShadowLight) {
        Warning(
            "%s:\nplusieurs lights d'ombre port\xE9"
            "e...",
            sceneName.c_str());
        continue;
      }
      ComputeShadowFrame(light.frame);
      m_ShadowLightFrame = light.frame;
    }
  }

  // Runtime meshes live for the load only; waypoints take a value from them.
  std::map<std::string, std::unique_ptr<CMesh>> meshes;
  for (const auto& [name, record] : db.meshes) {
    auto mesh = std::make_unique<CMesh>();
    // A mesh that fails to build is left out, and a waypoint naming it then gets the value 0.
    if (BuildMesh(record, *mesh, CMesh::kBuildEdges)) meshes.emplace(name, std::move(mesh));
  }

  // The digit tests keep the branches apart: "PP_01" begins with P but has no digit second, so it
  // passes the box test and reaches the waypoint branch.
  for (const auto& [name, record] : db.frames) {
    const char* text = name.c_str();
    const bool letterZ = name[0] == 'Z' || name[0] == 'z';
    const bool letterP = name[0] == 'P' || name[0] == 'p';
    const bool letterT = name[0] == 'T' || name[0] == 't';
    if (name.size() > 2 && letterZ && Digit(name[1]) && Digit(name[2])) {
      auto* trigger = MakeSceneTrigger(db, record, text);
      if (!trigger) continue;
      CTrigger* head = nullptr;
      // A name such as "Z12_1" joins the chain of a camera trigger already stored under the same
      // id. With none stored yet, it goes into m_CameraTriggers itself, so the order of db.frames
      // matters.
      if (name.size() > 4 && name[3] == '_' && Digit(name[4]))
        head = static_cast<CTrigger*>(m_CameraTriggers.FindById(trigger->m_nId));
      if (!head) {
        m_CameraTriggers.Insert(trigger);
      } else if (head->AppendLinked(trigger)) {
        // The chain links the trigger but this list owns it; one that the chain refuses has no
        // owner and is deleted.
        m_LinkedTriggers.Insert(trigger);
      } else {
        delete trigger;
      }
    } else if (name.size() >= 4 && letterP && Digit(name[1]) && Digit(name[2]) && Digit(name[3])) {
      CFrame work;
      work.SetPosition(RootFrame, record.position);
      work.SetRotation(RootFrame, record.rotation);
      // Turns the box by -90 degrees about the x axis (-0.5 x 3.1415927 radians), with the frame
      // itself as reference. The record's rotation has to be set first, since this turn builds on
      // it.
      work.Rotate(&work, CQuaternion(CVector(1.0f, 0.0f, 0.0f), -0.5f * 3.1415927f));
      work.SetScale(RootFrame, record.scale);
      m_PosBoxes.Insert(new CDecBox(text, NodeIdFromName(text), m_nId, work));
    } else if (name.size() >= 3 && letterT && Digit(name[1]) && Digit(name[2])) {
      if (CTrigger* trigger = MakeSceneTrigger(db, record, text)) m_Triggers.Insert(trigger);
    } else if (name.size() >= 5 && StartsWithEither(name, "PP_", "pp_") && Digit(name[3]) &&
               Digit(name[4])) {
      if (!wayPoints) continue;
      auto mesh = meshes.find(record.meshName);
      AddWayPoint(*wayPoints, db, name,
                  mesh == meshes.end() ? 0 : int32_t(mesh->second->vertexCount));
    }
  }

  m_pColBase = std::make_unique<CColModule>("Col", db, m_nId);
  LoadShadeMap();
  return true;
}

// The vertices go into the volume as the mesh stores them; placement comes separately from
// RecordFrame. A mesh name not found in db leaves no points to build from. The caller owns the
// returned trigger.
CTrigger* CDecor::MakeSceneTrigger(const CDbFile& db, const CDbFrame& record, const char* name) {
  std::vector<CVector> points;
  if (auto mesh = db.meshes.find(record.meshName); mesh != db.meshes.end())
    points = mesh->second.vertices;
  const CPolytope volume(points);
  // A volume without planes would hold every point of the world.
  if (volume.Planes().empty()) {
    Trace("** WARNING: module %s: volume %s sans plan (mesh '%s'), ignor\xE9...\n", GetName(), name,
          record.meshName.c_str());
    return nullptr;
  }
  auto* trigger = new CTrigger(name, NodeIdFromName(name), m_nId, RecordFrame(record), volume);
  trigger->m_nData = 0;
  trigger->m_bActive = true;
  return trigger;
}

// Keys are lower case, and a six-character name gets the module's name added. In a module "MD01",
// frame "PP_01A" becomes "pp_01a_md01", the same key as the long link "PP_01A_MD01". Other lengths
// are only put in lower case. frameName must be a key of db.frames, since at() throws otherwise.
void CDecor::AddWayPoint(CWayPointTable& table, const CDbFile& db, const std::string& frameName,
                         int32_t meshValue) {
  const std::string module = GetName();
  const auto qualified = [&](const std::string& n) {
    return Lower(n.size() == 6 ? n + "_" + module : n);
  };
  const CDbFrame& record = db.frames.at(frameName);
  const std::string key = qualified(frameName);
  // A key already in the table keeps its first position and mesh value, but the links found below
  // are still added to it.
  CWayPoint& point =
      table.try_emplace(key, CWayPoint{{}, record.position, meshValue, 1.0f, key}).first->second;
  const std::string shortName = frameName.substr(0, 6);

  const std::string text = record.texts.empty() ? std::string() : record.texts[0];
  const auto next = [&](size_t from) {
    const size_t upper = text.find("PP_", from);
    return upper != std::string::npos ? upper : text.find("pp_", from);
  };
  size_t i = next(0);
  if (i == std::string::npos) {
    Trace("Module %s:\nPt de passage %s n'a aucun lien...\n", module.c_str(), shortName.c_str());
    return;
  }
  for (;;) {
    // The length test comes first so that text[i + 6] stays inside the text. A long link is eleven
    // characters: six, an underscore and four more.
    const bool longForm = text.size() - i > 6 && text[i + 6] == '_';
    const std::string link = text.substr(i, longForm ? 11 : 6);
    // The lookup uses the letters as written in the text, while the stored key is lower case.
    auto target = db.frames.find(link);
    if (target == db.frames.end()) {
      Trace("Module %s:\nDans pt de passage %s,\n le pt de passage %s n'existe pas...\n",
            module.c_str(), shortName.c_str(), link.c_str());
    } else {
      const CVector d = target->second.position - record.position;
      // The straight distance between the two record positions: an offset of (3, 0, 4) gives 5. A
      // link named twice keeps its first entry.
      point.links.try_emplace(qualified(link), std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    if (i + 6 >= text.size()) return;
    i = next(i + 6);
    if (i == std::string::npos) return;
  }
}

void CDecor::LoadShadeMap() {
  const std::string name = std::string(m_Folder.GetBuffer()) + GetName() + ".smc";
  m_pShadeMap = std::make_unique<CShadeMap>(name.c_str());
}

// The bits exist only while the module is active, so a loaded map alone is not enough and Shaded
// answers false until then.
bool CDecor::HasShadeMap() const {
  return m_pShadeMap && m_pShadeMap->HasData() && m_pShadeBits != nullptr;
}

bool CDecor::Shaded(const CVector& point) const {
  if (!HasShadeMap()) return false;
  const CVector p = WorldToColBase(point);
  return m_pShadeMap->Shaded(m_pShadeBits.get(), p.x, p.y, m_fScaleX, m_fScaleY);
}

// Applies the root frame's scale, rotation and position, then undoes the reference frame's in
// reverse order. With an identity root and an unrotated reference at (10, 0, 0) with scale 2, the
// point (14, 0, 0) becomes (2, 0, 0). The reference's scale must not be zero. Without a collision
// base the world point is returned.
CVector CDecor::WorldToColBase(const CVector& point) const {
  CVector world;
  CQuaternion::Rotate(world, RootFrame->WorldRotation(), point * RootFrame->WorldScale());
  world = world + RootFrame->WorldPosition();
  if (!m_pColBase) return world;
  CFrame& reference = m_pColBase->m_Reference;
  if (!reference.IsValid()) reference.UpdateWorld();
  CVector local;
  CQuaternion::InverseRotate(local, reference.WorldRotation(), world - reference.WorldPosition());
  const float scale = reference.WorldScale();
  return {local.x / scale, local.y / scale, local.z / scale};
}

// Turns the shadow frame to look along the light's z axis. That axis is kept in two forms: axis in
// world space for the factor at the end, and d relative to the root frame for the basis.
void CDecor::ComputeShadowFrame(CFrame& light) {
  m_ShadowFrame = CFrame(RootFrame, RootFrame->LocalPosition(), RootFrame->LocalRotation(),
                         RootFrame->LocalScale());
  if (!light.IsValid()) light.UpdateWorld();
  CVector axis, d;
  CQuaternion::Rotate(axis, light.WorldRotation(), CVector(0.0f, 0.0f, 1.0f));
  CQuaternion::InverseRotate(d, RootFrame->WorldRotation(), axis);

  // A lamp shining straight up or down is parallel to the basis's up vector, which leaves the
  // basis undefined (not finite: no shadow would show); such a lamp takes the depth axis as up.
  const float across = d.x * d.x + d.z * d.z;
  // Compares the squared sideways part with the squared length, so the length of d does not
  // matter. For (0, 1, 0) the sideways part is 0 and the lamp is vertical; for (0.001, 1, 0) it is
  // 1e-6, above 1e-8, and it is not. The negated form also sends a NaN or zero vector to the
  // vertical case.
  const bool vertical = !(across > 1e-8f * (across + d.y * d.y));
  const LookAtVector up =
      vertical ? LookAtVector{0.0f, 0.0f, 1.0f} : LookAtVector{0.0f, -1.0f, 0.0f};
  LookAtMatrix basis;
  MakeLookAtBasis(basis, up, LookAtVector{d.x, d.y, d.z});
  // The look-at routine lays the basis out for row vectors (its rows are the frame's axes); our
  // matrices take column vectors, so the frame turns by the transposed rotation.
  const CMatrix3 m(basis[0], basis[1], basis[2], basis[3], basis[4], basis[5], basis[6], basis[7],
                   basis[8]);
  m_ShadowFrame.SetRotation(RootFrame, CQuaternion(m).Conjugate());

  // The world rotation read next must already include the rotation just set.
  m_ShadowFrame.UpdateWorld();
  CVector inShadow;
  CQuaternion::InverseRotate(inShadow, m_ShadowFrame.WorldRotation(), axis);
  m_fShadowFactor = ShadowFactor(inShadow.z);
  m_bHasShadowLight = true;
}
