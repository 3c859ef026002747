#pragma once
// Animation families: named stores of animations read from ".db" files, each animation holding
// one key track per animated frame, listed in the order of the skeleton's (or the mesh's)
// element frames so that an entity can pose its frame set by walking both lists side by side.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "geometry3d/AnimTrack.h"

class CAutomate;
class CDbFile;
class CEventNameList;

using CTrackMap = std::map<std::string, std::unique_ptr<CAnimTrack>>;
using CTrackList = std::vector<const CAnimTrack*>;

// The data word is the use count.
class CFamilyAnim : public CDataNode {
 public:
  CFamilyAnim(const char* name, int32_t id, bool skeleton, const char* file);

  // The length (animation frames) of the first track in frame-name order; 0 without tracks.
  int32_t Length() const;

  // One entry per element frame, in element order; null where the file has no track.
  CTrackList m_Tracks;
  CTrackMap m_TracksByFrame;
  bool m_bSkeleton = false;
  // As given to AddAnim, before ".db" is added.
  CStrn m_File;
};

class CFamily : public CDataNode {
 public:
  // folder: where the animation files are, ending with a backslash.
  CFamily(const char* name, int32_t id, const char* folder, bool skeleton);
  ~CFamily() override;
  CFamily(const CFamily&) = delete;
  CFamily& operator=(const CFamily&) = delete;

  // The animation of that name (case ignored) and file (case-sensitive) with one more use, or a
  // new one read from folder + file (".db" added when the file has no dot); null, with a trace
  // line, when the file cannot be read or gives no usable track.
  CFamilyAnim* AddAnim(const char* name, const char* file, int32_t id, int32_t& length,
                       bool skeleton);
  // Replaces the family's automaton by a new one loaded from folder + name + ".aut".
  bool LoadAutomaton(const char* name, const char* folder, CEventNameList* events, bool skeleton);

  // The animation of that name (case ignored) registered under id, else the first of that name;
  // null when none. Served by an index by name that keeps the list order; animations are only
  // ever appended to the list, so a change of its length is what makes the index stale.
  CFamilyAnim* FindAnim(const std::string& name, int32_t id) const;

  CStrn m_Folder;
  CNodeList m_Anims;
  CAutomate* m_pAutomaton = nullptr;
  int32_t m_bSkeleton = 0;

 private:
  mutable std::map<std::string, std::vector<CFamilyAnim*>> m_Index;
  mutable int32_t m_nIndexed = -1;
};

// Depth-first walks below the frame named parentName (pre-order, frames in name order): the
// skeleton walk lists the tracks of skeleton records, the other one those of the other frames;
// both descend through every frame. A frame without a track takes its place as a null entry. A
// frame with an empty name or named like its parent is skipped, and no walk goes deeper than
// there are frames.
void CollectSkeletonTracks(const CDbFile& db, const std::string& parentName,
                           const CTrackMap& tracks, CTrackList& list);
void CollectTracks(const CDbFile& db, const std::string& parentName, const CTrackMap& tracks,
                   CTrackList& list);
