#pragma once
// A decor module: one background set of a place, built from its scene file ("<module>.db", with
// its shade map "<module>.smc") and its block "[mod,N]" of the decor script. The scene gives raw
// cameras, lamps, boxes and trigger volumes by their names; the script picks and numbers them,
// and adds the exits, game triggers, sounds, decor objects, doors and tuning values. Places own
// their modules and switch them on (shade map, sound settings) and off.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/Node.h"
#include "common/Strn.h"
#include "decor/ScriptDec.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Vector.h"
#include "render/Trigger.h"
#include "world/Door.h"
#include "world/GNode.h"

class CColModule;
class CDbFile;
struct CDbFrame;
class CDecorSounds;
class CGCamera;
class CGLight;
class CShadeMap;

// A box of the scene ("P" and three digits): its id is the scene number until the script gives it
// its own. Its frame places it; GetFrame answers the second frame, a copy of the first.
class CDecBox : public CGFrameNode {
 public:
  CDecBox(const char* name, int32_t id, int32_t module, const CFrame& frame);
  // A full copy (node, both frames, flag).
  CDecBox* Clone() const override;
  CFrame* GetFrame() override { return &m_Frame2; }

  CFrame m_Frame2;
};

// An exit towards another module: a trigger volume of the scene with the values of its TODEC
// line. Its Clone is the trigger's (a plain CTrigger).
class CExitToMod : public CTrigger {
 public:
  // A copy of the volume's node, frame and planes.
  explicit CExitToMod(const CTrigger& volume);

  int32_t m_nWord = 0;
  int32_t m_nTargetBox = 0;  // a position-box id
  bool m_bExitFlag = false;
  bool m_bCrossed = false;  // set when crossed, cleared by the decor manager
  int32_t m_nExitValue = 0;
  bool m_bLink = false;
};

// A door of a DOOR line (the object manager's door definition).
class CDecDoor : public CDoorDef {
 public:
  using CDoorDef::CDoorDef;
};

// A waypoint of a place ("PP_" and two digits in a module's scene).
struct CWayPoint {
  // Linked waypoint (lower case) -> distance in world units.
  std::map<std::string, float> links;
  CVector position;
  // The vertex count of the runtime mesh the waypoint's frame names (0 without one).
  int32_t meshValue = 0;
  float weight = 1.0f;
  std::string name;
};
// By name, lower case.
using CWayPointTable = std::map<std::string, CWayPoint>;

class CDecor : public CNode {
 public:
  // Walks the active lamps of one list, one walk at a time.
  struct LampIterator {
    CNode* cursor = nullptr;
    CNodeList* list = nullptr;
  };

  // Name = the module name (FILE), id = the module number; the block "[mod,id]" of the script's
  // section (kind, place) describes it. moduleFolder holds the scene and shade files and their
  // "Sound\" folder.
  CDecor(const char* name, const char* moduleFolder, int32_t module, int32_t sectionKind,
         int32_t place, CScriptDec* script);
  ~CDecor() override;

  // The tuning values, then the scene, cameras, lamps, boxes, exits, game triggers, sounds,
  // decor objects and doors; false as soon as one fails (the scene file missing). Script data
  // that a designer must fix end the game (FatalError) or show a warning.
  bool Init(int32_t module, CWayPointTable* wayPoints);
  // Switches the module on (shade map unpacked, the place's ambient sounds set by the module's
  // ASND lines) or off (shade map dropped, box sounds stopped). ambient may be null.
  void Activate(CDecorSounds* ambient, bool on);
  bool EnableSound(int32_t id, bool on);
  bool SoundActive(int32_t id);
  // The sound step of the box sounds at decor time t (seconds).
  void UpdateSounds(double t);
  void StopSounds();
  // SNDDIST (or SNDDIST_E) of the module block.
  bool GetSoundDistances(float& minimum, float& maximum) const;

  static CGLight* FirstLamp(LampIterator& it);
  static CGLight* NextLamp(LampIterator& it);
  // The first exit of the list that contains the entity's frame position and is in the
  // entity's module / that contains the frame's position.
  static CExitToMod* FindExitContaining(CGFrameNode& entity, CNodeList& exits);
  static CExitToMod* FindExitAt(CFrame& frame, CNodeList& exits);

  // Scene loading.
  bool LoadScene(CWayPointTable* wayPoints);
  void LoadShadeMap();
  bool HasShadeMap() const;
  // True when the point (relative to the root frame) lies on a shaded cell of the shade map.
  bool Shaded(const CVector& point) const;
  // The point in the local space of the collision base's reference frame.
  CVector WorldToColBase(const CVector& point) const;
  void ComputeShadowFrame(CFrame& light);

  // The module's block of the script, or null.
  CScriptDec::CBlock* Block() const;

  int32_t m_nShadowLevel = 50;
  CStrn m_Folder;
  CScriptDec* m_pScript;
  int32_t m_nSectionKind;
  int32_t m_nPlace;
  bool m_bActive = false;
  std::unique_ptr<CColModule> m_pColBase;
  std::unique_ptr<CGLight> m_pAmbient;
  LampIterator m_LampIterator;
  LampIterator m_MapLampIterator;

  CNodeList m_Cameras;         // CGCamera; flag byte 1 when a camera trigger selects it
  CNodeList m_CameraTriggers;  // CTrigger
  CNodeList m_Lamps;           // CGLight
  CNodeList m_MapLamps;        // CGLight
  CNodeList m_Triggers;        // CTrigger: game triggers (the scene's volumes until Init)
  CNodeList m_PosBoxes;        // CDecBox (the scene's boxes until Init)
  CNodeList m_InBoxes;         // CDecBox; priority = extra value << 16 | scene number
  CNodeList m_Exits;           // CExitToMod
  CNodeList m_DecorObjects;    // CNode: name, id, priority = box id, flag
  CNodeList m_FixedObjects;    // CNode, as above
  CNodeList m_ActionCameras;   // CNode "Camera Action": id, priority = camera, flag
  CNodeList m_Doors;           // CDecDoor
  CNodeList m_Reserved;        // stays empty

  int32_t m_nRotSpeed = 100;
  int32_t m_nRotSpeedIni = 300;
  int32_t m_nAntenna = 1;
  bool m_bPartialBack = false;
  int32_t m_nShadowLevel2 = 50;

  std::unique_ptr<CShadeMap> m_pShadeMap;
  std::unique_ptr<uint8_t[]> m_pShadeBits;  // while active
  float m_fScaleX = 0.0f;
  float m_fScaleY = 0.0f;

  CFrame m_ShadowFrame;
  CFrame m_ShadowLightFrame;
  float m_fShadowFactor = 0.0f;
  bool m_bHasShadowLight = false;

  std::unique_ptr<CDecorSounds> m_pSounds;  // box sounds; null without any
  float m_fRolloff = -1.0f;
  int32_t m_nAmbientVolume = 100;
  int32_t m_nBoxSoundVolume = 100;
  double m_dPrevTime = 0.0;

 private:
  bool InitCameras();
  bool InitLights();
  bool InitBoxes();
  bool InitExits();
  bool InitTriggers();
  bool InitSounds();
  bool InitObjects();
  bool InitDoors();
  void ApplyAmbientSounds(CDecorSounds& ambient);
  void AddBoxSound(const uint32_t* v, const char* file, float minimum, float maximum);
  void AddWayPoint(CWayPointTable& table, const CDbFile& db, const std::string& name,
                   int32_t meshValue);
  std::string SceneFileName() const;
  // A trigger volume placed by a frame record, from the vertices of the mesh it names; null
  // (with a trace line) when they bound no volume.
  CTrigger* MakeSceneTrigger(const CDbFile& db, const CDbFrame& record, const char* name);

  // Members of camera-trigger chains (Z.._k frames), owned here.
  CNodeList m_LinkedTriggers;
};

// 1.0 when the light's z axis, expressed in the shadow frame, has a third component of 0.5 or
// more; else twice that component.
float ShadowFactor(float z);
