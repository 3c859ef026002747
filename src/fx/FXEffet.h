#pragma once
// CFXEffet: one special effect read from its definition (<name>.eff in the effects folder) with
// every running copy of it (an instance, known by the id the caller chose). A character effect
// (PERSO) runs one effect script on the character of each instance; an autonomous effect
// (AUTONOME) makes one element entity per element line for each instance, the first of which
// (the lead) starts the others. The effect creates, starts, stops, runs, saves and deletes its
// instances, fires the callbacks registered on them, and lends its element entities to the
// render passes and hit tests.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "fx/FXAutonome.h"
#include "sound/SoundMan.h"

class CEntite;
class CFXCallback;
class CFXPerso;
class CFXScriptLexico;
class CGAnimType;
class CGFrameNode;
class CObjMan;
class IEntityDecor;

// The character definition: the effect script of the character and its sound.
struct CFXPersoDef {
  std::string perso;
  std::string son;
  int32_t volume = 100;
  bool loops = false;
};

// One element line of an autonomous effect. Names are kept whole.
struct CFXElementDef {
  std::string db;
  std::string objet;
  std::string script;
  bool zbf = true;
  // The analysis of the script, made for the first element created that names it and shared by
  // every element naming the same script.
  std::shared_ptr<CFXScriptResult> result;
  std::string frame;
  std::string son;
  int32_t volume = 100;
  bool loops = false;
};

class CFXEffet : public CNode {
 public:
  enum : int32_t { kPerso = 0, kAutonome = 1, kNoKind = -1 };

  // Reads "fxauto.cfg" in the effects folder for the Mesh, Texture and Anim folders of the
  // element types (left empty when it is missing). The session may be null (no sound).
  CFXEffet(CObjMan* owner, CSoundMan::CSndSession* session, const char* folder, const char* name);
  ~CFXEffet() override;

  // Reads the definition; false when the file cannot be read or its kind word is unknown.
  bool Create();
  // The definition from a lexer standing on its first token.
  bool Read(CFXScriptLexico& lexer);

  // An autonomous instance in a decor box (null: none) of an area.
  void AddInstance(int32_t id, CGFrameNode* box, int32_t area, int32_t size, int32_t flags,
                   int32_t radius);
  // An instance on an entity: on one of its frames (linked or placed once; null or empty frame:
  // each element's own Frame), or a character effect on it.
  void AddInstance(int32_t id, CEntite* target, const char* frame, bool link, int32_t size,
                   int32_t flags);
  bool DelInstance(int32_t id);
  // The ids of the character-effect instances worn by that entity.
  std::vector<int32_t> InstancesOn(const CEntite* entity) const;
  bool Start(int32_t id);
  bool Stop(int32_t id);
  bool Pause(int32_t id);
  bool Resume(int32_t id);
  // One frame of every instance, then the callbacks due.
  bool RunInstances(double dt);
  // Ended by itself / stopped on request; true for an id without an instance.
  bool IsDone(int32_t id);
  bool IsStopped(int32_t id);
  bool HasInstance(int32_t id) const;
  double GetTotalTimeElapsed(int32_t id);
  bool GetArea(int32_t id, int32_t& area);
  bool UnLink(int32_t id);
  void MoveToFrame(int32_t id, CEntite* entity, const char* frame, bool link);
  // The callback then belongs to the effect.
  bool RegisterCallback(CFXCallback* callback);
  bool UnregisterCallback(int32_t callbackId);
  // The element entities: every one with showAll, else the running ones of the current module
  // or of a module linked to the walk's module. One walk at a time.
  CFXAutonome* GetFirstEntite(int32_t module, bool showAll);
  CFXAutonome* GetNextEntite(int32_t module, bool showAll);
  void ReleaseSoundGroup();
  bool Save();
  bool Restore();

  const std::string& GetEffectName() const { return m_Name; }
  int32_t GetKind() const { return m_nKind; }
  int32_t GetInstanceCount() const { return m_nInstances; }
  int32_t GetSoundGroup() const { return m_nSoundGroup; }
  const CFXPersoDef* GetPersoDef() const { return m_pPerso.get(); }
  const std::vector<CFXElementDef>& GetElements() const { return m_Elements; }
  const std::string& GetMeshFolder() const { return m_MeshFolder; }
  const std::string& GetTextureFolder() const { return m_TextureFolder; }
  const std::string& GetAnimFolder() const { return m_AnimFolder; }
  // The element entity of an instance's slot, the character effect of an instance; null when
  // none.
  CFXAutonome* GetElement(int32_t id, size_t slot) const;
  CFXPerso* GetPerso(int32_t id) const;
  const CNodeList& GetTypes() const { return m_Types; }
  const CNodeList& GetCallbacks() const { return m_Callbacks; }

 private:
  struct AutoInstance {
    int32_t id;
    std::vector<CFXAutonome*> slots;
  };

  void ReadPaths();
  void ReadPerso(CFXScriptLexico& lexer);
  void ReadElements(CFXScriptLexico& lexer);
  IEntityDecor* Decor() const;
  AutoInstance* FindInstance(int32_t id);
  const AutoInstance* FindInstance(int32_t id) const;
  size_t FindPerso(int32_t id) const;
  CFXAutonome* Lead(int32_t id) const;
  // A loaded element entity (null when its load failed), with its sound.
  CFXAutonome* CreateElement(const CFXElementDef& def, int32_t id, int32_t size, int32_t flags,
                             int32_t radius);
  CGAnimType* MeshType(const std::string& db);
  std::shared_ptr<CFXScriptResult> ScriptResult(CFXAutonome* entity, const std::string& script);
  // Makes the entity's scripts from its element's definition.
  void Build(CFXElementDef& def, CFXAutonome* entity);
  void EnsureSoundGroup(int32_t id);
  void DeleteEntity(CFXAutonome* entity);
  void CallbackPass(int32_t id, bool ended, const char* method);
  void RemoveCallback(CFXCallback* callback);
  CFXAutonome* Walk(int32_t module, bool showAll);
  bool WalkYields(const CFXAutonome& entity, int32_t module, bool showAll) const;

  std::string m_Name;
  int32_t m_nInstances = 0;
  int32_t m_nKind = kNoKind;
  std::unique_ptr<CFXPersoDef> m_pPerso;
  std::vector<CFXElementDef> m_Elements;
  std::vector<AutoInstance> m_AutoInstances;
  std::vector<std::pair<int32_t, CEntite*>> m_PersoLinks;
  std::vector<std::pair<int32_t, std::unique_ptr<CFXPerso>>> m_Persos;
  CObjMan* m_pOwner;
  std::string m_Folder;
  std::string m_MeshFolder;
  std::string m_TextureFolder;
  std::string m_AnimFolder;
  CNodeList m_Types;
  CNodeList m_Families;
  // The element entities of every instance. They are not linked through their own list links,
  // so the object manager may keep a hover element in one of its lists.
  CFXElementList m_Entities;
  CNodeList m_Callbacks;
  // Callbacks removed while a callback pass runs are deleted at its end.
  int32_t m_nPassDepth = 0;
  std::set<CFXCallback*> m_Removed;
  size_t m_nWalkInstance = 0;
  size_t m_nWalkSlot = 0;
  CSoundMan::CSndSession* m_pSession;
  int32_t m_nSoundGroup = -1;
};
