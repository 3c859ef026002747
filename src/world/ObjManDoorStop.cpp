// The stop before a locked door: a character whose step takes him onto the exit of a closed and
// locked door stops before it, off the exit, on the side of the leaf he stood on, where the player
// sees him, and free to walk; a walk away from the door crosses the exit freely, and no step of a
// character held there takes him through the doorway the leaf shuts.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Log.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Transform.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/EntityCollision.h"
#include "world/EntityDecor.h"
#include "world/ObjMan.h"

namespace {

// Puts the entity's reference frame at p (world space).
void PutAt(CEntite& entity, const CVector& p) {
  CFrame place;
  place.SetPosition(RootFrame, p);
  entity.MoveToFrame(&place, false);
}

CVector Level(const CVector& v) { return CVector(v.x, 0.0f, v.z); }

float Sign(float v) { return v > 0.0f ? 1.0f : -1.0f; }

// True when a wall of the collision base stands across his way to the waypoint he walks to,
// within his radius and 1 more: the wall holds him there, and his walk takes him no further.
bool WalkBlocked(CEntite& entity, IColModule* base) {
  if (!base || !entity.m_bColDec || !entity.m_bMoving) return false;
  const auto* waypoint = static_cast<CWaypointNode*>(entity.m_Path.GetAt(entity.m_nPathIndex));
  if (!waypoint) return false;
  CFrame from = entity.GetBaseFrame();
  CVector here;
  from.GetPosition(here, RootFrame);
  const CVector way = Level(waypoint->m_Point - here);
  const float length = std::sqrt(way.SquaredLength());
  if (!(length > 1e-3f)) return false;
  const float reach = std::min(length, entity.GetRadius() + 1.0f);
  CFrame to;
  to.SetPosition(RootFrame, here + way * (reach / length));
  return !base->TestSegment(from, to, nullptr);
}

}  // namespace

CVector CObjMan::FigureOf(CEntite& entity) {
  CVector p;
  entity.GetFrame()->GetPosition(p, RootFrame);
  return p;
}

// Moves the entity level so that its figure stands over p.
void CObjMan::MoveFigure(CEntite& entity, const CVector& p) {
  CVector reference;
  entity.m_pReference->GetPosition(reference, RootFrame);
  PutAt(entity, reference + Level(p - FigureOf(entity)));
}

// The leaf as its collision box places it (in its pelvis frame, whatever its rig), seen from
// above: a slab across the doorway whose thinner level axis is the normal of the door's plane,
// which passes through the leaf's place (its reference frame). Not valid without a box.
struct CObjMan::LeafSlab {
  bool valid = false;
  CVector origin;          // the leaf's place
  CVector centre;          // the box's centre
  CVector normal;          // level, of length 1
  float thickness = 0.0f;  // half of it, along the normal
  float width = 0.0f;      // half of it, across

  CVector Across() const { return CVector(-normal.z, 0.0f, normal.x); }
  // The distance of p from the door's plane, positive on the side the normal points to.
  float Signed(const CVector& p) const { return DotProduct(Level(p - origin), normal); }
  // The side of the door's plane where p lies (+1 or -1); on the plane, the side away from other.
  float Side(const CVector& p, const CVector& other) const {
    const float s = Signed(p);
    if (std::fabs(s) > 1e-3f) return Sign(s);
    return -Sign(Signed(other));
  }
  // The side of the door's plane where p lies clear of the leaf's thickness; 0 within it.
  float SideOutside(const CVector& p) const {
    const float inLeaf = std::fabs(DotProduct(Level(p - centre), normal));
    return inLeaf > thickness && std::fabs(Signed(p)) > 1e-3f ? Sign(Signed(p)) : 0.0f;
  }
  // The side of the door's plane a figure stood on at `from` before its step to `to`; where it
  // stood within the leaf's thickness, the side the step came from.
  float SideBefore(const CVector& from, const CVector& to) const {
    if (const float side = SideOutside(from)) return side;
    const CVector back = Level(from - to);
    const float toward = DotProduct(back, normal);
    if (std::fabs(toward) > 1e-3f * std::sqrt(back.SquaredLength())) return Sign(toward);
    return Side(from, to);
  }
  // True when a figure of that radius stepping from a, clear of the leaf, to b moves away from
  // the door's plane on the side it stands.
  bool Away(const CVector& a, const CVector& b, float radius) const {
    if (!valid || !Clear(a, radius)) return false;
    const float sa = Signed(a), sb = Signed(b);
    return sa * sb > 0.0f && std::fabs(sb) > std::fabs(sa) + 1e-3f;
  }
  // The place before the leaf on that side: his radius and 10 more out of the leaf's face, at
  // height y.
  CVector Before(float side, float radius, float y) const {
    const float face = side * DotProduct(Level(centre - origin), normal) + thickness;
    const CVector p = origin + normal * (side * (std::max(face, 0.0f) + radius + 10.0f));
    return CVector(p.x, y, p.z);
  }
  // True when a mover of that radius at p stands clear of the leaf's box (seen from above).
  bool Clear(const CVector& p, float radius) const {
    if (!valid) return true;
    const CVector d = Level(p - centre);
    const float a = std::max(std::fabs(DotProduct(d, normal)) - thickness, 0.0f);
    const float b = std::max(std::fabs(DotProduct(d, Across())) - width, 0.0f);
    return a * a + b * b >= radius * radius;
  }
  // True when the segment from a to b passes through the leaf's box (seen from above).
  bool Crosses(const CVector& a, const CVector& b) const {
    if (!valid) return false;
    const CVector d = Level(a - centre), step = Level(b - a);
    float t0 = 0.0f, t1 = 1.0f;
    for (const auto& [axis, half] : {std::pair{normal, thickness}, std::pair{Across(), width}}) {
      const float at = DotProduct(d, axis), rate = DotProduct(step, axis);
      if (std::fabs(rate) < 1e-6f) {
        if (std::fabs(at) > half) return false;
        continue;
      }
      float enter = (-half - at) / rate, leave = (half - at) / rate;
      if (enter > leave) std::swap(enter, leave);
      t0 = std::max(t0, enter);
      t1 = std::min(t1, leave);
      if (t0 > t1) return false;
    }
    return true;
  }
  // True when the segment from a to b goes from one side of the door's plane to the other (or
  // onto the plane) through the doorway the leaf shuts, grown by margin on either hand (seen
  // from above).
  bool Through(const CVector& a, const CVector& b, float margin) const {
    if (!valid) return false;
    const float sa = Signed(a), sb = Signed(b);
    if (sa == 0.0f || sa * sb > 0.0f) return false;
    const CVector p = a + (b - a) * (sa / (sa - sb));
    return std::fabs(DotProduct(Level(p - centre), Across())) <= width + margin;
  }
  // True when a figure of that radius stepping from a to b goes through the doorway (the leaf's
  // width and his radius on either hand) or on toward the door's plane into the leaf.
  bool Stops(const CVector& a, const CVector& b, float radius) const {
    return Through(a, b, radius) ||
           (!Clear(b, radius) && std::fabs(Signed(b)) < std::fabs(Signed(a)));
  }
  // Places on that side of the leaf, out of its face by his radius and 10 more and on up to 16
  // radii further, along the line from the leaf's place through `through` (mirrored onto that
  // side when he stands on the other; straight out of the leaf when he stands beside it), the
  // nearest to him first.
  std::vector<CVector> Along(float side, const CVector& through, float radius) const {
    CVector dir = Level(through - origin);
    const float length = std::sqrt(dir.SquaredLength());
    dir = length > 1e-3f ? dir * (1.0f / length) : normal * side;
    float out = DotProduct(dir, normal);
    if (out * side < 0.0f) {
      dir = dir - normal * (2.0f * out);
      out = -out;
    }
    if (std::fabs(out) < 0.3f) {
      dir = normal * side;
      out = side;
    }
    const float face = side * DotProduct(Level(centre - origin), normal) + thickness;
    const float first = std::max(face, 0.0f) + radius + 10.0f;
    std::vector<CVector> places;
    for (int k = 0; k <= 32; ++k) {
      const CVector p = origin + dir * ((first + 0.5f * radius * float(k)) / std::fabs(out));
      places.emplace_back(p.x, through.y, p.z);
    }
    std::stable_sort(places.begin(), places.end(), [&](const CVector& a, const CVector& b) {
      return Level(a - through).SquaredLength() < Level(b - through).SquaredLength();
    });
    return places;
  }
};

struct CObjMan::PlaceChecks {
  float side = 0.0f;                 // the side of the leaf the place lies on (0: either)
  const CVector* wayFrom = nullptr;  // his figure's place the way to it starts from
  const CVector* eye = nullptr;      // the camera the player looks through
};

CObjMan::LeafSlab CObjMan::LeafSlabOf(CEntite& leaf) {
  LeafSlab slab;
  CFrame* frame = leaf.m_pPelvis;
  if (!frame || !leaf.m_pReference) return slab;
  const COrientedBox& box = leaf.GetRepereBox(frame);
  CTransform t;
  t.SetRelative(RootFrame, frame, CTransform::kRotationTranslationScale);
  t.Apply(slab.centre, box.centre);
  leaf.m_pReference->GetPosition(slab.origin, RootFrame);
  // The box's level axes, in world units; the one that stands (the leaf's height) is left out.
  CVector axes[3];
  float halves[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    CVector end;
    t.Apply(end, box.centre + box.axis[i]);
    const CVector axis = end - slab.centre;
    const float scale = std::sqrt(axis.SquaredLength());
    if (!(scale > 1e-6f) || std::fabs(axis.y) > 0.7f * scale) continue;
    const CVector level = Level(axis);
    axes[count] = level * (1.0f / std::sqrt(level.SquaredLength()));
    halves[count++] = box.halfExtent[i] * scale;
  }
  if (count != 2) return slab;
  const int thin = halves[0] <= halves[1] ? 0 : 1;
  slab.normal = axes[thin];
  slab.thickness = halves[thin];
  slab.width = halves[1 - thin];
  slab.valid = std::isfinite(slab.width) && slab.width > 0.0f && std::isfinite(slab.thickness);
  return slab;
}

void CObjMan::HoldBeforeLockedDoor(CEntite& entity, CDoor& door, const CVector& figureFrom) {
  const LeafSlab leaf = door.m_pEntity ? LeafSlabOf(*door.m_pEntity) : LeafSlab{};
  const float r = entity.GetRadius();
  const bool stepped = Level(figureFrom - FigureOf(entity)).SquaredLength() > 1e-6f;
  // His walk's start and goal (none when he is not walking), and the side of the leaf the walk
  // began on, clear of it (0: none known): a walk may have taken him through the leaf before he
  // came to an exit behind it, where the leaf is no obstacle.
  const CWaypointNode* start = nullptr;
  const CWaypointNode* goal = nullptr;
  if (entity.m_bMoving) {
    start = static_cast<CWaypointNode*>(entity.m_Path.GetHead());
    goal = static_cast<CWaypointNode*>(entity.m_Path.GetTail());
  }
  const float walkSide = start && leaf.valid ? leaf.SideOutside(start->m_Point) : 0.0f;
  // A step that takes his figure away from the leaf, on the side he stands clear of it and his
  // walk began on, toward a goal off the door's exit, is no walk into the door: from between the
  // leaf and an exit before it, the walk into the room crosses the exit.
  if (stepped && leaf.Away(figureFrom, FigureOf(entity), r) &&
      (walkSide == 0.0f || walkSide == leaf.SideOutside(FigureOf(entity))) &&
      !(goal && OnDoorsExitAt(entity, door, goal->m_Point)))
    return;
  HeldAtDoor* held = FindHeld(entity.m_nId);
  // Walking, his figure may stand still for a frame (as his stride starts again): his next step
  // tells which way he goes. One that a wall holds on the exit goes nowhere: he stands there.
  if (!held && !stepped && entity.m_bMoving &&
      !WalkBlocked(entity, m_pDecor->GetColBase(entity.m_nMod)))
    return;
  bool walkedIn = false;
  float side = 0.0f;
  if (held) {
    // Stopped on this arrival already. Standing there, he is free to walk, but not through the
    // door; a walk the stop could not end is kept off the exit on his side, back along it.
    if (!held->walkGoesOn) {
      KeepOnHisSide(entity, *held, figureFrom);
      return;
    }
    walkedIn = stepped;
    side = held->side;
  } else {
    Trace(
        "INFO: Entit\xE9 %s arr\xEAt\xE9"
        "e devant la porte #%d : porte verrouill\xE9"
        "e...\n",
        entity.GetName(), door.m_nId);
    // His walk ends there and leaves him free for the next click (a pause of level 2 or 3 would
    // hold the player's clicks back); a bow being taken or put away keeps its own pause, and a
    // script waiting on his walk keeps it going.
    if (entity.m_nBowState <= 1) entity.ForcePause(-1, true);
    m_Held.push_back({entity.m_nId, door.m_nId, 0.0f, entity.m_bMoving});
    held = &m_Held.back();
    // Walked in when his figure was off every exit before this step (by the frame the exits
    // test: mid-stride his figure leads his reference frame).
    const CVector at = FigureOf(entity);
    walkedIn = stepped && !OnExitAt(entity, figureFrom);
    MoveFigure(entity, at);
    // The side he walked in from: the one his walk began on, else the one his figure stood on
    // before the step.
    if (walkedIn && leaf.valid)
      side = walkSide != 0.0f ? walkSide : leaf.SideBefore(figureFrom, at);
  }
  const CVector at = FigureOf(entity);
  bool placed = false;
  if (walkedIn) {
    // Back along his walk from where his figure stood before this step, every r/2 up to 4r,
    // then before the leaf: on the side he came from only, the way there free of walls and of
    // the leaf.
    PlaceChecks checks;
    checks.side = side;
    checks.wayFrom = &figureFrom;
    CVector back = Level(figureFrom - at);
    back = back * (1.0f / std::sqrt(back.SquaredLength()));
    for (int k = 0; k <= 8 && !placed; ++k)
      placed = PlaceOffExit(entity, figureFrom + back * (0.5f * r * float(k)), leaf, checks);
    if (!placed && leaf.valid)
      placed = PlaceOffExit(entity, leaf.Before(side, r, at.y), leaf, checks);
  }
  if (!placed && leaf.valid) {
    // Standing there (a game loaded, a move by a script, the door locked under him), or no way
    // back fits: the nearest place off the exit on his own side of the leaf, then, for one who
    // did not walk in, on the other, where the player sees him.
    PlaceChecks checks;
    CVector eye;
    if (m_ViewPoint && m_ViewPoint(entity.m_nMod, eye)) checks.eye = &eye;
    const float own = side != 0.0f ? side : leaf.Side(at, at);
    // A camera that sees none of them (one set beyond a wall of the collision base) tells
    // nothing: then his own side first, as where no camera is known.
    for (int pass = checks.eye ? 0 : 1; pass < 2 && !placed; ++pass) {
      if (pass == 1) checks.eye = nullptr;
      for (const float s : {own, -own}) {
        if (walkedIn && s != own) break;
        checks.side = s;
        for (const CVector& p : leaf.Along(s, at, r))
          if ((placed = PlaceOffExit(entity, p, leaf, checks))) break;
        if (placed) break;
      }
    }
  }
  // No place fits: he stays where his step took him, and walks off the exit as the player asks,
  // but never through the doorway.
  if (!placed) {
    MoveFigure(entity, at);
    if (stepped && leaf.Stops(figureFrom, at, r)) MoveFigure(entity, figureFrom);
  }
  held->side = leaf.valid ? leaf.Side(FigureOf(entity), at) : 0.0f;
}

void CObjMan::KeepOnHisSide(CEntite& entity, HeldAtDoor& held, const CVector& figureFrom) {
  CDoor* door = FindDoor(held.door);
  if (!door || door->m_bOpen || !door->m_bLocked) {
    ForgetHeld(entity.m_nId);
    return;
  }
  const LeafSlab leaf = door->m_pEntity ? LeafSlabOf(*door->m_pEntity) : LeafSlab{};
  // Through the doorway (the leaf's width and his radius on either hand), or on toward the leaf
  // within his radius of it, he goes no further than where his figure stood before this step; a
  // walk the stop can end, ends there.
  if (!leaf.Stops(figureFrom, FigureOf(entity), entity.GetRadius())) return;
  MoveFigure(entity, figureFrom);
  // One the stop cannot end (a script waits on it, a bow is being handled) goes on, held so.
  if (!held.walkGoesOn && entity.m_bMoving &&
      (entity.m_nBowState > 1 || !entity.ForcePause(-1, true)))
    held.walkGoesOn = true;
}

CObjMan::HeldAtDoor* CObjMan::FindHeld(int32_t entity) {
  for (HeldAtDoor& held : m_Held)
    if (held.entity == entity) return &held;
  return nullptr;
}

void CObjMan::ForgetHeld(int32_t entity) {
  std::erase_if(m_Held, [entity](const HeldAtDoor& held) { return held.entity == entity; });
}

bool CObjMan::OnExitAt(CEntite& entity, const CVector& p) {
  MoveFigure(entity, p);
  CExitInfo under;
  return m_pDecor->FindExitUnder(entity, under);
}

bool CObjMan::OnDoorsExitAt(CEntite& entity, const CDoor& door, const CVector& p) {
  const CVector at = FigureOf(entity);
  MoveFigure(entity, p);
  CExitInfo under;
  const bool on = m_pDecor->FindExitUnder(entity, under) && under.door == door.m_nId;
  MoveFigure(entity, at);
  return on;
}

bool CObjMan::PlaceOffExit(CEntite& entity, const CVector& p, const LeafSlab& leaf,
                           const PlaceChecks& checks) {
  const float r = entity.GetRadius();
  if (leaf.valid && checks.side != 0.0f && leaf.Signed(p) * checks.side <= 0.0f) return false;
  if (!leaf.Clear(p, r)) return false;
  if (checks.wayFrom && leaf.Through(*checks.wayFrom, p, 0.0f)) return false;
  if (checks.eye && leaf.Crosses(*checks.eye, p)) return false;
  if (OnExitAt(entity, p)) return false;
  IColModule* base = m_pDecor->GetColBase(entity.m_nMod);
  if (!base) return true;
  CFrame frame = entity.GetBaseFrame();
  CVector before, after;
  frame.GetPosition(before, RootFrame);
  // The way from where he comes, at the height his feelers test the walls.
  if (checks.wayFrom) {
    CFrame from;
    from.SetPosition(RootFrame, before + Level(*checks.wayFrom - p));
    if (!base->TestSegment(from, frame, nullptr)) return false;
  }
  // The player's sight of his figure, through glass.
  if (checks.eye) {
    CFrame eye, figure;
    eye.SetPosition(RootFrame, *checks.eye);
    figure.SetPosition(RootFrame, FigureOf(entity));
    if (!base->TestSight(eye, figure)) return false;
  }
  // The module's collision base must take him there as he is: floor under him within its
  // reach, no wall to push him off.
  bool noFloor = false;
  if (base->Collide(before, frame, r, true, entity.m_nId, false, &noFloor) || noFloor) return false;
  frame.GetPosition(after, RootFrame);
  CVector reference;
  entity.m_pReference->GetPosition(reference, RootFrame);
  PutAt(entity, reference + (after - before));  // standing on that floor
  return true;
}
