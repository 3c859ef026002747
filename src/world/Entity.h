#pragma once
// CEntite: a character, the hero, an object, a door, a window or an accessory standing in the
// game world. It follows its type's mesh or skeleton, holds other entities in seven attachment
// slots or on named frames, and tells registered callbacks about its states.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Node.h"
#include "geometry3d/Color.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/OrientedBox.h"
#include "world/GNode.h"

class CAutomate;
class CEventNameList;
struct CAutomateState;
class CObjet;
class CEntityCallbackNode;
class IEntityDecor;
class IEntityObjMan;
class CFamilyAnim;
class CNodeList;
class CCamera;
class CImage;
class CShadowProjector;
class CSpanBuffer;

// One mesh element's material values as the entity loaded them (read by the renderer).
struct CElementMaterial {
  uint32_t flags = 0;
  CColor specular;
  float transparency = 1.0f;
};

// Entity kinds (ObjType bits).
enum : int32_t {
  OBJTYPE_CHARACTER = 8,
  OBJTYPE_ACCESSORY = 16,
  OBJTYPE_OBJECT_INT = 32,
  OBJTYPE_OBJECT_PER = 64,
  OBJTYPE_OBJECT_DEC = 128,
  OBJTYPE_HERO = 256,
  OBJTYPE_WINDOW = 1024,
  OBJTYPE_DOOR = 2048,
  OBJTYPE_OTHER = 0x8000,
};

class CEntite;
class CSoundDef;
class ISound;
class ISndSession;

// How the sound step plays one of an entity's sounds. Plain records (continuous and state
// groups) use chance, period, volume, enabled, playing and timer; weighted records (random
// groups) the range [rangeStart, rangeEnd) of the draw, period and volume; transition records
// (entry and end sounds) chance, loop and volume. State groups, named groups and transitions
// keep the state they belong to.
struct CSoundPlay {
  int32_t chance = 0;
  int32_t period = 0;
  int32_t volume = 100;
  bool enabled = true;
  bool playing = false;
  double timer = 0.0;
  int32_t rangeStart = 0;
  int32_t rangeEnd = 0;
  bool loop = false;
  std::string state;
};

// A sound of one of the entity's groups (the session owns the sound itself).
struct CEntitySound {
  ISound* sound;
  int32_t id;
  CSoundPlay play;
};

// A group of sounds drawn by weight, at most one playing at a time: the animation sounds and the
// named random groups. The node's id is the session group.
class CRandomSoundGroup : public CNode {
 public:
  CRandomSoundGroup(const char* name, int32_t id) : CNode(name, id, 0) {}
  // The sound drawn last (-1: none), the sum of the weights, the seconds to wait after a sound
  // ended and the seconds waited so far.
  int32_t m_nCurrent = -1;
  int32_t m_nTotalWeight = 0;
  int32_t m_nWait = 0;
  double m_dTimer = 0.0;
  std::vector<CEntitySound> m_Sounds;

  CEntitySound* Find(int32_t id);
};

// A waypoint of an entity's path: "> DEPART <" or "> CIBLE <" and its world point.
class CWaypointNode : public CNode {
 public:
  CWaypointNode(const char* name, const CVector& point) : CNode(name, 0, 0), m_Point(point) {}
  CVector m_Point;
  CVector m_Unused[2];
  float m_fUnused = 0.5f;
};

// An entity held on one of its holder's frames.
class CLinkNode : public CNode {
 public:
  CLinkNode(CEntite* entity, CFrame* frame, bool owned)
      : CNode(0, 0), m_pEntity(entity), m_pFrame(frame), m_bOwned(owned) {}
  CEntite* m_pEntity;
  CFrame* m_pFrame;
  // Clear: the holder deletes the entity with itself.
  bool m_bOwned;
};

// A window (or other) element of a type that the aiming game can hit; entities stuck into it
// (arrows) hang on its stuck list.
class CHitZoneNode : public CNode {
 public:
  CHitZoneNode(const char* name, CFrameElement* element, int32_t requested)
      : CNode(name, 0, 0), m_pElement(element), m_nRequested(requested) {}
  ~CHitZoneNode() override { m_Stuck.DeleteAll(); }

  // Hangs the entity (already placed by the caller) on the frame, keeping its world placement.
  void StickEntity(CEntite* entity, CFrame* frame);
  // Lets every stuck entity fall back to the world, inactive and hidden.
  void ReleaseStuck();

  CFrameElement* m_pElement;
  int32_t m_nRequested;
  int32_t m_nWord = 0;
  bool m_bHit = false;
  CNodeList m_Stuck;
};

// The aim point and the hit zones of an entity, from its type's mesh elements.
struct CHitZones {
  bool m_bHasAim = false;
  bool m_bHasZones = false;
  int32_t m_nZones = 0;
  int32_t m_nRequested = 0;
  CFrameElement* m_pAim = nullptr;
  CNodeList m_Zones;
  ~CHitZones() { m_Zones.DeleteAll(); }
};

class CEntite : public CGFrameNode {
 public:
  static constexpr int kSlots = 7;
  // Sound descriptions: three rows (family, type, entity) of five columns (SoundDefList), list
  // row x 5 + column.
  static constexpr int kSoundLists = 15;

  // The object manager's entity.
  CEntite(IEntityDecor* decor, const char* name, const char* className, int32_t id, CObjet* type,
          ISndSession* soundSession, int32_t area, int32_t module, const CFrame& spawn,
          int32_t scale, float radius, float firstTurnDegrees, float secondTurnDegrees,
          int32_t shade, int32_t shadow, int32_t hitZones, const int32_t colourOne[3],
          const int32_t colourTwo[3]);
  // The effects' entity: an identity node frame under the root frame, no class name.
  CEntite(IEntityDecor* decor, const char* name, int32_t id, CObjet* type,
          ISndSession* soundSession, int32_t area, int32_t module, int32_t scale, float radius,
          float firstTurnDegrees, float secondTurnDegrees, int32_t shade, int32_t shadow,
          const int32_t colourOne[3], const int32_t colourTwo[3]);
  ~CEntite() override;

  virtual void Enable(bool active);
  // Builds the entity from its type: frames, material records, automaton (or a plain
  // animation), state kinds, first pose, strides. False when the automaton does not load.
  // soundLists (kSoundLists pointers) may be null.
  virtual bool Load(CNodeList* const* soundLists, const char* automatonName,
                    const char* automatonFolder, CEventNameList* events, const char* plainAnim);
  // The frame step. Until the entity is loaded it only fades its shade factor and drops the
  // events it was sent.
  virtual bool Run(double elapsed);
  const COrientedBox& GetBoundingBox();
  const COrientedBox& GetRepereBox(CFrame* frame);
  void DrawSprites(CFrame* view);

  // States.
  bool SetState(const char* name, bool runNow);
  bool SetStateTime(float time, bool runNow);
  bool ForcePause(int32_t level, bool resetMoves);
  // Stops the move by forcing pause level 3 (false when refused); the adventure engine's view of
  // the world then has the entity's current event reset.
  bool StopMove();
  bool InPause() const { return KindIs(1, "InPause"); }
  bool InPauseTransition() const { return KindIs(2, "InPauseTransition"); }
  bool IsWalking() const { return KindIs(3, "IsWalking"); }
  bool InRunTransition() const { return KindIs(4, "InRunTransition"); }
  bool IsRunning() const { return KindIs(5, "IsRunning"); }
  void UpdateState(double elapsed, int32_t event);
  void UpdateAnim();
  void UpdatePlainAnim(double elapsed);
  void RegisterCollider();
  void FireGotoCallbacks();
  void ClearAllCallbacks();

  // Movement and orientation.
  void GoTo(CFrame* goal, float margin, bool faceGoal);
  void UpdateMove();
  bool MoveOrientationFinale();
  bool OrientTowards(const CVector& point, int32_t tolerance, bool instant);
  void TurnInstant(float angle);
  bool BeginOrientation(const CVector& point, int32_t tolerance);
  void UpdateOrientation();
  static CVector& Interpolate(CVector& out, const CNode* from, const CNode* to, float fraction);
  void BeginCourse();
  void BeginCourseM2();
  void EndCourseM2();
  bool ProbeLeft();
  bool ProbeRight();

  // Bow, look-at, highlight.
  void PrendArc(bool refuseWhileMoving);
  void PrendArcForce(bool refuseWhileMoving);
  void RangeArc();
  void LookAt(const CVector& target, bool hasTarget);
  void HighlightStep();
  void UnhighlightStep();
  void SnapshotMaterialColours();
  void SetAmbient(int32_t r1, int32_t g1, int32_t b1, int32_t r2, int32_t g2, int32_t b2);
  void ApplyAmbient();

  // The family animation of that name (case ignored) with the entity's animation id, else the
  // first of that name; null when none.
  CFamilyAnim* FindAnim(const std::string& name) const;
  void SetActive(bool active) override { Enable(active); }
  CFrame* GetFrame() override { return &m_MeshFrame; }

  // Callbacks; a registered node belongs to the entity.
  bool RegisterCallback(CEntityCallbackNode* node);
  bool UnregisterCallback(int32_t id);
  bool RegisterSyncCallback(CEntityCallbackNode* node);
  bool UnregisterSyncCallback(int32_t id);
  bool RegisterGotoCallback(CEntityCallbackNode* node);
  bool UnregisterGotoCallback(int32_t id);

  // Attachments (slot 0 to 6, checked by the callers).
  bool AttachAccess(CEntite* entity, int32_t slot);
  bool DetachAccess(int32_t slot);
  bool DetachAccess(CEntite* entity);
  bool AccessLinkType(CEntite* entity, int32_t& slot);
  // Links the entity to this entity's element frame of that name (false, with a warning, when
  // there is none), or to a frame the caller already holds.
  bool LinkToFrame(CEntite* entity, const char* frameName, bool owned);
  bool LinkToFrame(CEntite* entity, CFrame* frame, bool owned);
  bool Unlink(CEntite* entity);
  bool IsLinked(const CEntite* entity) const;
  // The element frame of that exact name: skeleton elements for an animated entity, else mesh
  // elements; null when none.
  CFrame* FindFrame(const char* name);
  void MoveToFrame(CFrame* frame, bool withRotation);
  CFrame GetBaseFrame();
  // Radius when positive, else the type's when positive, else 20.
  float GetRadius() const;
  // Back to the spawn placement (the node's own frame).
  void PlaceAtSpawn();
  // To a decor box of the world; false (with a warning) when no box has the id.
  bool MoveToBox(uint32_t id, bool withRotation);
  bool MoveToIBox(uint32_t id, bool withRotation);
  // Joins the module, with everything it holds; refreshes shade and shadow for it.
  void SetModule(int32_t module);
  void PropagateArea();
  void UpdateShade();
  void UpdateShadowQuad();
  void SetAccessLink(int32_t vfx);
  // Whether the entity and those it holds have no effect set or this one.
  bool AccessLinkAgrees(int32_t vfx) const;
  void ClearAccessLink();
  // Marks the cached boxes stale, here and on everything held or linked.
  void ResetFrameCache();
  // Queues an event behind those already waiting.
  void SendEvent(int32_t code);
  // Sounds. Groups of the session, with B the sound id base: B continuous sounds, B + 1 the
  // animation sounds (random), B + 100... one per state, B + 200... named random groups, B + 300
  // state-entry sounds, B + 301 state-end sounds.
  void LoadSounds();
  void ReleaseSounds();
  void UpdateSounds(double elapsed);
  void UpdateSound(CEntitySound& s, double elapsed, bool positional);
  CEntitySound* PickRandom(CRandomSoundGroup& group, double elapsed, bool& started);
  void StopCurrent(CRandomSoundGroup& group);
  void RefreshSoundDistances();
  void StopSounds();
  // Adds the description's sound (its variant for the audio environment first, then its plain
  // name) to the random group with a weighted record; null when neither loads. The named
  // variant keeps the description's state name.
  CEntitySound* AddWeightedSound(CRandomSoundGroup& group, const CSoundDef& sound, int32_t env);
  CEntitySound* AddWeightedSoundNamed(CRandomSoundGroup& group, const CSoundDef& sound,
                                      int32_t env);
  // The collision step of characters that collide as cylinders (run by the object manager after
  // Run, then the sound step).
  void CollisionStep(double elapsed);

  void TypeFromName();
  void BuildHitZones(int32_t count);
  // The entity's block of a saved game, inside the object manager's block; Restore reads the
  // block the archive reader stands in and leaves the reader where it found it.
  virtual bool Save();
  virtual bool Restore();

  // The automaton in force: the entity's own, else (unless Simple) its type's.
  CAutomate* CurrentAutomaton() const;

  // Effect overrides, read by the render pass. The element slot counts the type's mesh-bearing
  // elements; a slot out of range is ignored. Each form also writes every element of the
  // entities held in the attachment slots, recursively.
  void SetElementColour(int32_t index, const CColor& colour);
  void SetElementFlags(int32_t index, uint32_t flags);
  void SetElementTransparency(int32_t index, float transparency);
  void SetAllElementsColour(const CColor& colour);
  void SetAllElementsFlags(uint32_t flags);
  void SetAllElementsTransparency(float transparency);
  void SetElementUVOffset(int32_t index, float u, float v);
  // The render pass's material-override index: negative, the type's own materials; 0 or more,
  // the override records. An effect marks the entity and those it holds from its Start to its
  // Stop or End (VFX), the span in which it writes their records; so an entity under an effect
  // shows what the effect wrote, and goes back to its own materials when the effect is over.
  int32_t OverrideIndex() const { return m_nVFX; }
  // The render pass's material overrides (OverrideIndex 0 or more): the element's entry of
  // m_ElementMaterials through CObjet::OverrideMaterials, for one element (below the type's
  // element count) or for every element.
  void OverrideElementMaterials(uint32_t element);
  void OverrideAllMaterials();
  // The oriented box of the shadow quad's corners placed by the frame (scale, rotation,
  // position), which the renderer projects as the shadow's screen area.
  COrientedBox ScreenBounds(CFrame* frame);
  // Readies the entity's projected shadow for the frame: its outline is seen by the depth camera
  // and cast from the shadow camera (shared by every entity) onto a level plane 200 below the
  // entity's reference frame, drawn into the target over the depth image, and marked in the
  // spans (the shadow images' size). The outline is empty when the shadow misses the view.
  void PrepareScreenBounds(CCamera& depthCamera, CCamera& shadowCamera, CSpanBuffer& spans,
                           CImage& target, CImage& depth);
  // Frames spent in the current automaton state or plain animation; -1 (traced) without either.
  double CurrentStateTime();
  // The current state's length in frames; 0 (traced) without an automaton or plain animation.
  int32_t CurrentStateLen();
  // The plain animation (an entity without automaton that has an animation): restart it from
  // its beginning, let it run on, or hold it. Asked of any other entity, a programming error.
  bool PlaysSimpleAnim() const;
  void RestartSimpleAnim();
  void ResumeSimpleAnim();
  void StopSimpleAnim();

  // Adventure link and type.
  void* m_pCurrentEvent = nullptr;
  CObjet* m_pType;
  // Frames.
  CFrameSet m_MeshSet;
  CFrameSet m_SkeletonSet;
  CFrame* m_pReference;
  CFrame* m_pRepere;
  CFrame m_MeshFrame;
  CFrame* m_pAttach[kSlots];
  CFrame* m_pHead;
  CFrame* m_pPelvis;
  CFrame m_ProbeFrames[4];
  CVector m_ProbePoints[4];
  int32_t m_ProbeWords[3] = {0, 0, 0};
  bool m_bProbeDisabled = false;
  bool m_bProbeByte = false;
  bool m_bValid = false;
  int32_t m_nScale;
  // Events and automaton.
  CNodeList m_Events;
  IEntityDecor* m_pDecor;
  float m_fRadius;
  float m_fFirstTurnRate;
  float m_fSecondTurnRate;
  bool m_bRndAni = false;
  bool m_bNoFloor = false;
  bool m_bDeferredEventSet = false;
  int32_t m_nDeferredEvent = 0;
  int32_t m_nPendingEvent = -1;
  int32_t m_nLastEvent = 0;
  std::string m_StateName;
  std::string m_PrevStateName;
  double m_dAnimTime = 0.0;
  double m_dIdleSince = 0.0;
  double m_dIdleOffset = 0.0;
  CAutomateState* m_pState = nullptr;
  CVector m_RootOffsetPosition;
  CQuaternion m_RootOffsetRotation;
  CVector m_BasePosition;
  CAutomate* m_pAutomaton = nullptr;
  int32_t m_nShade;
  bool m_bShaded = false;
  bool m_bColDec = true;
  bool m_bColEnt = true;
  bool m_bColBox = true;
  bool m_bVisible = true;
  bool m_bInShadeZone = false;
  bool m_bHighlight[4] = {false, true, false, false};
  int32_t m_ColourOne[3];
  int32_t m_ColourTwo[3];
  std::map<std::string, CColor> m_MaterialColours[3];
  int32_t m_HighlightFade[6] = {0, 0, 0, 0, 0, 0};
  bool m_bMoveFlag = false;
  int32_t m_StepWords[2] = {0, 0};
  uint32_t m_nLightColour = 0;
  // The grey level the scripts gave the entity's type (0 to 255, larger is white).
  int32_t m_nDiffuseLevel = 0;
  ISndSession* m_pSoundSession;
  CNodeList* m_pSoundLists[kSoundLists] = {};
  CRandomSoundGroup* m_pAnimSoundGroup = nullptr;
  // The named random groups (CRandomSoundGroup).
  CNodeList m_SoundGroups;
  // The plain and transition groups by session id (continuous, state, entry and end groups).
  std::map<int32_t, std::vector<CEntitySound>> m_GroupSounds;
  CEntite* m_pHolder = nullptr;
  CEntite* m_pAttached[kSlots] = {};
  bool m_bStateLeft = false;
  bool m_bStateEntered = false;
  // Movement and look-at.
  CNodeList m_Path;
  int32_t m_nPathIndex = 0;
  bool m_bMoving = false;
  bool m_bInitialTurn = false;
  bool m_MoveBytes[2] = {false, false};
  CFrame m_TargetFrame;
  int32_t m_nTargetWord = 0;
  float m_fLeftFeeler = 0.0f;
  float m_fRightFeeler = 0.0f;
  int32_t m_LookAt[2] = {0, 0};
  float m_fHeadYaw = 0.0f;
  float m_fBoundingRadius = 0.0f;
  bool m_bCastsShadow = true;
  bool m_bInShade = true;
  CVector m_ShadowQuad[4];
  float m_fShadeFactor = 1.0f;
  float m_Footprint[2] = {0.0f, 0.0f};
  int32_t m_nArea;
  int32_t m_nVFX = -1;
  // Callbacks.
  CNodeList m_EndCallbacks;
  CNodeList m_EntryCallbacks;
  CNodeList m_SyncCallbacks;
  CNodeList m_GotoCallbacks;
  bool m_bAltSounds = false;
  float m_fAnimRate = 30.0f;
  bool m_bBoxValid = false;
  bool m_bRepereBoxValid = false;
  COrientedBox m_BoundingBox;
  COrientedBox m_RepereBox;
  CFrame m_RepereBoxFrame;
  CNodeList m_Links;
  bool m_bRender = true;
  bool m_bLoaded = false;
  bool m_bSimple = false;
  int32_t m_nPlainLength = 0;
  bool m_bRunAni = false;
  float m_fPlainFrame = 1.0f;
  int32_t m_nAnimId = -1;
  CNodeList m_PlainRecord;
  int32_t m_PlainWords[4] = {0, 0, 0, 0};
  bool m_bDead = false;
  bool m_bStateCollides = false;
  bool m_bOnScreen = false;
  int32_t m_nSoundIdBase = 0;
  bool m_bSyncCallbacks = false;
  CNodeList m_HighlightList;
  // Spawn and typing.
  bool m_bHero = true;
  int32_t m_nShadow;
  int32_t m_nAudioEnv = 0;
  bool m_bTargetSet = false;
  CVector m_Target;
  float m_fOrientWord = 0.0f;
  void* m_pCollisionWord = nullptr;
  bool m_bCollided = false;
  int32_t m_nObjType = 0;
  std::string m_ClassName;
  bool m_bAimActive = true;
  CHitZones* m_pHitZones = nullptr;
  bool m_bUnderCursor = false;
  int32_t m_nBowState = 0;
  bool m_bHasArc = false;
  bool m_bPrendArc = false;
  bool m_bRangeArc = false;
  bool m_bCourse = false;
  bool m_bCourseM2 = false;
  // Loading.
  std::vector<CElementMaterial> m_ElementMaterials;
  std::vector<std::pair<float, float>> m_TextureOffsets;
  // The texture scale pair the effects set with the offsets.
  std::pair<float, float> m_TextureScale{1.0f, 1.0f};
  bool m_bPelvisFound = false;
  // Problems traced once per state ("default <state>", "stride <state>").
  std::set<std::string> m_Traced;
  // Movement: the goal's margin, the waypoint reached last, face the goal when arriving.
  float m_fArrivalMargin = 0.0f;
  bool m_bMoveStarted = false;
  bool m_bLastReached = false;
  bool m_bFaceGoal = false;
  bool m_bFinalOrientation = false;
  int32_t m_nTolerance = 0;
  int32_t m_nBowTrigger = 0;
  bool m_bLeftFree = true;
  bool m_bRightFree = true;
  CEntite* m_pWalkTarget = nullptr;
  // Highlight flags; m_MaterialColours holds the colour, fade start and fade slope maps.
  bool m_bHighlightOn = false;
  bool m_bHighlightComplete = false;
  bool m_bHighlightRestart = false;
  double m_dHighlightStart = 0.0;
  // The object manager, for the bow sequence's attachments and loads (may be null).
  IEntityObjMan* m_pObjMan = nullptr;
  // Set by the object manager while one of its lists holds the entity: a holder then leaves the
  // deletion to the list.
  bool m_bListed = false;
  // The entity has an alter ego (a second entity with its id, list 7), or is one.
  bool m_bAlterEgo = false;
  // Read by the render pass: the depth-enable value of the entity's faces with multi-bit alpha.
  // An effect element defined "nozbuffer" clears it and is drawn over everything.
  uint8_t m_nBlendedDepth = 1;
  // The projected-shadow state (silhouette image, outline, plane), made by the first
  // PrepareScreenBounds; its frame is the world's own placement (the bounding box is a world box).
  std::unique_ptr<CShadowProjector> m_pShadowOutline;
  CFrame m_ShadowOutlineFrame;

 private:
  bool KindIs(int32_t kind, const char* query) const;
  void PoseTracks(const CFamilyAnim* anim, float time);
  void RebaseFrames(bool interrupted);
  void TurnStep(double elapsed, bool negative, bool positive);
  void BowSequence();
  void HeadTurn();
  void RunSyncCallbacks();
  bool Probe(bool right);
  // Whether the entity stands turning to face its path before it walks off.
  bool TurningInPlace() const;
  // The point, at the repere frame's height, in the repere frame's axes, normalised.
  CVector FacingIn(const CVector& point);
  float DecorValue(const char* key, float fallback) const;
  // The first-match successor's stride (0 when unmeasured, traced once per state).
  float StrideOf(CAutomate* automaton, const std::string& state, int32_t event,
                 std::string* next = nullptr);
  bool FireCallbacks(CNodeList& list, const std::string& name);
  void Construct(float firstTurnDegrees, float secondTurnDegrees);
  bool InsertByPriority(CNodeList& list, CEntityCallbackNode* node);
  bool RemoveById(CNodeList& list, int32_t id);
  bool MissingCallback(const char* operation, int32_t id) const;
  // The hero is pushed out of the decor of the module's collision base.
  void CollisionPlacement(int32_t module);
  void Placed();
  // A sound added to a group of the session (variant name first), or null.
  ISound* AddGroupSound(int32_t group, const CSoundDef& sound, int32_t env);
  void PlaceSound(ISound* sound);
  // The state groups B + 100... that exist, in id order.
  int32_t StateGroupCount() const;
  // The feeler from probe point first to first + 1 against the other entity's repere box in its
  // pelvis frame; true on a hit, with hit := the distance from the feeler's start.
  bool FeelerHitsEntity(CEntite& other, int first, float& hit);
};
