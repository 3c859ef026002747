/*
 * Gives the adventure engine's events and projectiles their access to the 3D world: calls that
 * name things by number are turned into calls on the object manager, the decor manager or the
 * engine, reached through one CGEngine reference. Many entity ids pass through Resolve, where -1
 * stands for the player; code that needs the entity itself uses Find, and a missing one gives
 * false, a default value or no action. The state kept here is small: hit counts, life points and
 * the last hit reported. The constructor installs the projectile factory and the destructor
 * removes it after emptying the projectile list, so the engine must still exist when this object
 * dies.
 */
#include "engine/AdvWorld.h"

#include <memory>

#include "adventure/AdvSoundService.h"
#include "adventure/Event.h"
#include "adventure/Projectile.h"
#include "common/EntityCallback.h"
#include "common/Log.h"
#include "common/Strn.h"
#include "decor/DecArea.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "engine/WaitCallbacks.h"
#include "framework/Clock.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Mesh.h"
#include "render/Trigger.h"
#include "world/ColModule.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/ObjDef.h"
#include "world/ObjMan.h"
#include "world/Objet.h"
#include "world/Projectile.h"
#include "world/WorldSoundService.h"

namespace {

// The adventure engine's projectile in the object manager's projectile list.
class CAdvProjectile : public world::IProjectile {
 public:
  // The adventure projectile is built at once and receives the world view, through which it
  // reports later, so the view must outlive this node.
  CAdvProjectile(IAdvWorld& world, const world::ProjectileArgs& args)
      : world::IProjectile(args.projectile) {
    const float aim[3] = {args.aim.x, args.aim.y, args.aim.z};
    m_pProjectile = std::make_unique<CProjectile>(world, args.shooter, args.projectile, args.target,
                                                  uint32_t(args.speed), aim, args.callback);
  }
  int Run(double dt) override { return m_pProjectile->Run(dt); }

 private:
  // Owned by the node: deleting the list entry destroys the projectile with it, which the
  // destructor of CAdvWorld relies on.
  std::unique_ptr<CProjectile> m_pProjectile;
};

// Unknown entities and zones belong to no module: the two answers never match each other.
constexpr uint32_t kNoEntityModule = 0xFFFFFFFFu;
constexpr uint32_t kNoZoneModule = 0xFFFFFFFEu;

// Reads the position relative to RootFrame, so the result is in world coordinates whatever parent
// the frame hangs from.
CVector WorldPoint(CFrame& frame) {
  CVector p;
  frame.GetPosition(p, RootFrame);
  return p;
}

}  // namespace

// The factory captures this, so it may not outlive the view; the destructor puts an empty one in
// its place. Each projectile is handed over as a raw pointer made with new, and whoever removes it
// from the projectile list has to delete it.
CAdvWorld::CAdvWorld(CGEngine& engine) : m_Engine(engine) {
  world::SetProjectileFactory([this](CObjMan&, const world::ProjectileArgs& args) {
    return static_cast<world::IProjectile*>(new CAdvProjectile(*this, args));
  });
}

CAdvWorld::~CAdvWorld() {
  // Projectiles in flight report their miss through this view: they go first.
  if (CObjMan* objects = m_Engine.ObjMan()) {
    CNodeList& flying = objects->m_Lists[LIST_PROJECTILES];
    // The head is fetched afresh on each turn and unlinked before it is deleted, so the loop never
    // steps through a freed node, even if a projectile's end changes the list.
    while (CNode* n = flying.GetHead()) {
      flying.Remove(n);
      delete n;
    }
  }
  world::SetProjectileFactory({});
}

// Objects and Decor dereference the engine's pointers without a test, so the calls that use them
// need both managers to exist. Only the destructor allows for a missing object manager.
CObjMan& CAdvWorld::Objects() const { return *m_Engine.ObjMan(); }
CDecMan& CAdvWorld::Decor() const { return *m_Engine.DecMan(); }

// The player's number is asked for at each call, so -1 follows a change of controlled character:
// with player 12, -1 gives 12 while 7 stays 7.
int32_t CAdvWorld::Resolve(int32_t id) { return id == -1 ? m_Engine.PlayerID() : id; }

// Searches the lists in order up to, but not including, LIST_ALTER_EGOS, and the first match wins.
// An entity that stands only in the alter ego list therefore counts as absent for every method
// built on Find; EntiteInExtraList is the one that asks about that list.
CEntite* CAdvWorld::Find(int32_t id) {
  const int32_t exact = Resolve(id);
  for (int32_t list = 0; list < LIST_ALTER_EGOS; ++list)
    if (CEntite* e = Objects().FindInList(list, exact)) return e;
  return nullptr;
}

// Entity and point are stored as a pair, for PreviousHit to read back. The id is kept as given,
// without Resolve.
void CAdvWorld::SetPreviousHit(int32_t entity, const CVector& point) {
  m_nPreviousHit = entity;
  m_PreviousPoint = point;
}

// --- Decor manager ---------------------------------------------------------------------------

bool CAdvWorld::CurrentArea(uint32_t& area) {
  // The managers number places with signed integers and the adventure engine with unsigned ones,
  // hence the local variable. The caller's area is written only on success and keeps its old value
  // otherwise.
  int32_t place = -1;
  if (!Decor().CurrentArea(place)) return false;
  area = uint32_t(place);
  return true;
}
bool CAdvWorld::EnableSound(uint32_t id, bool on) { return Decor().EnableSound(int32_t(id), on); }
bool CAdvWorld::SoundActive(uint32_t id) { return Decor().SoundActive(int32_t(id)); }
bool CAdvWorld::EnableExitToMod(uint32_t id, bool on) {
  return Decor().EnableExitToMod(int32_t(id), on);
}
bool CAdvWorld::ExitToModActive(uint32_t id) { return Decor().ExitToModActive(int32_t(id)); }
bool CAdvWorld::FindExitToMod(uint32_t id, int32_t& entity) {
  // Only the current place is searched. When no place is loaded the answer is false, and entity
  // keeps its value.
  const CDecArea* area = Decor().m_pArea.get();
  const CExitToMod* exit = area ? area->FindExitToMod(int32_t(id), -1) : nullptr;
  if (!exit) return false;
  // The exit's value names the entity (the door) it stands for.
  entity = exit->m_nExitValue;
  return true;
}

// --- Doors, decor objects, sounds ------------------------------------------------------------

bool CAdvWorld::LockDoor(uint32_t id, bool on) { return Objects().LockDoor(int32_t(id), on); }
bool CAdvWorld::ChangeDoorState(uint32_t id, bool open, bool immediate) {
  return Objects().ChangeDoorState(int32_t(id), open, immediate);
}
bool CAdvWorld::EnableObjetDecorFixe(uint32_t id, bool on) {
  return Objects().EnableObjetDecorFixe(int32_t(id), on);
}
bool CAdvWorld::ObjetDecorFixeActif(uint32_t id) {
  return Objects().ObjetDecorFixeActif(int32_t(id));
}
// A null sound, or one that is not a session sound, ends up as a null raw pointer, and the manager
// then gets a null view and an empty name. A sound without a 3D side still gets a view, but with a
// null placed part. The view is a local object, valid only during the call.
void CAdvWorld::MoveSoundToBox(IAdvSound::ISound* sound, uint32_t box, uint32_t flag) {
  // The adventure engine's session sounds wrap the sound manager's; only a placed sound moves.
  auto* session = dynamic_cast<CAdvSessionSound*>(sound);
  CSoundMan::CSound* raw = session ? session->Sound() : nullptr;
  auto* placed = dynamic_cast<CSoundMan::CSound3D*>(raw);
  CWorldSound view(raw, placed);
  Objects().MoveSoundToBox(raw ? &view : nullptr, raw ? raw->GetName() : "", int32_t(box),
                           flag != 0);
}

// --- Effects ---------------------------------------------------------------------------------

bool CAdvWorld::LoadVFX(uint32_t id) { return Objects().LoadVFX(int32_t(id)); }
bool CAdvWorld::LoadVFX(uint32_t id, int32_t entity, uint32_t flag) {
  return Objects().LoadVFX(int32_t(id), Resolve(entity), flag != 0);
}
bool CAdvWorld::LoadVFX(uint32_t id, int32_t entity, const char* frame, bool started) {
  return Objects().LoadVFX(int32_t(id), Resolve(entity), frame, started);
}
bool CAdvWorld::LoadVFX(uint32_t id, uint32_t box, uint32_t area, bool enabled) {
  return Objects().LoadVFX(int32_t(id), int32_t(box), int32_t(area), enabled);
}
void CAdvWorld::ReleaseVFX(uint32_t id) { Objects().ReleaseVFX(int32_t(id)); }
bool CAdvWorld::StartVFX(uint32_t id) { return Objects().StartVFX(int32_t(id)); }
bool CAdvWorld::StopVFX(uint32_t id) { return Objects().StopVFX(int32_t(id)); }
bool CAdvWorld::PauseVFX(uint32_t id) { return Objects().PauseVFX(int32_t(id)); }
bool CAdvWorld::ResumeVFX(uint32_t id) { return Objects().ResumeVFX(int32_t(id)); }
bool CAdvWorld::VFXExists(uint32_t id) { return Objects().VFXExists(int32_t(id)); }
bool CAdvWorld::VFXDone(uint32_t id) { return Objects().VFXDone(int32_t(id)); }
bool CAdvWorld::VFXArea(uint32_t id, uint32_t& area) {
  int32_t place = -1;
  if (!Objects().VFXArea(int32_t(id), place)) return false;
  area = uint32_t(place);
  return true;
}

// --- Entities --------------------------------------------------------------------------------

int32_t CAdvWorld::PlayerID() { return m_Engine.PlayerID(); }
bool CAdvWorld::ControlPerso(int32_t id) { return m_Engine.ControlPerso(Resolve(id)); }
// The id goes on as given: -1 is not replaced by the player here, nor in LoadObjet.
bool CAdvWorld::LoadPerso(int32_t id, uint32_t box, uint32_t area, int32_t flag) {
  return Objects().LoadPerso(id, int32_t(box), int32_t(area), flag);
}
bool CAdvWorld::ReleaseEntite(int32_t list, int32_t id) {
  return Objects().ReleaseEntite(list, Resolve(id));
}
// Asks the very list that Find leaves out. Here -1 does not stand for the player.
bool CAdvWorld::EntiteInExtraList(int32_t id) {
  return Objects().FindInList(LIST_ALTER_EGOS, id) != nullptr;
}
// Searches the entity definitions, not the lists of entities, so a name can yield a number while
// no such entity is present. The -1 for an unknown name must be tested by the caller: passed on to
// a method that uses Resolve, it would mean the player.
int32_t CAdvWorld::GetEntiteID(const char* name) {
  if (!name) return -1;
  auto* def = static_cast<CObjDef*>(Objects().m_EntityDefs.FindByName(name, nullptr, true, true));
  return def ? def->m_nId : -1;
}
// The pointer must lead to at least six values, which are handed on in their order; only null is
// refused.
bool CAdvWorld::SetEntiteAmbient(uint32_t id, const uint32_t* six) {
  if (!six) return false;
  return Objects().SetEntiteAmbient(int32_t(id), int32_t(six[0]), int32_t(six[1]), int32_t(six[2]),
                                    int32_t(six[3]), int32_t(six[4]), int32_t(six[5]));
}
bool CAdvWorld::SetEntiteDiffuse(uint32_t id, uint32_t value) {
  return Objects().SetEntiteDiffuse(int32_t(id), int32_t(value));
}
bool CAdvWorld::CanIllumineEntite(uint32_t id, bool flag) {
  return Objects().CanIllumineEntite(int32_t(id), flag);
}
bool CAdvWorld::ViseeActive(uint32_t id, bool flag) {
  return Objects().ViseeActive(int32_t(id), flag);
}
bool CAdvWorld::MoveEntiteToEntite(int32_t id, int32_t target, bool flag) {
  return Objects().MoveEntiteToEntite(Resolve(id), Resolve(target), flag);
}
void CAdvWorld::Track(int32_t id) { m_Engine.Track(Resolve(id)); }
bool CAdvWorld::Enable(int32_t id, bool on) { return Objects().Enable(Resolve(id), on); }
bool CAdvWorld::Show(int32_t id, bool on) { return Objects().Show(Resolve(id), on); }
bool CAdvWorld::EnableColliDec(int32_t id, bool on) {
  return Objects().EnableColliDec(Resolve(id), on);
}
bool CAdvWorld::EnableColliEnt(int32_t id, bool on) {
  return Objects().EnableColliEnt(Resolve(id), on);
}
bool CAdvWorld::EnableColliBox(int32_t id, bool on) {
  return Objects().EnableColliBox(Resolve(id), on);
}
bool CAdvWorld::MoveEntiteToIPBox(int32_t id, uint32_t box, uint32_t flag1, uint32_t flag2) {
  return m_Engine.MoveEntiteToIPBox(Resolve(id), int32_t(box), flag1 != 0, flag2 != 0);
}
bool CAdvWorld::OrienteEntiteVersBox(int32_t id, uint32_t box, uint32_t flag, uint32_t speed) {
  return Objects().OrienteEntiteVersBox(Resolve(id), int32_t(box), flag != 0, int32_t(speed));
}
bool CAdvWorld::SendEvent(uint32_t code, int32_t id) {
  return Objects().SendEvent(int32_t(code), Resolve(id));
}
bool CAdvWorld::EntiteTargetting(int32_t id) { return Objects().EntiteTargetting(Resolve(id)); }
// The manager fills in both a name and a type; the type goes into a local and is dropped.
bool CAdvWorld::EntiteInfo(int32_t id, CStrn& name) {
  CStrn type;
  return Objects().EntiteInfo(Resolve(id), name, type);
}
bool CAdvWorld::MoveVFXToEntite(uint32_t effect, int32_t id, const char* frame, uint32_t flag) {
  return Objects().MoveVFXToEntite(int32_t(effect), Resolve(id), frame, flag != 0);
}
bool CAdvWorld::UnlinkVFX(uint32_t effect) { return Objects().UnlinkVFX(int32_t(effect)); }
bool CAdvWorld::FindEntite(int32_t id) { return Find(id) != nullptr; }
void CAdvWorld::SetEntiteExitState(int32_t id, uint32_t word) {
  // The word is the entity's kind: a door (an exit the cursor offers) or a plain object.
  if (CEntite* e = Find(id)) e->m_nObjType = int32_t(word);
}
bool CAdvWorld::EntiteFrame(int32_t id, CFrame& frame) {
  return Objects().EntiteFrame(Resolve(id), frame);
}

// --- Zones -----------------------------------------------------------------------------------

uint32_t CAdvWorld::EntiteModule(int32_t id) {
  CEntite* e = Find(id);
  // An entity whose m_nMod is -1 gives the same value as a missing one, since -1 cast to uint32_t
  // is 0xFFFFFFFF.
  return e ? uint32_t(e->m_nMod) : kNoEntityModule;
}
uint32_t CAdvWorld::TriggerModule(uint32_t zone) {
  int32_t module = -1;
  return Decor().TriggerModule(int32_t(zone), module) ? uint32_t(module) : kNoZoneModule;
}
bool CAdvWorld::EntiteInTrigger(int32_t id, uint32_t zone) {
  return Objects().EntiteInTrigger(Resolve(id), int32_t(zone));
}
bool CAdvWorld::EntiteDistance(int32_t id, int32_t target, float& distance) {
  return Objects().EntiteDistance(Resolve(id), Resolve(target), distance);
}

// --- Frame step and places -------------------------------------------------------------------

int32_t CAdvWorld::Run() {
  // The world engine reports a module change as 2; the adventure engine reads it as 1.
  const int32_t result = m_Engine.Run();
  // Results 0, 1 and 2 come out as 0, 1 and 1, so past this point 1 and 2 cannot be told apart.
  return result == 2 ? 1 : result;
}
bool CAdvWorld::HasTrackerCamera() { return m_Engine.HasTrackerCamera(); }
bool CAdvWorld::NewQuete(uint32_t quest) {
  // The scenario loads the quest's first place itself, right after.
  return m_Engine.NewQuete(int32_t(quest), false);
}
bool CAdvWorld::LoadArea(uint32_t area) { return m_Engine.LoadArea(int32_t(area), false, false); }
// Only raises a flag in the engine; nothing is loaded by this call itself.
void CAdvWorld::SetAreaChanged() { m_Engine.m_bSaveEnterRender = true; }
void CAdvWorld::FinalizeArea() { Decor().FinalizeArea(); }
void CAdvWorld::RestartFrameClock() { Objects().ResetTime(); }
const char* CAdvWorld::SoundDirectory() { return m_Engine.m_SoundsFolder; }
bool CAdvWorld::EntiteArea(int32_t id, uint32_t& area) {
  int32_t place = -1;
  if (!Objects().EntiteArea(Resolve(id), place)) return false;
  area = uint32_t(place);
  return true;
}
bool CAdvWorld::LoadObjet(int32_t id, int32_t box, int32_t area) {
  return Objects().LoadObjet(id, box, area);
}
// The entity holds a bare pointer to the event. ForgetEvent has to be called before the event is
// deleted, or StopMove would later write its reset request into freed memory.
void CAdvWorld::SetCurrentEvent(int32_t id, CEvent* event) {
  if (CEntite* e = Find(id)) e->m_pCurrentEvent = event;
}
// Unlike Find, this walk includes LIST_ALTER_EGOS, so an entity standing there does not keep a
// dangling pointer. The event is only compared by address and never read, so the call also works
// while the event is being destroyed.
void CAdvWorld::ForgetEvent(const CEvent* event) {
  if (!event) return;
  for (int32_t list = 0; list <= LIST_ALTER_EGOS; ++list)
    for (CNode* n = Objects().m_Lists[list].GetHead(); n; n = n->GetNext()) {
      auto* e = static_cast<CEntite*>(n);
      if (e->m_pCurrentEvent == event) e->m_pCurrentEvent = nullptr;
    }
}
// Returns -1 when the cursor is on no entity. Test for it before handing the result to a method
// that uses Resolve, which would take it for the player.
int32_t CAdvWorld::CursorEntity() {
  const CEntite* e = Objects().m_pCursorEntite;
  return e ? e->m_nId : -1;
}
bool CAdvWorld::InPause(int32_t id) {
  CEntite* e = Find(id);
  return e && e->InPause();
}

// --- Automaton callbacks and states ----------------------------------------------------------

bool CAdvWorld::RegisterCallback(int32_t id, CEntityCallbackNode* node) {
  CEntite* e = Find(id);
  return e && node && e->RegisterCallback(node);
}
bool CAdvWorld::EntiteCallback(CEntityCallbackNode* node, int32_t id) {
  return node && Objects().EntiteCallback(node, Resolve(id));
}
// The manager takes the callback number first and the entity second, the reverse of this method.
// Both are int32_t, so a swap would compile without complaint.
bool CAdvWorld::UnregisterCallback(int32_t id, int32_t callbackId) {
  return Objects().UnregisterEntiteCallback(callbackId, Resolve(id));
}
bool CAdvWorld::ForcePause(int32_t id, int32_t level, bool force) {
  CEntite* e = Find(id);
  return e && e->ForcePause(level, force);
}
// The pause level is the field m_nBowState, the one PauseLevel reads. It is written directly here,
// whereas ForcePause goes through the entity's own method and can report failure.
void CAdvWorld::SetPauseLevel(int32_t id, int32_t level) {
  if (CEntite* e = Find(id)) e->m_nBowState = level;
}
bool CAdvWorld::BeginOrientationEntiteVersEntite(int32_t id, int32_t target) {
  return Objects().BeginOrientationEntiteVersEntite(Resolve(id), Resolve(target));
}
// A missing entity also answers false, so code waiting for the turn to end does not wait forever
// on one that has been removed.
bool CAdvWorld::OrientationInProgress(int32_t id) {
  CEntite* e = Find(id);
  return e && e->m_bTargetSet;
}
bool CAdvWorld::HasArc(int32_t id) {
  CEntite* e = Find(id);
  return e && e->m_bHasArc;
}
// Hands the code straight to the entity, where SendEvent goes through the object manager. A
// missing entity is passed over without any report to the caller.
void CAdvWorld::QueueEvent(int32_t id, uint32_t code) {
  if (CEntite* e = Find(id)) e->SendEvent(int32_t(code));
}
void CAdvWorld::PurgeEvtQueue(int32_t id) { Objects().PurgeEvtQueue(Resolve(id)); }
bool CAdvWorld::EntiteState(int32_t id, CStrn& name) {
  // Emptied first, so that a false answer leaves an empty name and not the one from an earlier
  // call.
  name = "";
  CEntite* e = Find(id);
  if (!e || !e->CurrentAutomaton()) return false;
  name = e->m_StateName.c_str();
  return true;
}
void CAdvWorld::SetEntiteState(int32_t id, const char* name) {
  Objects().SetEntiteState(Resolve(id), name);
}
bool CAdvWorld::IsEntiteDead(int32_t id) { return Objects().IsEntiteDead(Resolve(id)); }
bool CAdvWorld::EntiteActive(int32_t id) { return Objects().EntiteActive(Resolve(id)); }
void CAdvWorld::TouchActivity(int32_t id) {
  if (CEntite* e = Find(id)) e->m_dIdleSince = Vexagen::GetTime();
}
// Only the character goes through Resolve; the object must be given by its real number.
bool CAdvWorld::AttachMain(int32_t character, int32_t object, bool flag) {
  return Objects().AttachMain(Resolve(character), object, flag ? 1 : 0);
}
// The array must have room for three floats. They are written in every case, so the returned
// entity tells whether the point means anything.
int32_t CAdvWorld::PreviousHit(float point[3]) {
  point[0] = m_PreviousPoint.x;
  point[1] = m_PreviousPoint.y;
  point[2] = m_PreviousPoint.z;
  return m_nPreviousHit;
}

// --- Hand, bow, projectiles ------------------------------------------------------------------

bool CAdvWorld::DetachMain(int32_t character, bool flag) {
  return Objects().DetachMain(Resolve(character), flag ? 1 : 0);
}
// True means that the entity was found and the request passed on, not that the bow is in hand.
bool CAdvWorld::PrendArcForce(int32_t id, bool force) {
  CEntite* e = Find(id);
  if (!e) return false;
  e->PrendArcForce(force);
  return true;
}
void CAdvWorld::SetBowZone(int32_t id, int32_t zone) {
  if (CEntite* e = Find(id)) e->m_nBowTrigger = zone;
}
bool CAdvWorld::OrienteEntiteVersEntite(int32_t id, int32_t target, bool immediate, bool flag) {
  return Objects().OrienteEntiteVersEntite(Resolve(id), Resolve(target), immediate, flag ? 1 : 0);
}
// Here -1 has a meaning of its own: it asks whether the character list holds anybody at all, not
// whether the player is in it.
bool CAdvWorld::InFirstList(int32_t id) {
  const CNodeList& first = Objects().m_Lists[LIST_CHARACTERS];
  if (id == -1) return first.GetHead() != nullptr;
  return Objects().FindInList(LIST_CHARACTERS, id) != nullptr;
}
// Releasing the stuck projectiles and zeroing m_nWord belong together. StickProjectile counts in
// m_nWord and MeshView compares it with m_nRequested, so a count left standing would keep a zone
// full with nothing stuck in it.
void CAdvWorld::ClearStuckProjectiles(int32_t target) {
  CEntite* e = Find(target);
  if (!e || !e->m_pHitZones) return;
  for (CNode* n = e->m_pHitZones->m_Zones.GetHead(); n; n = n->GetNext()) {
    auto* zone = static_cast<CHitZoneNode*>(n);
    zone->ReleaseStuck();
    zone->m_nWord = 0;
  }
}
// Shooter and target may be -1 for the player, but the projectile is passed on by its own number.
// With a null aim, args.aim keeps the value it was constructed with.
bool CAdvWorld::AddProjectile(int32_t shooter, int32_t projectile, int32_t target, int32_t speed,
                              const float aim[3], CProjectileCallback* callback) {
  world::ProjectileArgs args;
  args.shooter = Resolve(shooter);
  args.projectile = projectile;
  args.target = Resolve(target);
  args.speed = speed;
  if (aim) args.aim = CVector(aim[0], aim[1], aim[2]);
  args.callback = callback;
  return Objects().AddProjectile(args);
}

// --- What a projectile reads -----------------------------------------------------------------

CFrame* CAdvWorld::FindFrame(int32_t id, const char* name) {
  CEntite* e = Find(id);
  return e && name ? e->FindFrame(name) : nullptr;
}
// Only hands 0 and 1 exist; the range test keeps any other number from indexing outside m_pAttach.
CFrame* CAdvWorld::HandFrame(int32_t id, int32_t hand) {
  CEntite* e = Find(id);
  if (!e || hand < 0 || hand > 1) return nullptr;
  return e->m_pAttach[hand];
}
CFrame* CAdvWorld::RepereFrame(int32_t id) {
  CEntite* e = Find(id);
  return e ? e->m_pRepere : nullptr;
}
// The box is written only when the entity has a type and that type has m_bHasRepere set; otherwise
// it keeps its old contents.
bool CAdvWorld::RepereBox(int32_t id, COrientedBox& box) {
  CEntite* e = Find(id);
  if (!e || !e->m_pType || !e->m_pType->m_bHasRepere) return false;
  box = e->GetRepereBox(e->m_pRepere);
  return true;
}

// Turns an index that counts only elements with a mesh into a position in the whole element list.
// With meshes at positions 0, 2 and 3, index 1 gives 2 and index 3 gives -1. The counter moves
// only on elements that have a mesh, because the && stops before it on the others. A negative
// index matches nothing.
int32_t CAdvWorld::MeshElement(CEntite& entity, int32_t index) const {
  int32_t seen = 0;
  const auto& elements = entity.m_MeshSet.elements;
  for (size_t i = 0; i < elements.size(); ++i)
    if (elements[i]->mesh && seen++ == index) return int32_t(i);
  return -1;
}
// Counts by the same test as MeshElement, so the valid indices for MeshView and StickProjectile
// run from 0 to this count minus 1.
int32_t CAdvWorld::MeshCount(int32_t id) {
  CEntite* e = Find(id);
  if (!e) return 0;
  int32_t count = 0;
  for (const auto& element : e->m_MeshSet.elements)
    if (element->mesh) ++count;
  return count;
}
// Fills the view with a copy of the mesh's triangles, three vertices each, in the coordinates the
// mesh stores; view.frame is needed to place them in the world. That frame pointer leads into the
// entity and is valid only as long as its element exists. On false the view is left as it was.
bool CAdvWorld::MeshView(int32_t id, int32_t index, CAdvMeshView& view) {
  CEntite* e = Find(id);
  const int32_t at = e ? MeshElement(*e, index) : -1;
  if (at < 0) return false;
  CFrameElement& element = *e->m_MeshSet.elements[size_t(at)];
  const CMesh& mesh = *element.mesh;
  view.name = element.name;
  view.frame = &element.frame;
  view.triangles.clear();
  // Both limits are needed, as the index list may be shorter than faceCount promises. With 4 faces
  // and 10 indices, faces 0 to 2 are read (the last index is 8) and face 3, which would need index
  // 11, ends the loop.
  for (uint32_t f = 0; f < mesh.faceCount && 3 * f + 2 < mesh.indices.size(); ++f) {
    const uint16_t a = mesh.indices[3 * f], b = mesh.indices[3 * f + 1],
                   c = mesh.indices[3 * f + 2];
    // A face with an index outside the vertex table is dropped whole, which keeps the list a
    // multiple of three.
    if (a >= mesh.vertexCount || b >= mesh.vertexCount || c >= mesh.vertexCount) continue;
    view.triangles.push_back(mesh.vertices[a]);
    view.triangles.push_back(mesh.vertices[b]);
    view.triangles.push_back(mesh.vertices[c]);
  }
  // Stays false for a mesh that no hit zone names. A zone with m_nRequested at 3 is full from the
  // third stuck projectile on, and one with 0 is full from the start. If several zones share the
  // name, the last one decides.
  view.full = false;
  if (e->m_pHitZones)
    for (CNode* n = e->m_pHitZones->m_Zones.GetHead(); n; n = n->GetNext()) {
      auto* zone = static_cast<CHitZoneNode*>(n);
      if (zone->GetName() && element.name == zone->GetName())
        view.full = zone->m_nWord >= zone->m_nRequested;
    }
  return true;
}
bool CAdvWorld::HitList(int32_t id, bool& meshTest) {
  CEntite* e = Find(id);
  if (!e || !e->m_pHitZones) return false;
  meshTest = e->m_pHitZones->m_bHasZones;
  return true;
}
// Counts under the entity's own number, so a hit on -1 is filed under the player's real id. Hits
// does no such translation and has to be asked with the real number.
void CAdvWorld::CountHit(int32_t id) {
  if (CEntite* e = Find(id)) ++m_Hits[e->m_nId];
}
int32_t CAdvWorld::Hits(int32_t id) const {
  auto it = m_Hits.find(id);
  return it == m_Hits.end() ? 0 : it->second;
}
// The mesh index counts as in MeshView. The first zone bearing the element's name takes the
// projectile, attached to that element's frame; without such a zone nothing changes. The count has
// no upper limit here, and the >= in MeshView keeps a zone full when it goes past m_nRequested.
void CAdvWorld::StickProjectile(int32_t target, int32_t mesh, int32_t projectile) {
  CEntite* e = Find(target);
  CEntite* arrow = Find(projectile);
  const int32_t at = e ? MeshElement(*e, mesh) : -1;
  // A negative position also covers a missing target, so e is valid by the time m_pHitZones is
  // read. The comparison of pointers keeps an entity from being stuck to itself.
  if (at < 0 || !arrow || arrow == e || !e->m_pHitZones) return;
  CFrameElement& element = *e->m_MeshSet.elements[size_t(at)];
  for (CNode* n = e->m_pHitZones->m_Zones.GetHead(); n; n = n->GetNext()) {
    auto* zone = static_cast<CHitZoneNode*>(n);
    if (!zone->GetName() || element.name != zone->GetName()) continue;
    zone->StickEntity(arrow, &element.frame);
    ++zone->m_nWord;
    zone->m_bHit = true;
    return;
  }
}
bool CAdvWorld::InsidePlace(const CVector& point) {
  // The place reaches as far as the floors of its modules: a point above or below a module's
  // collision floor (its bounds in the floor's own plane) is inside.
  const CDecArea* area = Decor().m_pArea.get();
  if (!area) return false;
  for (CNode* n = area->m_Modules.GetHead(); n; n = n->GetNext()) {
    auto* module = static_cast<CDecor*>(n);
    CColBase* base = module->m_pColBase.get();
    // Modules without a collision floor are skipped, so a place in which none has one contains no
    // point.
    if (!base) continue;
    // The point is first brought into the floor's own coordinates, because the bounds are
    // expressed in them. One matching module is enough.
    if (InFloorPlane(module->WorldToColBase(point), base->m_Bounds)) return true;
  }
  return false;
}

// For bounds from (0,0,0) to (10,8,0.5), z is the thinnest axis and is ignored: (5,4,90) is inside
// and (11,4,0) is outside. Points exactly on an edge count as inside.
bool CAdvWorld::InFloorPlane(const CVector& p, const CBoundingBox& b) {
  // The floor's own plane is the one its bounds span: the axis along which they are thinnest is
  // its normal (z for floors modelled up +z, y for floors modelled in a y-down world).
  const float point[3] = {p.x, p.y, p.z};
  const float low[3] = {b.min.x, b.min.y, b.min.z};
  const float high[3] = {b.max.x, b.max.y, b.max.z};
  int normal = 2;
  // The search starts from z and the comparison is strict, so z stays the normal when another axis
  // is merely as thin.
  for (int axis = 0; axis < 2; ++axis)
    if (high[axis] - low[axis] < high[normal] - low[normal]) normal = axis;
  for (int axis = 0; axis < 3; ++axis)
    if (axis != normal && (point[axis] < low[axis] || point[axis] > high[axis])) return false;
  return true;
}
bool CAdvWorld::CameraPosition(CVector& position) {
  CGCamera* camera = m_Engine.CurrentCamera();
  if (!camera) return false;
  position = WorldPoint(camera->m_Camera.frame);
  return true;
}
// Position and rotation are read and written relative to RootFrame, so the two frames may have
// different parents. The readings are made on a copy, which leaves the caller's frame alone.
// ResetFrameCache comes last, once the entity stands in its new place.
void CAdvWorld::PlaceEntite(int32_t id, const CFrame& frame) {
  CEntite* e = Find(id);
  if (!e) return;
  CFrame copy(frame);
  CVector p;
  CQuaternion q;
  copy.GetPosition(p, RootFrame);
  copy.GetRotation(q, RootFrame);
  e->m_pReference->SetPosition(RootFrame, p);
  e->m_pReference->SetRotation(RootFrame, q);
  e->ResetFrameCache();
}

// --- Confrontations --------------------------------------------------------------------------

int32_t CAdvWorld::LifePoints(int32_t id) {
  auto it = m_Life.find(Resolve(id));
  return it == m_Life.end() ? 0 : it->second;
}
void CAdvWorld::SetLifePoints(int32_t id, int32_t points) { m_Life[Resolve(id)] = points; }
int32_t CAdvWorld::PauseLevel(int32_t id) {
  CEntite* e = Find(id);
  return e ? e->m_nBowState : 0;
}
// Passes the request on only when all three bow flags are clear; PrendArcForce makes no such test.
// True means the entity was told to begin.
bool CAdvWorld::PrendArc(int32_t id) {
  CEntite* e = Find(id);
  if (!e || e->m_bHasArc || e->m_bPrendArc || e->m_bRangeArc) return false;
  e->PrendArc(false);
  return true;
}
// Needs m_bHasArc, and refuses when m_bRangeArc is already set.
bool CAdvWorld::RangeArc(int32_t id) {
  CEntite* e = Find(id);
  if (!e || !e->m_bHasArc || e->m_bRangeArc) return false;
  e->RangeArc();
  return true;
}
void CAdvWorld::BeginCourseM2(int32_t id) {
  if (CEntite* e = Find(id)) e->BeginCourseM2();
}
void CAdvWorld::EndCourseM2(int32_t id) {
  if (CEntite* e = Find(id)) e->EndCourseM2();
}
bool CAdvWorld::IsRunning(int32_t id) {
  CEntite* e = Find(id);
  return e && e->IsRunning();
}
// Being in motion is not enough: the last point must still lie ahead and the entity must be
// turning at the start, walking, running or in one of the two transitions. An entity that is
// moving but in some other state answers false.
bool CAdvWorld::OnItsWay(int32_t id) {
  CEntite* e = Find(id);
  if (!e || !e->m_bMoving || e->m_bLastReached || !e->m_pState) return false;
  return e->m_bInitialTurn || e->InPauseTransition() || e->IsWalking() || e->InRunTransition() ||
         e->IsRunning();
}
// The current event is told to reset only if the entity accepted the stop; after a refusal it goes
// on undisturbed. An entity without an event can still be stopped and gives true.
bool CAdvWorld::StopMove(int32_t id) {
  CEntite* e = Find(id);
  if (!e || !e->StopMove()) return false;
  // The event the entity was acting for (a pick, explore, use, give or shoot waiting on its
  // animation) gives up at its next run instead of waiting for a state that will not come.
  if (auto* event = static_cast<CEvent*>(e->m_pCurrentEvent)) event->m_bResetRequest = 1;
  return true;
}
// The same manager call as OrienteEntiteVersEntite, but never immediate, and with a speed in the
// last argument where that method passes 1 or 0.
bool CAdvWorld::TurnEntiteVersEntite(int32_t id, int32_t target, uint32_t speed) {
  return Objects().OrienteEntiteVersEntite(Resolve(id), Resolve(target), false, int32_t(speed));
}
bool CAdvWorld::EntiteGoBox(int32_t id, uint32_t box) {
  return Objects().EntiteGoBox(Resolve(id), int32_t(box), 0, false);
}
// The manager expects a frame as its goal, so the point is set on a local one in root coordinates.
// That frame lives only until this method returns.
bool CAdvWorld::GoTo(int32_t id, const CVector& position) {
  CFrame goal;
  goal.SetPosition(RootFrame, position);
  return Objects().EntiteGoTo(Resolve(id), &goal, 0, false);
}
// The id is resolved before the node is filed, so a wait on -1 belongs to whoever is the player
// now, even if control changes later. FileEntityWait supplies the wrapped node of the type the
// object manager takes.
bool CAdvWorld::EntiteGotoCallback(CWaitCallback* node, int32_t id) {
  const int32_t entity = Resolve(id);
  return FileEntityWait(node, [&](CEntityCallbackNode* wrapped) {
    return Objects().EntiteGotoCallback(wrapped, entity);
  });
}
bool CAdvWorld::UnregisterEntiteGotoCallback(int32_t callbackId, int32_t id) {
  return Objects().UnregisterEntiteGotoCallback(callbackId, Resolve(id));
}
bool CAdvWorld::RegisterVFXCallback(CWaitCallback* node) {
  return FileEffectWait(
      node, [&](CCallbackNode* wrapped) { return Objects().RegisterVFXCallback(wrapped); });
}
// The arguments change places: the manager wants the effect instance first and the callback number
// second.
bool CAdvWorld::UnregisterVFXCallback(int32_t callbackId, uint32_t instance) {
  return Objects().UnregisterVFXCallback(int32_t(instance), callbackId);
}
// Both ids are resolved before the entities are compared, so linking -1 to the player's own number
// is refused as well as linking an id to itself.
bool CAdvWorld::LinkToFrame(int32_t id, int32_t other, const char* frame) {
  CEntite* holder = Find(id);
  CEntite* linked = Find(other);
  if (!holder || !linked || holder == linked || !frame) return false;
  return holder->LinkToFrame(linked, frame, true);
}
// The caller names only the linked entity, so its holder is found by asking each entity in the
// lists that Find covers. The walk ends at the first holder, and false means that nobody holds it.
bool CAdvWorld::Unlink(int32_t other) {
  CEntite* linked = Find(other);
  if (!linked) return false;
  for (int32_t list = 0; list < LIST_ALTER_EGOS; ++list)
    for (CNode* n = Objects().m_Lists[list].GetHead(); n; n = n->GetNext()) {
      auto* holder = static_cast<CEntite*>(n);
      if (holder->IsLinked(linked)) return holder->Unlink(linked);
    }
  return false;
}
bool CAdvWorld::MoveToBox(int32_t id, uint32_t box) {
  return Objects().MoveEntiteToBox(Resolve(id), int32_t(box), true);
}
double CAdvWorld::EntiteBoxDistance(int32_t id, uint32_t box) {
  return Objects().EntiteBoxDistance(Resolve(id), int32_t(box));
}
// Facing is tested first, and a distance of 0 then means no limit. Otherwise the comparison is
// strict: with a limit of 2.0, an entity at exactly 2.0 is not near. A distance that cannot be
// measured counts as too far.
bool CAdvWorld::EntiteNearAndFacing(int32_t id, int32_t target, float distance, float angle) {
  const int32_t a = Resolve(id), b = Resolve(target);
  if (!Objects().EntiteFacingEntite(a, b, angle, false)) return false;
  if (distance == 0.0f) return true;
  float d = 0.0f;
  return Objects().EntiteDistance(a, b, d) && d < distance;
}
bool CAdvWorld::EntiteFacesBox(int32_t id, uint32_t box, float angle) {
  return Objects().EntiteFacingBox(Resolve(id), int32_t(box), angle, false);
}
// Gives the world position of the zone's frame; position keeps its value when the zone is unknown.
bool CAdvWorld::TriggerPosition(uint32_t zone, CVector& position) {
  CTrigger* trigger = Decor().GetTrigger(int32_t(zone), -1);
  if (!trigger) return false;
  position = WorldPoint(*trigger->GetFrame());
  return true;
}
