/*
 * Turns the raw items of one module's scene into the items its script block names, then runs that
 * module's sounds, shading and look-ups. Init reads the block's single values, loads the scene and
 * runs the set-up steps, which match script lines to scene items by scene number and give them
 * script ids. Later steps rely on the lists earlier ones leave behind, so their order matters.
 * Activate switches the finished module on or off, unpacking its shade map and resetting the
 * ambient sounds it is handed. The remaining methods control box sounds, walk the active lamps and
 * find the exit around an entity.
 */
#include "decor/Decor.h"

#include <cmath>

#include "common/Log.h"
#include "decor/DecorServices.h"
#include "decor/DecorSound.h"
#include "render/ShadeMap.h"
#include "world/ColModule.h"
#include "world/EntitySound.h"
#include "world/GCamera.h"
#include "world/GLight.h"

namespace {

using Script = CScriptDec;

// Value i of a key line as a number (0 for a text or past the line's values).
uint32_t U(const CParseKey* line, int32_t i) {
  // A short line is legal: its absent trailing values read as 0, so an exit line with only six
  // values makes an inactive exit. The format is tested first so that a text pointer is not read
  // as a number.
  return i < line->GetCount() && line->GetFormat()[i] != 's' ? line->GetValue(i).n : 0;
}
// Value i as a text ("" for a number or past the line's values).
const char* S(const CParseKey* line, int32_t i) {
  if (i >= line->GetCount() || line->GetFormat()[i] != 's') return "";
  const char* s = line->GetValue(i).s;
  return s ? s : "";
}

// The lines of one key of a block, in file order.
template <typename F>
void ForEachLine(const Script::CBlock* block, int32_t key, F f) {
  // A null block counts as a block without lines. A return inside f skips just the current line,
  // and the link to the next line is read after f has run, so f must leave the line in its list.
  if (!block) return;
  for (CNode* n = block->m_Keys[key].GetHead(); n; n = n->GetNext())
    f(static_cast<const CParseKey*>(n));
}

// The first value of the first line of a key, or the default.
uint32_t FirstOr(const Script::CBlock* block, int32_t key, uint32_t fallback) {
  // The fallback is for a missing or empty line only; a line that starts with a text gives 0.
  const CParseKey* line = Script::GetEntry(block, key, -1);
  return line && line->GetCount() > 0 ? U(line, 0) : fallback;
}

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

}  // namespace

// ---------------------------------------------------------------------------------------------

CDecBox::CDecBox(const char* name, int32_t id, int32_t module, const CFrame& frame)
    : CGFrameNode(name, id, 0, module, frame), m_Frame2(frame) {
  m_bFlag = 1;
}

// The constructor starts m_Frame2 from m_Frame and sets the flag, so whatever may have changed
// since is copied over afterwards. The caller owns the new box.
CDecBox* CDecBox::Clone() const {
  auto* copy = new CDecBox(GetName(), m_nId, m_nMod, m_Frame);
  copy->CopyNodeFrom(*this);
  copy->m_bFrameFlag = m_bFrameFlag;
  copy->m_Frame2 = m_Frame2;
  return copy;
}

// Copies the volume's data and leaves the source with its owner; InitExits deletes it straight
// afterwards.
CExitToMod::CExitToMod(const CTrigger& volume)
    : CTrigger(volume.GetName(), volume.m_nId, volume.m_nMod, volume.m_Frame, volume.Volume()) {
  CopyNodeFrom(volume);
  m_bFrameFlag = volume.m_bFrameFlag;
}

// ---------------------------------------------------------------------------------------------

CDecor::CDecor(const char* name, const char* moduleFolder, int32_t module, int32_t sectionKind,
               int32_t place, CScriptDec* script)
    : CNode(name, module, 0),
      m_Folder(moduleFolder ? moduleFolder : ""),
      m_pScript(script),
      m_nSectionKind(sectionKind),
      m_nPlace(place) {
  // The iterators point at this object's own lists, so they stay right while the lists are emptied
  // and refilled.
  m_LampIterator.list = &m_Lamps;
  m_MapLampIterator.list = &m_MapLamps;
}

// The ambient lamp is freed through m_pAmbient alone, because InitLights took it out of m_Lamps
// first. The script is not released here.
CDecor::~CDecor() {
  m_pSounds.reset();
  m_pColBase.reset();
  m_pAmbient.reset();
  m_pShadeMap.reset();
  m_pShadeBits.reset();
  for (CNodeList* list : {&m_Cameras, &m_CameraTriggers, &m_Lamps, &m_MapLamps, &m_Triggers,
                          &m_PosBoxes, &m_InBoxes, &m_Exits, &m_DecorObjects, &m_FixedObjects,
                          &m_ActionCameras, &m_Doors, &m_Reserved, &m_LinkedTriggers})
    list->DeleteAll();
}

// Looked up again on each call with the current m_nId, so the id has to be set before any step
// asks for the block. Null without a script.
CScriptDec::CBlock* CDecor::Block() const {
  if (!m_pScript) return nullptr;
  return m_pScript->FindBlock(m_nSectionKind, m_nPlace, Script::BLOCK_MOD, m_nId);
}

namespace {
// The module block, which the script must give.
Script::CBlock* RequiredBlock(const CDecor& decor) {
  Script::CBlock* block = decor.Block();
  // The text is cut after \xE9 because a hex escape swallows every hex digit that follows it, and
  // the next letter, f, is one.
  if (!block)
    FatalError(
        "Module %s:\npas de d\xE9"
        "finition dans le script...\n",
        decor.GetName());
  return block;
}
}  // namespace

bool CDecor::Init(int32_t module, CWayPointTable* wayPoints) {
  // Must come first: Block() searches by this id.
  m_nId = module;
  Trace("INFO: CDecor[%s]::Init()...\n", GetName());
  // The block may still be null here, and the defaults below then apply; InitCameras later insists
  // on it through RequiredBlock.
  const Script::CBlock* block = Block();
  m_nRotSpeed = int32_t(FirstOr(block, Script::K_ROTSPEED, 100));
  m_nRotSpeedIni = int32_t(FirstOr(block, Script::K_ROTSPEEDINI, 300));
  m_nAntenna = int32_t(FirstOr(block, Script::K_LGANTENNE, 1));
  m_nShadowLevel = m_nShadowLevel2 = int32_t(FirstOr(block, Script::K_SHADOWDARKNESS, 50));
  m_bPartialBack = FirstOr(block, Script::K_BPARTIEL, 0) != 0;
  // The order carries meaning. InitExits takes its volumes out of m_Triggers before InitTriggers
  // uses up the rest, and sounds, objects and doors look up position boxes by the script ids that
  // InitBoxes hands out. The first step to return false ends the chain.
  return LoadScene(wayPoints) && InitCameras() && InitLights() && InitBoxes() && InitExits() &&
         InitTriggers() && InitSounds() && InitObjects() && InitDoors();
}

bool CDecor::InitCameras() {
  const char* name = GetName();
  // A camera and its trigger share one id. The flag set here marks the camera as having a trigger,
  // which the loop over the cameras below tests.
  for (CNode* n = m_CameraTriggers.GetHead(); n; n = n->GetNext()) {
    auto* trigger = static_cast<CTrigger*>(n);
    if (CNode* camera = m_Cameras.FindById(trigger->m_nId)) {
      camera->m_bFlag = 1;
    } else {
      Warning("Module %s:\ncam\xE9ra #%u inexistante, trigger d\xE9sactiv\xE9...\n", name,
              uint32_t(trigger->m_nId));
      trigger->SetActive(false);
    }
  }

  const Script::CBlock* block = Block();
  // 0 stands for no value: each camera then keeps the far distance it already has.
  const uint32_t zfar = FirstOr(block, Script::K_ZFAR, 0);
  if (zfar == 0)
    Trace(
        "** WARNING: module %s: pas de z-far d\xE9"
        "fini => utilisation d\xE9"
        "faut...\n",
        name);
  for (CNode* n = m_Cameras.GetHead(); n; n = n->GetNext()) {
    auto* camera = static_cast<CGCamera*>(n);
    // The script value is in hundredths and is stretched by 1.7: 10000 becomes 100, then a far
    // distance of about 170.
    if (zfar != 0)
      camera->m_Camera.SetFar(
          float(static_cast<long double>(zfar) * 0.01f * static_cast<long double>(1.7f)));
    if (!camera->m_bFlag) {
      Trace(
          "** WARNING: module '%s': cam\xE9ra #%u n'a pas de trigger associ\xE9 (cam\xE9ra "
          "d'action ?)...\n",
          name, uint32_t(camera->m_nId));
      camera->SetActive(false);
    }
  }

  // An action camera needs both the camera and a trigger of the same number; otherwise the line is
  // dropped with a warning.
  ForEachLine(RequiredBlock(*this), Script::K_CAM, [&](const CParseKey* line) {
    const uint32_t number = U(line, 1);
    if (!m_Cameras.FindById(int32_t(number))) {
      Warning("Module %s: cam\xE9ra d'action #%u inexistante...\n", name, number);
      return;
    }
    if (!m_CameraTriggers.FindById(int32_t(number))) {
      Warning("Module %s: trigger cam\xE9ra d'action #%u inexistant...\n", name, number);
      return;
    }
    auto* record = new CNode("Camera Action", int32_t(U(line, 0)), int32_t(number));
    record->m_bFlag = U(line, 2) != 0;
    m_ActionCameras.Insert(record);
  });
  return true;
}

bool CDecor::InitLights() {
  const char* name = GetName();
  const bool lightSoft = DecorProfileInt("Display", "LightSoft", 0) != 0;
  const Script::CBlock* block = RequiredBlock(*this);

  CNode* ambient = nullptr;
  const CParseKey* alight = Script::GetEntry(block, Script::K_ALIGHT, -1);
  if (!alight) {
    Trace(
        "** WARNING: module %s : pas d'ambient d\xE9"
        "finie -> utilisation ambient par d\xE9"
        "faut...\n",
        name);
    // Without an ALIGHT line, the scene lamp with id 8888 serves as ambient if there is one.
    ambient = m_Lamps.FindById(8888);
  } else {
    ambient = m_Lamps.FindById(int32_t(U(alight, 1)));
    if (!ambient) Warning("Module %s: lampe #%u (ambient) inexistante...\n", name, U(alight, 1));
  }
  if (ambient) {
    // Taken out before the lamps go into the pool, so that DeleteAll below does not free it. A
    // LIGHT or SLIGHT line can no longer claim it either.
    m_Lamps.Remove(ambient);
    m_pAmbient.reset(static_cast<CGLight*>(ambient));
  } else {
    m_pAmbient = std::make_unique<CGLight>();
    Trace(
        "** WARNING: module %s : pas d'ambient -> cr\xE9"
        "ation par d\xE9"
        "faut...\n",
        name);
  }

  // Scene lamps wait in a separate pool so that their numbers cannot be confused with the script
  // ids in m_Lamps. If a line gives scene lamp 5 the id 2, a later line asking for scene lamp 2
  // still finds the right one.
  CNodeList pool;
  pool.Splice(&m_Lamps);
  ForEachLine(block, Script::K_LIGHT, [&](const CParseKey* line) {
    const int32_t id = int32_t(U(line, 0)), scene = int32_t(U(line, 1));
    CNode* lamp = pool.FindById(scene);
    if (!lamp) {
      Warning("Module %s: lampe #%u inexistante...\n", name, uint32_t(scene));
      return;
    }
    pool.Remove(lamp);
    lamp->m_nId = id;
    // The scene number survives in the priority once the id has been replaced.
    lamp->m_nPriority = scene;
    m_Lamps.Insert(lamp);
    auto* light = static_cast<CGLight*>(m_Lamps.FindById(id));
    const uint32_t flags = U(line, 2);
    light->m_nFlags = flags;
    // A distance-faded lamp gets the special lamp type only while the LightSoft setting is off;
    // all other lamps are plain point lights.
    light->m_Light.flags =
        (flags & CGLight::kDistanceFaded) && !lightSoft ? CGLight::kLampType : CLight::kPoint;
    if (flags & CGLight::kDistanceFaded) {
      light->m_fFadeParam = float(U(line, 3));
      light->m_nFadeInner = int32_t(U(line, 4));
      light->m_nFadeOuter = int32_t(U(line, 5));
    }
    if (flags & CGLight::kFlickering) {
      light->m_fFlickerValue = 10.0f;
      light->m_fFlickerPeriod = 100.0f;
    }
  });
  // Draws on what the LIGHT lines left in the pool, so a lamp goes to one list or the other, not
  // both.
  ForEachLine(block, Script::K_SLIGHT, [&](const CParseKey* line) {
    const int32_t scene = int32_t(U(line, 1));
    CNode* lamp = pool.FindById(scene);
    if (!lamp) {
      Warning("Module %s: lampe map #%u inexistante...\n", name, uint32_t(scene));
      return;
    }
    pool.Remove(lamp);
    lamp->m_nId = int32_t(U(line, 0));
    lamp->m_nPriority = scene;
    m_MapLamps.Insert(lamp);
  });
  // The lists have been rebuilt, so a walk has to start again with FirstLamp.
  m_LampIterator.cursor = m_MapLampIterator.cursor = nullptr;
  pool.DeleteAll();  // lamps the script does not name are not part of the module
  return true;
}

bool CDecor::InitBoxes() {
  const char* name = GetName();
  const Script::CBlock* block = RequiredBlock(*this);
  // A module needs at least one entry box; having none is fatal, unlike a missing lamp or trigger.
  if (!Script::GetEntry(block, Script::K_IN, -1))
    FatalError(
        "Module %s:\naucune boite d'entr\xE9"
        "e d\xE9"
        "finie dans le script...\n",
        name);
  ForEachLine(block, Script::K_IN, [&](const CParseKey* line) {
    const uint32_t id = U(line, 0), scene = U(line, 1), extra = U(line, 2);
    // The code below uses the box without a null test, so it depends on FatalError not returning.
    CNode* box = m_PosBoxes.FindById(int32_t(scene));
    if (!box)
      FatalError(
          "Module %s: boite d'entr\xE9"
          "e #%u:\npolytope P%03u inexistant...\n",
          name, id, scene);
    m_PosBoxes.Remove(box);
    box->m_nId = int32_t(id);
    // Packs two numbers: the third value in the high 16 bits, the scene number in the low 16.
    // Extra 3 with scene box 12 gives 3 * 65536 + 12 = 196620. The PBOX lines below search by the
    // low half.
    box->m_nPriority = int32_t(extra * 65536u + scene % 65536u);
    m_InBoxes.Insert(box);
  });
  // Finished boxes are gathered apart, so that a new script id is not taken for a scene number by
  // the next line's look-up.
  CNodeList chosen;
  ForEachLine(block, Script::K_PBOX, [&](const CParseKey* line) {
    const uint32_t id = U(line, 0), scene = U(line, 1), value = U(line, 2);
    CNode* box = m_PosBoxes.FindById(int32_t(scene));
    if (box) {
      // The box leaves the list, so a second PBOX line for the same scene box ends in the fatal
      // error unless it is also an entry box.
      m_PosBoxes.Remove(box);
    } else if (CNode* in = m_InBoxes.FindByShortKey(uint16_t(scene));
               in && uint32_t(in->m_nPriority & 0xFFFF) == scene) {
      // The scene box already serves as an entry box, so a copy is made and each list owns its own
      // node. The test above compares the low 16 bits with the whole scene number, so numbers over
      // 65535 do not match.
      box = static_cast<CDecBox*>(in)->Clone();
    } else {
      FatalError("Module %s: boite de position #%u:\npolytope P%03u inexistant...\n", name, id,
                 scene);
    }
    box->m_nId = int32_t(id);
    box->m_nPriority = int32_t(value);
    chosen.Insert(box);
  });
  // Scene boxes that no PBOX line named go away here. From now on, ids in m_PosBoxes are script
  // ids.
  m_PosBoxes.DeleteAll();
  m_PosBoxes.Splice(&chosen);
  return true;
}

bool CDecor::InitExits() {
  ForEachLine(Block(), Script::K_TODEC, [&](const CParseKey* line) {
    const uint32_t id = U(line, 0), scene = U(line, 1);
    auto* volume = static_cast<CTrigger*>(m_Triggers.FindById(int32_t(scene)));
    if (!volume) {
      Warning("Module %s: trigger de sortie #%u (vers module):\n polytope T%03u inexistant...\n",
              GetName(), id, scene);
      return;
    }
    // Unlinked before it is deleted below. The volume is used up: neither a second TODEC line nor
    // InitTriggers can find it.
    m_Triggers.Remove(volume);
    // Scene volumes named "T" never carry a chain of linked volumes, so the copy has none.
    auto* exit = new CExitToMod(*volume);
    delete volume;
    exit->m_nId = int32_t(id);
    exit->m_nTargetBox = int32_t(U(line, 2));
    exit->m_bExitFlag = U(line, 3) != 0;
    exit->m_nExitValue = int32_t(U(line, 4));
    exit->m_bLink = U(line, 5) != 0;
    // Any non-zero value activates the exit, whereas a game trigger needs exactly 1.
    exit->SetActive(U(line, 6) != 0);
    m_Exits.Insert(exit);
  });
  return true;
}

bool CDecor::InitTriggers() {
  CNodeList volumes;
  // The scene volumes left over by InitExits move aside, so m_Triggers can be refilled with script
  // ids.
  volumes.Splice(&m_Triggers);
  ForEachLine(Block(), Script::K_TRIG, [&](const CParseKey* line) {
    const uint32_t id = U(line, 0), scene = U(line, 1);
    auto* volume = static_cast<CTrigger*>(volumes.FindById(int32_t(scene)));
    if (!volume) {
      Warning("Module %s: trigger de jeu #%u: polytope T%03u inexistant...\n", GetName(), id,
              scene);
      return;
    }
    // Cloned rather than moved, so several TRIG lines may share one scene volume under different
    // ids. The originals are freed after the last line.
    CTrigger* trigger = volume->Clone();
    trigger->m_nId = int32_t(id);
    trigger->SetActive(U(line, 2) == 1);
    m_Triggers.Insert(trigger);
  });
  volumes.DeleteAll();
  return true;
}

bool CDecor::InitSounds() {
  m_pSounds.reset();
  // The script gives the rolloff in tenths: 15 becomes 1.5. Without a value, m_fRolloff stays as
  // it was.
  uint32_t rolloff = 0;
  if (m_pScript &&
      m_pScript->GetRolloff(m_nSectionKind, m_nPlace, Script::BLOCK_MOD, m_nId, rolloff))
    m_fRolloff = float(rolloff) * 0.1f;
  // Used for box sounds whose lines carry no distances, when the script has none for the module
  // either.
  float minimum = 3.0f, maximum = 30.0f;
  if (!GetSoundDistances(minimum, maximum)) {
    minimum = 3.0f;
    maximum = 30.0f;
  }
  const Script::CBlock* block = Block();
  // Both volumes are percentages applied to each sound's own volume. A MASTERVOL line with a
  // single value leaves the box sounds at 0.
  if (const CParseKey* line = Script::GetEntry(block, Script::K_MASTERVOL, -1)) {
    m_nAmbientVolume = int32_t(U(line, 0));
    m_nBoxSoundVolume = int32_t(U(line, 1));
  } else {
    m_nAmbientVolume = m_nBoxSoundVolume = 100;
  }
  // Having no sound manager is not an error: the module loads without box sounds. The volumes and
  // rolloff are already set by then.
  if (!DecorOpenSoundMan()) return true;

  int32_t count = 0, values = 0, distCount = 0;
  if (!m_pScript || !m_pScript->GetBoxSoundCount(m_nSectionKind, m_nPlace, Script::BLOCK_MOD, m_nId,
                                                 count, values))
    RequiredBlock(*this);
  m_pScript->GetDistSoundCount(m_nSectionKind, m_nPlace, Script::BLOCK_MOD, m_nId, distCount,
                               values);
  // Without box sounds of either kind, m_pSounds stays null, and its users test for that.
  if (count > 0 || distCount > 0) {
    CStrn folder(m_Folder);
    folder += "Sound\\";
    m_pSounds = std::make_unique<CDecorSounds>(*DecorOpenSoundMan(), folder.GetBuffer());
  }
  // The script keeps separate sound lines for hardware and other output; just one of the two sets
  // is read.
  const bool hardware = DecorHardwareSound();
  const int32_t plain = hardware ? Script::K_BSND : Script::K_BSND_E;
  const int32_t withDistances = hardware ? Script::K_BSNDD : Script::K_BSNDD_E;
  ForEachLine(block, plain, [&](const CParseKey* line) {
    const uint32_t v[6] = {U(line, 0), U(line, 1), U(line, 2), U(line, 3), U(line, 4), U(line, 5)};
    AddBoxSound(v, S(line, 6), minimum, maximum);
  });
  // These lines carry their own distances, in hundredths: 250 becomes 2.5. The module-wide
  // distances are used unscaled.
  ForEachLine(block, withDistances, [&](const CParseKey* line) {
    const uint32_t v[6] = {U(line, 0), U(line, 1), U(line, 2), U(line, 3), U(line, 4), U(line, 5)};
    AddBoxSound(v, S(line, 6), float(U(line, 7)) * 0.01f, float(U(line, 8)) * 0.01f);
  });
  return true;
}

// v: sound id, position box id, volume, probability, delay, enabled.
void CDecor::AddBoxSound(const uint32_t* v, const char* file, float minimum, float maximum) {
  // The box is looked up by script id, so InitBoxes must have run.
  auto* box = static_cast<CDecBox*>(m_PosBoxes.FindById(int32_t(v[1])));
  if (!box) {
    Warning("Module %s:\nboite pos #%u son #%u inexistante...\n", GetName(), v[1], v[0]);
    return;
  }
  if (!m_pSounds) return;
  CDecorSounds::Entry* entry = m_pSounds->Add(file, int32_t(v[0]), true);
  if (!entry) return;
  CDecorSoundState& state = *entry->state;
  state.probability = int32_t(v[3]);
  state.delay = int32_t(v[4]);
  // Scaled by the module's percentage in whole numbers, rounding down: 75 at 50 percent gives 37.
  state.volume = int32_t(v[2] * uint32_t(m_nBoxSoundVolume) / 100u);
  state.enabled = v[5] == 1;
  state.playing = false;
  state.timer = 0.0;
  // The position is read from the box once, in root coordinates; moving the box later does not
  // move the sound.
  CVector position;
  box->GetFrame()->GetPosition(position, RootFrame);
  entry->sound->Position(position, false);
  entry->sound->Distances(minimum, maximum, false);
}

bool CDecor::InitObjects() {
  const char* name = GetName();
  const Script::CBlock* block = RequiredBlock(*this);
  // Fixed and ordinary objects have the same line layout, so one helper fills both lists. A line
  // whose position box is missing is skipped with a warning.
  const auto add = [&](int32_t key, CNodeList& list, const char* missing) {
    ForEachLine(block, key, [&](const CParseKey* line) {
      const uint32_t id = U(line, 0), box = U(line, 2);
      if (!m_PosBoxes.FindById(int32_t(box))) {
        Warning(missing, name, box, id);
        return;
      }
      // The record stores the name, the object id and, as priority, the id of its position box. No
      // object is created here.
      auto* record = new CNode(S(line, 1), int32_t(id), int32_t(box));
      record->m_bFlag = U(line, 3) == 1;
      list.Insert(record);
    });
  };
  add(Script::K_OBJF, m_FixedObjects,
      "Module %s:\nboite pos #%u objet d\xE9"
      "cor fixe #%u inexistante...\n");
  add(Script::K_OBJ, m_DecorObjects,
      "Module %s:\nboite pos #%u objet d\xE9"
      "cor #%u inexistante...\n");
  return true;
}

bool CDecor::InitDoors() {
  ForEachLine(RequiredBlock(*this), Script::K_DOOR, [&](const CParseKey* line) {
    const uint32_t id = U(line, 0), box = U(line, 2);
    if (!m_PosBoxes.FindById(int32_t(box))) {
      Warning("Module %s:\nboite pos #%u porte #%u inexistante...\n", GetName(), box, id);
      return;
    }
    // The constructor's order differs from the script's: the line's seventh value is passed ahead
    // of the fourth, fifth and sixth.
    m_Doors.Insert(new CDecDoor(S(line, 1), int32_t(id), int32_t(box), U(line, 6) == 1,
                                int32_t(U(line, 3)), U(line, 4) == 1, U(line, 5) == 1));
  });
  return true;
}

// ---------------------------------------------------------------------------------------------

void CDecor::Activate(CDecorSounds* ambient, bool on) {
  // Repeating the current state changes nothing, so the ambient sounds are not reset a second
  // time.
  if (on == m_bActive) {
    Trace("** WARNING: activation/d\xE9sactivation module %s d\xE9j\xE0 effective...\n", GetName());
    return;
  }
  if (!on) {
    // The unpacked map is kept only while the module is active; m_pShadeMap stays and can be
    // unpacked again.
    m_pShadeBits.reset();
    if (m_pSounds) m_pSounds->StopAll();
  } else {
    if (m_pShadeMap && m_pShadeMap->HasData()) {
      m_pShadeBits = m_pShadeMap->Unpack();
      const float w = float(m_pShadeMap->Width()), h = float(m_pShadeMap->Height());
      const CBoundingBox bounds = m_pColBase ? m_pColBase->m_Bounds : CBoundingBox();
      // Map cells per world unit: a map 256 wide over bounds 64 wide gives 4.
      m_fScaleX = w / (bounds.max.x - bounds.min.x);
      m_fScaleY = h / (bounds.max.y - bounds.min.y);
      // Bounds without extent give no usable scale: such a map shades nothing.
      if (!std::isfinite(m_fScaleX) || !std::isfinite(m_fScaleY)) m_pShadeBits.reset();
    }
    if (ambient) {
      // The ambient set comes from outside and may still carry another module's settings.
      // Everything is disabled first, then ApplyAmbientSounds enables what this module's lines ask
      // for.
      for (auto& entry : ambient->m_Entries)
        if (entry->state) entry->state->enabled = false;
      if (DecorOpenSoundMan()) ApplyAmbientSounds(*ambient);
    }
  }
  m_bActive = on;
}

void CDecor::ApplyAmbientSounds(CDecorSounds& ambient) {
  const char* name = GetName();
  ForEachLine(RequiredBlock(*this), Script::K_ASND, [&](const CParseKey* line) {
    const uint32_t id = U(line, 5);
    CDecorSounds::Entry* entry = ambient.Find(int32_t(id));
    if (!entry) {
      Warning("Module %s:\nson ambiant #%u inexistant...\n", name, id);
      return;
    }
    Trace(
        "INFO: module '%s' : cr\xE9"
        "ation son ambiant '%s'...\n",
        name, entry->file.c_str());
    // A fresh state is built beside the old one so that the two can be compared before the swap.
    auto state = std::make_unique<CDecorSoundState>();
    state->probability = int32_t(U(line, 2));
    state->delay = int32_t(U(line, 3));
    // The line's volume as a percentage of the module's ambient volume: 80 at 50 gives 40.
    state->volume = int32_t(uint32_t(m_nAmbientVolume) * U(line, 1) / 100u);
    state->enabled = U(line, 4) == 1;
    // The test below uses the old playing flag because Activate has just cleared every enabled
    // flag. A continuous sound that keeps its on/off state and volume is left alone, so it runs on
    // unbroken across a module change.
    const CDecorSoundState* old = entry->state.get();
    if (old && old->Continuous() && state->Continuous() &&
        (old->playing != state->enabled || old->volume != state->volume)) {
      if (entry->sound->IsPlaying() && !state->enabled) {
        entry->sound->Pause();
        state->playing = false;
      }
      if (state->enabled) {
        // Volume and 3D settings go in before Resume, so the sound does not restart at its old
        // level.
        entry->sound->SetVolume(state->volume);
        entry->sound->Apply3D();
        state->playing = true;
        entry->sound->Resume();
      }
    }
    // Must come last: this frees the state that old points to.
    entry->state = std::move(state);
  });
}

bool CDecor::EnableSound(int32_t id, bool on) {
  CDecorSounds::Entry* entry = m_pSounds ? m_pSounds->Find(id) : nullptr;
  if (!entry || !entry->state) {
    Trace("** WARNING: CDecor[%s]::EnableSound (%u, %s) failed...\n", GetName(), uint32_t(id),
          TrueFalse(on));
    return false;
  }
  // Changes the live state only, not the script, so the setting lasts as long as this sound entry.
  CDecorSoundState& state = *entry->state;
  state.enabled = on;
  Trace("INFO: CDecor[%s]::EnableSound (%u, %s) : son #%u devient %sactif...\n", GetName(),
        uint32_t(id), TrueFalse(on), uint32_t(id), on ? "" : "in");
  if (!on) {
    if (state.playing) {
      entry->sound->Stop();
      state.playing = false;
    }
  } else if (state.Continuous()) {
    // A continuous sound starts at once. For other sounds only the enabled flag changes here, and
    // playing is left to the regular update.
    entry->sound->Play(1);
    entry->sound->SetVolume(state.volume);
    state.playing = true;
  }
  return true;
}

// Tells whether the sound is enabled, not whether it is heard at this moment; an unknown id gives
// false.
bool CDecor::SoundActive(int32_t id) {
  CDecorSounds::Entry* entry = m_pSounds ? m_pSounds->Find(id) : nullptr;
  return entry && entry->state && entry->state->enabled;
}

void CDecor::UpdateSounds(double t) {
  // Time since the previous call, so 11.5 then 12.0 gives 0.5. After a stretch without calls, the
  // next step covers the whole gap.
  const double dt = t - m_dPrevTime;
  m_dPrevTime = t;
  if (m_pSounds) m_pSounds->Step(dt);
}

// Unlike EnableSound with false, this leaves the sounds enabled and just silences those now
// playing.
void CDecor::StopSounds() {
  if (!m_pSounds) return;
  for (auto& entry : m_pSounds->m_Entries)
    if (entry->state && entry->state->enabled && entry->state->playing) {
      entry->sound->Stop();
      entry->state->playing = false;
    }
}

// On failure the two outputs are not touched, so a caller's defaults survive.
bool CDecor::GetSoundDistances(float& minimum, float& maximum) const {
  uint32_t a = 0, b = 0;
  if (!m_pScript ||
      !m_pScript->GetSoundDistances(m_nSectionKind, m_nPlace, Script::BLOCK_MOD, m_nId, a, b))
    return false;
  minimum = float(a);
  maximum = float(b);
  return true;
}

// Starts a walk over the active lamps, skipping inactive ones. The position lives in the iterator,
// so two walks through the same iterator disturb each other.
CGLight* CDecor::FirstLamp(LampIterator& it) {
  it.cursor = it.list ? it.list->GetHead() : nullptr;
  while (it.cursor && !static_cast<CGLight*>(it.cursor)->m_bActive)
    it.cursor = it.cursor->GetNext();
  return static_cast<CGLight*>(it.cursor);
}

// Once the end is reached the cursor stays null, and further calls return null until FirstLamp
// starts again.
CGLight* CDecor::NextLamp(LampIterator& it) {
  if (!it.cursor) return nullptr;
  do {
    it.cursor = it.cursor->GetNext();
  } while (it.cursor && !static_cast<CGLight*>(it.cursor)->m_bActive);
  return static_cast<CGLight*>(it.cursor);
}

// An exit counts only if it belongs to the entity's current module. Where exits overlap, the first
// in list order wins.
CExitToMod* CDecor::FindExitContaining(CGFrameNode& entity, CNodeList& exits) {
  for (CNode* n = exits.GetHead(); n; n = n->GetNext()) {
    auto* exit = static_cast<CExitToMod*>(n);
    if (exit->m_nMod == entity.m_nMod && exit->Contains(*entity.GetFrame())) return exit;
  }
  return nullptr;
}

// Tests the frame alone, with no module check, so the caller must pass the exits of the right
// module.
CExitToMod* CDecor::FindExitAt(CFrame& frame, CNodeList& exits) {
  for (CNode* n = exits.GetHead(); n; n = n->GetNext()) {
    auto* exit = static_cast<CExitToMod*>(n);
    if (exit->Contains(frame)) return exit;
  }
  return nullptr;
}
