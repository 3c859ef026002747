/*
 * Carries the scripts' requests to the adventure engine, one call or one field access for each.
 * Event and dialogue requests go to the engine's event server, some entity requests straight to
 * its world, and the rest to the engine itself. Nothing is checked or logged here: the results,
 * and the handling of unknown ids, are those of the method called. Unsigned script values are
 * turned into signed ones where the receiver expects them.
 */
#include "adventure/AEngineScript.h"

#include "adventure/AEngine.h"

namespace {
// Keeps the bit pattern, so 0xFFFFFFFF becomes -1 while values below 0x80000000 are unchanged.
int32_t AsInt(uint32_t value) { return static_cast<int32_t>(value); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Progression

// The quest's flag (always 1 from the scripts) carries nothing the engine uses.
void CAEngineScript::NewQuest(uint32_t quest, uint32_t) { m_Engine.NewQuest(quest); }
void CAEngineScript::LoadArea(uint32_t area) { m_Engine.LoadArea(area); }
void CAEngineScript::OpenChapter(uint32_t chapter) { m_Engine.OpenChapter(chapter); }
void CAEngineScript::CloseChapter() { m_Engine.CloseChapter(); }
uint32_t CAEngineScript::CurrentArea() { return m_Engine.CurrentArea(); }
void CAEngineScript::FreezeTime() { m_Engine.FreezeTime(); }
void CAEngineScript::UnFreezeTime() { m_Engine.UnFreezeTime(); }

// ---------------------------------------------------------------------------------------------
// Event server

IAdvEvent* CAEngineScript::GetEvent(uint32_t id) { return m_Engine.m_SrvEvt.GetEvent(id); }

// The two values go through uninterpreted; what they mean depends on `code` and is settled in the
// event server.
bool CAEngineScript::DialCommand(uint32_t event, uint32_t area, uint32_t code, uint32_t value,
                                 uint32_t value2) {
  return m_Engine.m_SrvEvt.DialCommand(event, area, code, value, value2);
}

// `count` is filled through the reference by the event server, so it is a second result beside the
// returned bool.
bool CAEngineScript::DialState(uint32_t dialog, int32_t type, uint32_t sub, uint32_t& count) {
  return m_Engine.m_SrvEvt.DialState(dialog, type, sub, count);
}

// This and the next eight methods differ only in the server method they call. They all take the
// same description type, so calling the wrong one would still compile.
void CAEngineScript::CreateEvtPick(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtPick(level, event);
}
void CAEngineScript::CreateEvtExplore(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtExplore(level, event);
}
void CAEngineScript::CreateEvtGive(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtGive(level, event);
}
void CAEngineScript::CreateEvtUse(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtUse(level, event);
}
void CAEngineScript::CreateEvtTir(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtTir(level, event);
}
void CAEngineScript::CreateEvtActGen(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtActGen(level, event);
}
void CAEngineScript::CreateEvtComme(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtComme(level, event);
}
void CAEngineScript::CreateEvtSound(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtSound(level, event);
}
void CAEngineScript::CreateEvtSave(int32_t level, const CEvtDesc& event) {
  m_Engine.m_SrvEvt.CreateEvtSave(level, event);
}
// Dialogues have a description type of their own, unlike the events above.
void CAEngineScript::CreateEvtDial(int32_t level, const CDialDesc& dialog) {
  m_Engine.m_SrvEvt.CreateEvtDial(level, dialog);
}
// Attaches to a dialogue that is named by its id and area together. The server's method has a
// different name, CreateSubDial.
void CAEngineScript::AddSubDial(int32_t level, uint32_t dialog, uint32_t area,
                                const CSubDialDesc& sub) {
  m_Engine.m_SrvEvt.CreateSubDial(level, dialog, area, sub);
}
// Goes through the engine and not directly to the world, because the engine answers -1 for a null
// or empty name.
int32_t CAEngineScript::GetEntiteID(const char* name) { return m_Engine.GetEntiteID(name); }

// ---------------------------------------------------------------------------------------------
// Confrontations

void CAEngineScript::AddActiveConf(IConfrontation* conf) { m_Engine.AddActiveConf(conf); }
void CAEngineScript::RemoveActiveConf(IConfrontation* conf) { m_Engine.RemoveActiveConf(conf); }
void CAEngineScript::ForgetActiveConfs() { m_Engine.ForgetActiveConfs(); }
// The count is taken from the container's size on each call, so it can't drift from the list.
int32_t CAEngineScript::ActiveConfCount() {
  return static_cast<int32_t>(m_Engine.ActiveConfs().size());
}
// The three confrontation flags are independent fields stored as 1 or 0. Raising one doesn't lower
// another, so a script that moves from one stage to the next has to set both.
void CAEngineScript::SetConfStarted(bool flag) { m_Engine.m_bConfBegun = flag ? 1 : 0; }
void CAEngineScript::SetConfRunning(bool flag) { m_Engine.m_bConfInProgress = flag ? 1 : 0; }
void CAEngineScript::SetConfEnded(bool flag) { m_Engine.m_bConfEnded = flag ? 1 : 0; }
// Stored as given, without a range check.
void CAEngineScript::SetConfKind(int32_t kind) { m_Engine.m_nConfKind = kind; }
// The interpreter is handed on with the description, as the engine's factory takes both.
IConfrontation* CAEngineScript::NewConfrontation(const CConfDesc& desc, CInterp& interp) {
  return m_Engine.NewConfrontation(desc, interp);
}

// ---------------------------------------------------------------------------------------------
// System, narration, bases, control

// Lowered again at the start of the engine's next step; the game task saves in the same frame.
void CAEngineScript::RequestAutoSave() { m_Engine.m_bAutoSave = 1; }
// Reads the engine's field directly, so the answer is the value at this moment and asking changes
// nothing.
uint32_t CAEngineScript::CurrentSubTitle() { return m_Engine.m_nSubTitle; }
// The dialogue entry whose line is still to be heard; undefined once its time is over.
uint32_t CAEngineScript::CurrentComment() { return m_Engine.m_nPendingEntry; }
// The speaker becomes signed for the engine, while the text id stays unsigned.
void CAEngineScript::Comment(uint32_t text, uint32_t speaker) {
  m_Engine.Comment(text, AsInt(speaker));
}
void CAEngineScript::ActivateBaseDoc(uint32_t document) { m_Engine.ActivateBaseDoc(document); }
// `event` and `subEvent` are neighbours of the same type, as are the two flags, so a swap in
// either pair would compile unnoticed.
void CAEngineScript::ActivateBaseJeu(uint32_t entry, uint32_t event, uint32_t subEvent,
                                     bool reserved, bool confrontation) {
  m_Engine.ActivateBaseJeu(entry, event, subEvent, reserved, confrontation);
}
// False for an unknown character or if the world refuses. On success the engine also announces all
// the items of the new player.
bool CAEngineScript::ControlPerso(uint32_t character) { return m_Engine.ControlPerso(character); }
int32_t CAEngineScript::GetPlayerID() { return m_Engine.GetPlayerID(); }

// ---------------------------------------------------------------------------------------------
// Characters and objects

bool CAEngineScript::PersoActive(uint32_t character) { return m_Engine.PersoActive(character); }
// False for an unknown character too, so a script can't tell "not ready" from "not there".
bool CAEngineScript::PersoReady(uint32_t character) { return m_Engine.PersoReady(character); }
// Goes straight to the world, with no lookup of a character record, so it isn't limited to
// characters. The array is passed as a bare pointer: the caller answers for its length.
bool CAEngineScript::SetEntiteAmbient(uint32_t entity, const uint32_t* six) {
  return m_Engine.m_pWorld->SetEntiteAmbient(entity, six);
}
// Also a direct world call; the engine's character record keeps no trace of the value.
bool CAEngineScript::SetEntiteDiffuse(uint32_t entity, uint32_t value) {
  return m_Engine.m_pWorld->SetEntiteDiffuse(entity, value);
}
bool CAEngineScript::ViseeActive(uint32_t entity, bool flag) {
  return m_Engine.m_pWorld->ViseeActive(entity, flag);
}
// The world's method has a different name but takes the same two arguments.
bool CAEngineScript::IllumineEntite(uint32_t entity, bool flag) {
  return m_Engine.m_pWorld->CanIllumineEntite(entity, flag);
}
// The target is a box, not an entity. It is stored in the character's record and nothing moves at
// this point.
bool CAEngineScript::SetAATarget(uint32_t character, uint32_t target) {
  return m_Engine.SetAATarget(character, target);
}
// The record is changed even if the character's area isn't the current one; the world is told only
// if it is.
bool CAEngineScript::EnablePerso(uint32_t character, bool enable) {
  return m_Engine.EnablePerso(character, enable);
}
bool CAEngineScript::ShowPerso(uint32_t character) { return m_Engine.ShowPerso(character); }
bool CAEngineScript::HidePerso(uint32_t character) { return m_Engine.HidePerso(character); }
// False if the character's area refuses it, as with an id already present there. True doesn't mean
// that its entity is in the world, since that is loaded only for the current area.
bool CAEngineScript::LoadPerso(int32_t scope, uint32_t character, uint32_t box, uint32_t area,
                               uint32_t leftHand, uint32_t rightHand, bool enabled, bool visible,
                               bool decorCollisions) {
  return m_Engine.LoadPerso(scope, character, box, area, leftHand, rightHand, enabled, visible,
                            decorCollisions);
}
bool CAEngineScript::LoadAccess(int32_t scope, uint32_t object, bool enabled) {
  return m_Engine.LoadAccess(scope, object, enabled);
}
// Deletes the character's record, so each later call with this id fails until it is loaded again.
bool CAEngineScript::UnloadPerso(uint32_t character) { return m_Engine.UnloadPerso(character); }
bool CAEngineScript::UnloadAccess(int32_t scope, uint32_t object) {
  return m_Engine.UnloadAccess(scope, object);
}
// The entity is found by name on each call; an unknown name gives a warning and false.
bool CAEngineScript::SendEvent(const char* entityName, uint32_t code) {
  return m_Engine.SendEvent(entityName, code);
}
// Works through the character's record, so it fails for an id that was never loaded.
bool CAEngineScript::MoveToBox(uint32_t character, uint32_t box) {
  return m_Engine.MoveToBox(character, box);
}
// Unlike MoveToBox, this asks the world directly with two entity ids, and the last argument is
// fixed to true.
bool CAEngineScript::MoveToObj(uint32_t entity, uint32_t target) {
  return m_Engine.m_pWorld->MoveEntiteToEntite(AsInt(entity), AsInt(target), true);
}
// The three collision switches are stored apart in the character's record, so each can be changed
// without the others.
bool CAEngineScript::EnableColliEnt(uint32_t character, bool enable) {
  return m_Engine.EnableColliEnt(character, enable);
}
bool CAEngineScript::EnableColliDec(uint32_t character, bool enable) {
  return m_Engine.EnableColliDec(character, enable);
}
bool CAEngineScript::EnableColliBox(uint32_t character, bool enable) {
  return m_Engine.EnableColliBox(character, enable);
}
bool CAEngineScript::EnableObjetDecor(int32_t scope, uint32_t object, uint32_t area, bool flag) {
  return m_Engine.EnableObjetDecor(scope, object, area, flag);
}

// ---------------------------------------------------------------------------------------------
// Inventories

bool CAEngineScript::HasItemInvent(uint32_t character, uint32_t inventory, uint32_t item) {
  // A missing inventory gives false like a missing item, but also logs a warning; ask HasInvent
  // first to avoid it.
  return m_Engine.HasItemInvent(character, AsInt(inventory), AsInt(item));
}
bool CAEngineScript::HasInvent(uint32_t character, uint32_t inventory) {
  return m_Engine.HasInvent(character, AsInt(inventory));
}
// True as soon as the inventory exists, even if the item wasn't in it. Use HasItemInvent to know
// whether it was there.
bool CAEngineScript::RemItemInvent(uint32_t character, uint32_t inventory, uint32_t item) {
  return m_Engine.RemItemInvent(character, AsInt(inventory), AsInt(item));
}
// Acts on whoever is the player at the time of the call. `quiet` doesn't change what is stored,
// only the notice sent for inventory 0.
bool CAEngineScript::PutItemPlayer(uint32_t inventory, uint32_t item, bool quiet) {
  return m_Engine.PutItemPlayer(AsInt(inventory), AsInt(item), quiet);
}
// A notice is posted only if an item was really removed, though the result is true without one as
// well.
bool CAEngineScript::RemItemPlayer(uint32_t inventory, uint32_t item) {
  return m_Engine.RemItemPlayer(AsInt(inventory), AsInt(item));
}
// In spite of its name this adds an inventory, not an item: the second argument is an inventory
// number.
bool CAEngineScript::AddItem(uint32_t character, uint32_t inventory) {
  return m_Engine.AddInvent(character, AsInt(inventory));
}
// Likewise removes a whole inventory with what it holds, and returns true even if the character
// didn't have it.
bool CAEngineScript::DelItem(uint32_t character, uint32_t inventory) {
  return m_Engine.DelInvent(character, AsInt(inventory));
}
// This is the call that puts an item into a character's inventory. It posts no notice, even when
// the character is the player.
bool CAEngineScript::AddItemInvent(uint32_t character, uint32_t inventory, uint32_t item) {
  return m_Engine.AddItemInvent(character, AsInt(inventory), AsInt(item));
}

// ---------------------------------------------------------------------------------------------
// Camera, doors, exits

void CAEngineScript::Track(uint32_t entity) { m_Engine.m_pWorld->Track(AsInt(entity)); }
// The query takes no scope, unlike the four operations that follow.
bool CAEngineScript::DoorLocked(uint32_t door, uint32_t area) {
  return m_Engine.DoorLocked(door, area);
}
// Scope, door and area are all integers that convert silently, so a changed order would compile
// and reach the wrong door.
bool CAEngineScript::LockDoor(int32_t scope, uint32_t door, uint32_t area) {
  return m_Engine.LockDoor(scope, door, area);
}
bool CAEngineScript::UnlockDoor(int32_t scope, uint32_t door, uint32_t area) {
  return m_Engine.UnlockDoor(scope, door, area);
}
// `atOnce` is what the restore of a saved game passes as true, for opening and closing alike.
bool CAEngineScript::OpenDoor(int32_t scope, uint32_t door, uint32_t area, bool atOnce) {
  return m_Engine.OpenDoor(scope, door, area, atOnce);
}
bool CAEngineScript::CloseDoor(int32_t scope, uint32_t door, uint32_t area, bool atOnce) {
  return m_Engine.CloseDoor(scope, door, area, atOnce);
}
bool CAEngineScript::EnableExitMod(int32_t scope, uint32_t trigger, uint32_t area, bool flag) {
  return m_Engine.EnableExitMod(scope, trigger, area, flag);
}

// ---------------------------------------------------------------------------------------------
// Effects

bool CAEngineScript::VFXDone(uint32_t effect) { return m_Engine.VFXDone(effect); }
bool CAEngineScript::VFXPaused(uint32_t effect) { return m_Engine.VFXPaused(effect); }
bool CAEngineScript::StartVFX(uint32_t effect) { return m_Engine.StartVFX(effect); }
bool CAEngineScript::StopVFX(uint32_t effect) { return m_Engine.StopVFX(effect); }
bool CAEngineScript::PauseVFX(uint32_t effect) { return m_Engine.PauseVFX(effect); }
bool CAEngineScript::ResumeVFX(uint32_t effect) { return m_Engine.ResumeVFX(effect); }
// The engine ignores the scope in this one; it matters for floating effects, whose lists are kept
// by scope.
bool CAEngineScript::LoadVFX(int32_t scope, uint32_t effect, uint32_t character) {
  return m_Engine.LoadVFX(scope, effect, character);
}
bool CAEngineScript::LoadVFXBox(int32_t scope, uint32_t effect, uint32_t box, uint32_t area,
                                bool flag) {
  return m_Engine.LoadVFXBox(scope, effect, box, area, flag);
}
// The last flag is the engine's `started`. The scope is ignored here as well.
bool CAEngineScript::LoadVFXLink(int32_t scope, uint32_t effect, uint32_t character,
                                 const char* frame, bool flag) {
  return m_Engine.LoadVFXLink(scope, effect, character, frame, flag);
}
bool CAEngineScript::UnloadVFX(uint32_t effect) { return m_Engine.UnloadVFX(effect); }
// A floating effect belongs to no character until LinkVFX attaches it.
bool CAEngineScript::LoadVFXFloat(int32_t scope, uint32_t effect) {
  return m_Engine.LoadVFXFloat(scope, effect);
}
// Works only on an effect that is in one of the floating lists. If the link is refused, the effect
// stays floating and the call can be repeated.
bool CAEngineScript::LinkVFX(uint32_t effect, uint32_t character, const char* frame) {
  return m_Engine.LinkVFX(effect, character, frame);
}
// Doesn't unload the effect: it returns to the floating list of its scope and can be linked to
// another character.
bool CAEngineScript::UnlinkVFX(uint32_t effect, uint32_t character) {
  return m_Engine.UnlinkVFX(effect, character);
}

// ---------------------------------------------------------------------------------------------
// Sounds and music

bool CAEngineScript::GetMusicVolume(uint32_t& volume) { return m_Engine.GetMusicVolume(volume); }
bool CAEngineScript::EnableDecSound(int32_t scope, uint32_t sound, uint32_t area, bool flag) {
  return m_Engine.EnableDecSound(scope, sound, area, flag);
}
// The name comes before the sound id, while UnloadSound, PlaySound and StopSound take the id
// alone.
bool CAEngineScript::LoadSound2D(int32_t scope, const char* name, uint32_t sound) {
  return m_Engine.LoadSound2D(scope, name, sound);
}
// Adds a box and its area to the arguments of LoadSound2D, in that order.
bool CAEngineScript::LoadSound3D(int32_t scope, const char* name, uint32_t sound, uint32_t box,
                                 uint32_t area) {
  return m_Engine.LoadSound3D(scope, name, sound, box, area);
}
bool CAEngineScript::UnloadSound(uint32_t sound) { return m_Engine.UnloadSound(sound); }
bool CAEngineScript::PlaySound(uint32_t sound, uint32_t volume, bool loop) {
  return m_Engine.PlaySound(sound, volume, loop);
}
bool CAEngineScript::StopSound(uint32_t sound) { return m_Engine.StopSound(sound); }
// Music is named by a string and not by an id, so it doesn't share the numbering of the sounds
// above. The flags are passed on as a whole number, without being reduced to a bool.
bool CAEngineScript::PlayMusic(const char* name, uint32_t volume, uint32_t flags) {
  return m_Engine.PlayMusic(name, volume, flags);
}
bool CAEngineScript::StopMusic(bool fade) { return m_Engine.StopMusic(fade); }
// The volume goes on as given; no range is enforced at this level.
bool CAEngineScript::SetMusicVolume(uint32_t volume, bool fade) {
  return m_Engine.SetMusicVolume(volume, fade);
}
bool CAEngineScript::RestoreMusicVolume(bool fade) { return m_Engine.RestoreMusicVolume(fade); }
