/*
 * Loads a family's animations from DB files and finds them again by name and id. AddAnim converts
 * the file's records to tracks owned by the animation, then walks the frame tree to list those
 * tracks in hierarchy order. LoadAutomaton hands the family to a new automaton, which the family
 * owns along with its animations. FindAnim answers from a name index rebuilt when the number of
 * animations changes.
 */
#include "world/Family.h"

#include <cstring>

#include "common/Log.h"
#include "geometry3d/DbFile.h"
#include "world/Automate.h"
#include "world/SceneBuilders.h"
#include "world/SceneFile.h"

namespace {

// The pointer is borrowed from the map. A frame without animation gives null, which Collect still
// lists, so there is one entry per matching frame.
const CAnimTrack* TrackOf(const CTrackMap& tracks, const std::string& name) {
  auto it = tracks.find(name);
  return it == tracks.end() ? nullptr : it->second.get();
}

// Goes depth first, a parent before its children. Frames of the other kind are left out of the
// list but still descended into, since matching frames may hang below them.
void Collect(const CDbFile& db, const std::string& parentName, const CTrackMap& tracks,
             CTrackList& list, bool skeleton, size_t depth) {
  // No chain of distinct frames is longer than the frame count, so this ends the recursion when
  // parent links form a cycle.
  if (depth > db.frames.size()) return;
  for (const auto& [key, frame] : db.frames) {
    (void)key;
    if (frame.parentName != parentName) continue;
    // An empty name would match the roots' parent again, and a frame that is its own parent would
    // recurse into itself.
    if (frame.name.empty() || frame.name == parentName) continue;
    if (IsSkeletonRecord(frame) == skeleton) list.push_back(TrackOf(tracks, frame.name));
    Collect(db, frame.name, tracks, list, skeleton, depth + 1);
  }
}

}  // namespace

void CollectSkeletonTracks(const CDbFile& db, const std::string& parentName,
                           const CTrackMap& tracks, CTrackList& list) {
  Collect(db, parentName, tracks, list, true, 0);
}

void CollectTracks(const CDbFile& db, const std::string& parentName, const CTrackMap& tracks,
                   CTrackList& list) {
  Collect(db, parentName, tracks, list, false, 0);
}

CFamilyAnim::CFamilyAnim(const char* name, int32_t id, bool skeleton, const char* file)
    : CDataNode(name, id, 0), m_bSkeleton(skeleton), m_File(file) {}

int32_t CFamilyAnim::Length() const {
  if (m_TracksByFrame.empty()) return 0;
  return int32_t(m_TracksByFrame.begin()->second->word);
}

CFamily::CFamily(const char* name, int32_t id, const char* folder, bool skeleton)
    : CDataNode(name, id, 0), m_Folder(folder ? folder : ""), m_bSkeleton(skeleton ? 1 : 0) {}

CFamily::~CFamily() {
  delete m_pAutomaton;
  m_pAutomaton = nullptr;
  m_Anims.DeleteAll();
}

// The same name with the same file shares one node, whose m_nData rises with each call; the id
// passed then is ignored. The same name with another file makes a second node. On failure the
// result is null and length is left as it was.
CFamilyAnim* CFamily::AddAnim(const char* name, const char* file, int32_t id, int32_t& length,
                              bool skeleton) {
  if (!name) name = "";
  if (!file) file = "";
  if (CNode* found = m_Anims.FindByName(name, nullptr, true, true)) {
    CFamilyAnim* anim = static_cast<CFamilyAnim*>(found);
    if (std::strcmp(anim->m_File.GetBuffer(), file) == 0) {
      ++anim->m_nData;
      length = anim->Length();
      return anim;
    }
    Trace(
        "** WARNING: CFamily[ %s ]::AddAnim ('%s', '%s') : cr\xE9"
        "ation d'un \xE9tat doublon...\n",
        GetName() ? GetName() : "", name, file);
  }
  CStrn fileName = file;
  // Only a name without a dot gets the extension: "walk" becomes "walk.db". The node keeps the
  // name as passed, which the comparison above relies on.
  if (std::strchr(file, '.') == nullptr) fileName += ".db";
  const CStrn path = m_Folder + fileName;
  CDbFile db;
  if (!OpenDbStream(path, db)) {
    Trace("** WARNING: CFamily[ %s ]::AddAnim (\"%s\", \"%s\"): file not found...\n",
          GetName() ? GetName() : "", name, path.GetBuffer());
    return nullptr;
  }
  auto anim = std::make_unique<CFamilyAnim>(name, id, skeleton, file);
  for (const auto& [key, record] : db.animations) {
    // The first record of a name wins.
    if (anim->m_TracksByFrame.count(record.name)) continue;
    auto track = std::make_unique<CAnimTrack>();
    ConvertAnimation(record, *track);
    (void)key;
    anim->m_TracksByFrame.emplace(record.name, std::move(track));
  }
  if (skeleton) {
    for (const auto& [key, frame] : db.frames) {
      (void)key;
      if (!frame.parentName.empty() || frame.name.empty()) continue;
      // The walk below lists only descendants, so a root that belongs to the skeleton is added
      // here, ahead of them.
      if (IsSkeletonRecord(frame))
        anim->m_Tracks.push_back(TrackOf(anim->m_TracksByFrame, frame.name));
      CollectSkeletonTracks(db, frame.name, anim->m_TracksByFrame, anim->m_Tracks);
    }
  } else {
    CollectTracks(db, "", anim->m_TracksByFrame, anim->m_Tracks);
  }
  // Both are checked because the list may hold nothing but nulls when the file has frames but no
  // animations.
  if (anim->m_Tracks.empty() || anim->m_TracksByFrame.empty()) {
    Trace("** WARNING: CFamily[ %s ]::AddAnim (\"%s\", \"%s\"): fichier DB anim invalide...\n",
          GetName() ? GetName() : "", name, file);
    return nullptr;
  }
  // From here m_Anims owns the node, and the destructor frees it through DeleteAll.
  CFamilyAnim* added = anim.release();
  m_Anims.Insert(added);
  ++added->m_nData;
  length = added->Length();
  return added;
}

// The former automaton is dropped first, so a failed load leaves the family with none.
bool CFamily::LoadAutomaton(const char* name, const char* folder, CEventNameList* events,
                            bool skeleton) {
  delete m_pAutomaton;
  m_pAutomaton = new CAutomate(name, folder, events, m_nId);
  if (!m_pAutomaton->Load(this, skeleton)) {
    delete m_pAutomaton;
    m_pAutomaton = nullptr;
    return false;
  }
  return true;
}

namespace {
std::string LowerAscii(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}
}  // namespace

// Prefers the id among animations of the same name, ignoring ASCII case, and falls back to the
// first in list order: with "Walk" under ids 3 and 7, asking for "walk" and 9 gives the one with 3
// if it comes first.
CFamilyAnim* CFamily::FindAnim(const std::string& name, int32_t id) const {
  if (m_nIndexed != m_Anims.GetCount()) {
    m_Index.clear();
    for (CNode* n = m_Anims.GetHead(); n; n = n->GetNext())
      m_Index[LowerAscii(n->GetName() ? n->GetName() : "")].push_back(static_cast<CFamilyAnim*>(n));
    m_nIndexed = m_Anims.GetCount();
  }
  auto it = m_Index.find(LowerAscii(name));
  if (it == m_Index.end()) return nullptr;
  for (CFamilyAnim* anim : it->second)
    if (anim->m_nId == id) return anim;
  return it->second.front();
}
