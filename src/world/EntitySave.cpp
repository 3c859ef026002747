// An entity's block of a saved game: its switches, kind and module, the reference frame's world
// placement, its holder, automaton state and pelvis position, and the highlight colours of its
// type's materials.
#include <cmath>
#include <cstring>
#include <limits>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "world/Automate.h"
#include "world/Entity.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

namespace {

// World values are saved in thousandths, truncated toward zero; values a 32-bit word cannot
// hold are cut to it (a NaN becomes 0).
int32_t Milli(float value) {
  const double v = double(value) * 1000.0;
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast, since converting an out-of-range double to an integer
  // is undefined in C++. In range, 1.2345 gives 1234 and -1.2345 gives -1234.
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

uint32_t MilliColour(float value) {
  const double v = double(value) * 1000.0;
  // Written as a negated test so that a NaN also lands here, together with zero and negative
  // values.
  if (!(v > 0.0)) return 0;
  if (v >= double(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

// The first skeleton element whose name begins with "Bip01"; null when none.
CFrameElement* Pelvis(CFrameSet& skeleton) {
  // Save and Restore both find the element by this rule, so the saved position returns to the same
  // one as long as the skeleton keeps its order.
  for (auto& element : skeleton.elements)
    if (element->name.compare(0, 5, "Bip01") == 0) return element.get();
  return nullptr;
}

// Reads one key; the values are left in v.
bool Read(const char* key, const char* format, ParseValue* v) {
  int32_t count = 0;
  // A key counts as read only with one value per format letter. On failure the values are released
  // here; after a successful read of a string the caller must free it.
  const bool ok = CRestore::ReadKey(key, format, v, count) && count == int32_t(std::strlen(format));
  if (!ok) CRestore::FreeValues(v, format);
  return ok;
}

}  // namespace

// The entity's own keys come first and one nested block per material follows. Restore depends on
// this order: it reads the keys, then walks the blocks.
bool CEntite::Save() {
  CSaver::BeginBlock();
  CSaver::WriteString("Class  ", "Entite");
  CSaver::WriteUInt("ID     ", uint32_t(m_nId));
  CSaver::WriteString("Name   ", GetName() ? GetName() : "");
  CSaver::WriteBool("Active ", m_bActive);
  CSaver::WriteBool("Visible", m_bVisible);
  CSaver::WriteBool("Valid  ", m_bValid);
  CSaver::WriteBool("RndAni ", m_bRndAni);
  CSaver::WriteBool("ColDec ", m_bColDec);
  CSaver::WriteBool("ColEnt ", m_bColEnt);
  CSaver::WriteBool("ColBox ", m_bColBox);
  CSaver::WriteUInt("Area   ", uint32_t(m_nArea));
  CSaver::WriteUInt("Mod    ", uint32_t(m_nMod));
  CSaver::WriteUInt("VFX    ", uint32_t(m_nVFX));
  CSaver::WriteBool("RunAni ", m_bRunAni);
  CSaver::WriteUInt("ObjType", uint32_t(m_nObjType));
  CSaver::WriteBool("HasArc", m_bHasArc);
  CSaver::WriteBool("PrendArc", m_bPrendArc);
  CSaver::WriteBool("RangeArc", m_bRangeArc);
  CSaver::WriteBool("Course", m_bCourse);
  CSaver::WriteBool("CourseM2", m_bCourseM2);

  CVector position;
  // The placement is saved in world space, so it does not depend on a holder being restored first.
  // Rotation parts go through the same thousandths: 0.7071 is stored as 707.
  m_pReference->GetPosition(position, RootFrame);
  CSaver::WriteInt3("Trans", Milli(position.x), Milli(position.y), Milli(position.z));
  CQuaternion rotation;
  m_pReference->GetRotation(rotation, RootFrame);
  CSaver::WriteInt4("Orient", Milli(rotation.x), Milli(rotation.y), Milli(rotation.z),
                    Milli(rotation.w));

  int32_t slot = 0;
  // Written only when the holder itself lists this entity in one of its slots; the slot found
  // there is saved with the holder's id.
  if (m_pHolder && m_pHolder->AccessLinkType(this, slot))
    CSaver::WriteUInt2("Parent", uint32_t(m_pHolder->m_nId), uint32_t(slot));

  // The key is written only for an entity with an automaton, which is why Restore passes over its
  // absence without a warning.
  if (CurrentAutomaton()) {
    if (!m_bLoaded) {
      Trace(
          "** WARNING: \xE9"
          "chec CEntite[%s]::CurrentState() : entit\xE9 n'a ni automate ni anim simple...\n",
          GetName());
      CSaver::WriteString("AState", "");
    } else {
      CSaver::WriteString("AState", m_StateName.c_str());
    }
  }

  if (CFrameElement* pelvis = Pelvis(m_SkeletonSet)) {
    CVector p;
    pelvis->frame.GetPosition(p, RootFrame);
    CSaver::WriteInt3("Bip", Milli(p.x), Milli(p.y), Milli(p.z));
  }

  if (m_pType) {
    for (const auto& [material, highlight] : m_pType->m_DiffuseTints) {
      const CColor& base = m_pType->m_AmbientColours[material];
      CSaver::BeginBlock();
      CSaver::WriteString("Class", "Ambient");
      CSaver::WriteString("Name", material.c_str());
      // The keys ending in i carry the highlight colour and those ending in s the base colour.
      // Restore uses the same pairing.
      CSaver::WriteUInt("Ri", MilliColour(highlight.r));
      CSaver::WriteUInt("Gi", MilliColour(highlight.g));
      CSaver::WriteUInt("Bi", MilliColour(highlight.b));
      CSaver::WriteUInt("Ai", MilliColour(highlight.a));
      CSaver::WriteUInt("Rs", MilliColour(base.r));
      CSaver::WriteUInt("Gs", MilliColour(base.g));
      CSaver::WriteUInt("Bs", MilliColour(base.b));
      CSaver::WriteUInt("As", MilliColour(base.a));
      CSaver::EndBlock();
    }
  }
  CSaver::EndBlock();
  return true;
}

// A key that cannot be read leaves its field as it was, mostly with a warning, and the result is
// still true. Only a material block without its name or a highlight component is fatal.
bool CEntite::Restore() {
  Trace("INFO: CEntite[%u]::Restore()...\n", uint32_t(m_nId));
  ParseValue v[4] = {};

  if (Read("Active", "b", v)) {
    // The switch goes through Enable, and only on a real change, so that enabling does its work;
    // the other flags are written straight to their fields.
    if ((v[0].n == 1) != m_bActive) Enable(v[0].n == 1);
  } else {
    Trace(
        "** WARNING: CEntite[%u]::Restore() : \xE9"
        "chec restauration cl\xE9 'Active'...\n",
        uint32_t(m_nId));
  }
  if (Read("Visible", "b", v)) {
    m_bVisible = v[0].n == 1;
  } else {
    Trace(
        "** WARNING: CEntite[%u]::Restore() : \xE9"
        "chec restauration cl\xE9 'Visible'...\n",
        uint32_t(m_nId));
  }

  auto missing = [this](const char* key) {
    Trace(
        "** WARNING: CEntite[ '%s' ]::Restore() : \xE9"
        "chec restauration cl\xE9 '%s'...\n",
        GetName(), key);
  };
  struct BoolKey {
    const char* key;
    bool* field;
  };
  struct IntKey {
    const char* key;
    const char* format;
    int32_t* field;
  };
  auto readBool = [&](const BoolKey& k) {
    if (Read(k.key, "b", v))
      *k.field = v[0].n == 1;
    else
      missing(k.key);
  };
  auto readInt = [&](const IntKey& k) {
    if (Read(k.key, k.format, v))
      *k.field = int32_t(v[0].n);
    else
      missing(k.key);
  };
  readBool({"RndAni", &m_bRndAni});
  for (const IntKey& k :
       {IntKey{"Area", "d", &m_nArea}, IntKey{"Mod", "d", &m_nMod}, IntKey{"VFX", "d", &m_nVFX}})
    readInt(k);
  for (const BoolKey& k : {BoolKey{"RunAni", &m_bRunAni}, BoolKey{"ColEnt", &m_bColEnt},
                           BoolKey{"ColDec", &m_bColDec}, BoolKey{"ColBox", &m_bColBox}})
    readBool(k);
  readInt({"ObjType", "u", &m_nObjType});
  // Only the flags come back here and no event is sent. A bow sequence saved halfway goes on
  // through the state restored further down.
  for (const BoolKey& k : {BoolKey{"HasArc", &m_bHasArc}, BoolKey{"PrendArc", &m_bPrendArc},
                           BoolKey{"RangeArc", &m_bRangeArc}, BoolKey{"Course", &m_bCourse},
                           BoolKey{"CourseM2", &m_bCourseM2}})
    readBool(k);

  if (Read("Trans", "ddd", v)) {
    // The cast to a signed word brings negative values back before scaling: a stored -1500 becomes
    // -1.5.
    const CVector p(float(int32_t(v[0].n)) * 0.001f, float(int32_t(v[1].n)) * 0.001f,
                    float(int32_t(v[2].n)) * 0.001f);
    m_pReference->SetPosition(RootFrame, p);
    m_BasePosition = p;
  } else {
    missing("Trans");
  }
  if (Read("Orient", "dddd", v)) {
    const CQuaternion q(float(int32_t(v[0].n)) * 0.001f, float(int32_t(v[1].n)) * 0.001f,
                        float(int32_t(v[2].n)) * 0.001f, float(int32_t(v[3].n)) * 0.001f);
    m_pReference->SetRotation(RootFrame, q);
  } else {
    missing("Orient");
  }
  ResetFrameCache();

  if (Read("Parent", "uu", v)) {
    const int32_t holderId = int32_t(v[0].n);
    const uint32_t slot = v[1].n;
    CEntite* holder = nullptr;
    // The first list that knows the id wins. The holder must therefore already be in the object
    // manager's lists; without a manager it counts as missing.
    for (int32_t list = 0; TheObjMan && list < LIST_ALTER_EGOS && !holder; ++list)
      holder = TheObjMan->FindInList(list, holderId);
    // A damaged save may name no entity, a link type beyond the seven slots, or a holder that
    // this entity itself holds (the attachments would go round).
    bool heldHere = false;
    // The walk starts at the holder itself, so an entity named as its own holder is caught too.
    for (const CEntite* up = holder; up && !heldHere; up = up->m_pHolder) heldHere = up == this;
    if (!holder || heldHere || slot >= uint32_t(kSlots))
      Trace("** WARNING: CEntite[ '%s' ]::Restore() : porteur #%u (lien %u) inexistant...\n",
            GetName(), uint32_t(holderId), slot);
    else
      holder->AttachAccess(this, int32_t(slot));
  }

  if (Read("AState", "s", v)) {
    // Events queued before the load would otherwise drive the automaton out of the state just
    // restored.
    m_Events.DeleteAll();
    SetState(v[0].s, true);
    CRestore::FreeValues(v, "s");
  }

  // Comes after the placement, the holder and the state, since each of these may move the skeleton
  // and the pelvis is given in world space.
  if (Read("Bip", "ddd", v)) {
    if (CFrameElement* pelvis = Pelvis(m_SkeletonSet))
      pelvis->frame.SetPosition(
          RootFrame, CVector(float(int32_t(v[0].n)) * 0.001f, float(int32_t(v[1].n)) * 0.001f,
                             float(int32_t(v[2].n)) * 0.001f));
  }

  UpdateShade();

  // The nested blocks follow the keys; the reader comes back to where it stood.
  CRestore::PushPosition();
  CStrn className;
  uint32_t id = 0;
  // Blocks of another class are passed over. SkipBlock leaves each block, read or not, and its
  // failure ends the walk.
  while (CRestore::NextObject(false, className, id)) {
    if (className == "Ambient" && m_pType) {
      if (!Read("Name", "s", v))
        FatalError(
            "CEntite::Restore(), cl\xE9 Name non trouv\xE9"
            "e");
      const std::string material = v[0].s;
      CRestore::FreeValues(v, "s");
      Trace("Mat\xE9riau : %s\n", material.c_str());
      // The colours go into the type's tables, not the entity's. The lookup adds an entry when the
      // type does not know the material yet, so the references below are valid either way.
      CColor& highlight = m_pType->m_DiffuseTints[material];
      float* const highlightParts[4] = {&highlight.r, &highlight.g, &highlight.b, &highlight.a};
      const char* const highlightKeys[4] = {"Ri", "Gi", "Bi", "Ai"};
      for (int i = 0; i < 4; ++i) {
        if (!Read(highlightKeys[i], "u", v))
          FatalError(
              "CEntite::Restore(), cl\xE9 %s non trouv\xE9"
              "e",
              highlightKeys[i]);
        *highlightParts[i] = float(v[0].n) * 0.001f;
      }
      Trace("Illumine : %f %f %f %f\n", double(highlight.r), double(highlight.g),
            double(highlight.b), double(highlight.a));
      CColor& base = m_pType->m_AmbientColours[material];
      float* const baseParts[4] = {&base.r, &base.g, &base.b, &base.a};
      const char* const baseKeys[4] = {"Rs", "Gs", "Bs", "As"};
      // A missing base component keeps the material's colour.
      for (int i = 0; i < 4; ++i)
        if (Read(baseKeys[i], "u", v)) *baseParts[i] = float(v[0].n) * 0.001f;
      Trace("Eteind : %f %f %f %f\n", double(base.r), double(base.g), double(base.b),
            double(base.a));
    }
    if (!CRestore::SkipBlock()) break;
  }
  // Must match the push above on every way out of the loop, so the reader is again where the
  // entity's keys were read.
  CRestore::PopPosition();
  return true;
}
