#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GeometryTestUtil.h"
#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "geometry3d/Frame.h"

namespace {

struct Placement {
  CVector position;
  CQuaternion rotation;
  float scale = 1.0f;
};

Placement WorldOf(CFrame& f) {
  Placement p;
  f.GetPosition(p.position, RootFrame);
  f.GetRotation(p.rotation, RootFrame);
  f.GetScale(p.scale, RootFrame);
  return p;
}

void ExpectSamePlacement(const Placement& a, const Placement& b, float tol = 1e-4f) {
  EXPECT_TRUE(VectorNear(a.position, b.position, tol));
  EXPECT_TRUE(RotationNear(a.rotation, b.rotation, tol));
  EXPECT_NEAR(a.scale, b.scale, tol);
}

std::vector<CFrame*> Children(const CFrame& f) {
  std::vector<CFrame*> out;
  for (CFrame* c = f.FirstChild(); c; c = c->NextSibling()) out.push_back(c);
  return out;
}

// The assertion reports go to the trace file; a test reads them back from its own folder.
class TraceCapture {
 public:
  TraceCapture() { OpenTraceFile((m_dir / "trace.log").c_str()); }
  std::string Text() const { return m_dir.Read("trace.log"); }

 private:
  HostPathsOnDriveC m_drive;  // the trace file is named by its host path
  testsupport::TempDir m_dir;
};

// An assertion report naming the frame source (the path prefix depends on the compiler).
bool ReportsFromFrameSource(const std::string& text) {
  const size_t at = text.find("Echec assertion module ");
  return at != std::string::npos &&
         text.find("geometry3d/Frame.cpp (ligne ", at) != std::string::npos;
}

// A small tree with rotations, offsets and scales at every level:
//   root - a - b - c
//        - d
class FrameTree : public testing::Test {
 protected:
  FrameTree()
      : a(RootFrame, {1, 2, 3}, CQuaternion(CVector(0, 0, 1), 0.6f), 2.0f),
        b(&a, {-1, 0.5f, 2}, CQuaternion(CVector(1, 1, 0), -1.2f), 0.5f),
        c(&b, {0.25f, 3, -1}, CQuaternion(CVector(0.2f, -1, 0.4f), 2.2f), 3.0f),
        d(RootFrame, {4, -3, 0.5f}, CQuaternion(CVector(-1, 0.5f, 2), 0.9f), 1.5f) {}
  CFrame a, b, c, d;
};

TEST(FrameRootTest, RootIsTheValidIdentityWithoutParent) {
  ASSERT_NE(RootFrame, nullptr);
  EXPECT_EQ(RootFrame->Parent(), nullptr);
  EXPECT_TRUE(RootFrame->IsValid());
  CFrame f;
  EXPECT_EQ(f.Parent(), RootFrame);
  EXPECT_EQ(RootFrame->FirstChild(), &f);
  EXPECT_FALSE(f.IsValid());
}

TEST_F(FrameTree, RootCannotBeChanged) {
  RootFrame->SetPosition(RootFrame, {1, 2, 3});
  RootFrame->SetPosition(&a, {1, 2, 3});
  RootFrame->Translate(RootFrame, {1, 0, 0});
  RootFrame->Translate(&a, {1, 0, 0});
  RootFrame->SetRotation(RootFrame, CQuaternion(CVector(0, 1, 0), 1.0f));
  RootFrame->Rotate(&b, CQuaternion(CVector(0, 1, 0), 1.0f));
  RootFrame->SetScale(RootFrame, 3.0f);
  RootFrame->SetScale(&c, 3.0f);
  RootFrame->SetParent(&a, true);
  RootFrame->SetParent(&a, false);
  RootFrame->Assign(a);
  *RootFrame = b;
  EXPECT_EQ(RootFrame->LocalPosition(), CVector());
  EXPECT_EQ(RootFrame->LocalRotation(), CQuaternion());
  EXPECT_EQ(RootFrame->LocalScale(), 1.0f);
  EXPECT_EQ(RootFrame->WorldPosition(), CVector());
  EXPECT_EQ(RootFrame->WorldRotation(), CQuaternion());
  EXPECT_EQ(RootFrame->WorldScale(), 1.0f);
  EXPECT_EQ(RootFrame->Parent(), nullptr);
  EXPECT_TRUE(RootFrame->IsValid());
  // Read relative to another frame, the root is that frame's view of the world origin.
  CVector origin;
  RootFrame->GetPosition(origin, &a);
  CVector aInRoot;
  a.GetPosition(aInRoot, RootFrame);
  CVector back;
  CQuaternion::Rotate(back, a.WorldRotation(), origin * a.WorldScale());
  EXPECT_TRUE(VectorNear(back + aInRoot, CVector()));
  float scale;
  RootFrame->GetScale(scale, &a);
  EXPECT_EQ(scale, 0.5f);
}

TEST_F(FrameTree, ValuesRelativeToTheFrameItselfAreNeutral) {
  CVector p{9, 9, 9};
  CQuaternion q{1, 1, 1, 1};
  float s = 9;
  c.GetPosition(p, &c);
  c.GetRotation(q, &c);
  c.GetScale(s, &c);
  EXPECT_EQ(p, CVector());
  EXPECT_EQ(q, CQuaternion());
  EXPECT_EQ(s, 1.0f);
}

TEST_F(FrameTree, WorldValuesComposeScaleThenRotationThenTranslation) {
  CFrame parent(RootFrame, {1, 0, 0}, CQuaternion(CVector(0, 0, 1), kPi / 2), 2.0f);
  CFrame child(&parent, {1, 0, 0}, CQuaternion(CVector(0, 0, 1), kPi / 2), 3.0f);
  const Placement w = WorldOf(child);
  EXPECT_TRUE(VectorNear(w.position, {1, 2, 0}));
  EXPECT_TRUE(RotationNear(w.rotation, CQuaternion(CVector(0, 0, 1), kPi)));
  EXPECT_EQ(w.scale, 6.0f);
  // Directly under the root the world values are the local ones.
  EXPECT_EQ(WorldOf(parent).position, CVector(1, 0, 0));
}

// Setting a value relative to any reference and reading it back relative to the same one gives
// the value; the world placement agrees with the reference's own placement.
TEST_F(FrameTree, SetAndGetRelativeToAnyReference) {
  CFrame* refs[] = {&b /*parent*/, RootFrame, &d /*unrelated*/, &a /*grandparent*/};
  for (CFrame* ref : refs) {
    SCOPED_TRACE(ref == RootFrame ? "root" : ref == &b ? "parent" : ref == &d ? "third" : "gp");
    const CVector point{0.5f, -2, 1.25f};
    const CQuaternion rotation(CVector(0.3f, 1, -0.2f), 0.8f);
    const float scale = 1.75f;
    c.SetPosition(ref, point);
    c.SetRotation(ref, rotation);
    c.SetScale(ref, scale);
    CVector p;
    CQuaternion q;
    float s;
    c.GetPosition(p, ref);
    c.GetRotation(q, ref);
    c.GetScale(s, ref);
    EXPECT_TRUE(VectorNear(p, point, 1e-4f));
    EXPECT_TRUE(RotationNear(q, rotation));
    EXPECT_NEAR(s, scale, 1e-5f);

    // Cross-check in world values: the point placed in ref's coordinates.
    ref->UpdateWorld();
    CVector expected;
    CQuaternion::Rotate(expected, ref->WorldRotation(), point * ref->WorldScale());
    expected += ref->WorldPosition();
    EXPECT_TRUE(VectorNear(WorldOf(c).position, expected, 1e-4f));
    EXPECT_TRUE(RotationNear(WorldOf(c).rotation, ref->WorldRotation() * rotation));
    EXPECT_NEAR(WorldOf(c).scale, ref->WorldScale() * scale, 1e-5f);
  }
}

TEST_F(FrameTree, SetPositionRelativeToItselfMovesAlongItsOwnAxes) {
  const Placement before = WorldOf(c);
  c.SetPosition(&c, {1, 0, 0});
  CVector step;
  CQuaternion::Rotate(step, before.rotation, CVector(before.scale, 0, 0));
  EXPECT_TRUE(VectorNear(WorldOf(c).position, before.position + step, 1e-4f));
}

TEST_F(FrameTree, TranslateAlongTheReferenceAxes) {
  // Along its own axes, scaled by its own scale.
  Placement before = WorldOf(c);
  c.Translate(&c, {0, 1, 0});
  CVector step;
  CQuaternion::Rotate(step, before.rotation, CVector(0, before.scale, 0));
  EXPECT_TRUE(VectorNear(WorldOf(c).position, before.position + step, 1e-4f));

  // Along a third frame's axes: the position seen from that frame moves by the offset.
  CVector seen, seenAfter;
  c.GetPosition(seen, &d);
  c.Translate(&d, {1, -1, 2});
  c.GetPosition(seenAfter, &d);
  EXPECT_TRUE(VectorNear(seenAfter, seen + CVector(1, -1, 2), 1e-4f));

  // Along the world axes and the parent's.
  before = WorldOf(c);
  c.Translate(RootFrame, {0, 0, 5});
  EXPECT_TRUE(VectorNear(WorldOf(c).position, before.position + CVector(0, 0, 5), 1e-4f));
  const CVector local = c.LocalPosition();
  c.Translate(&b, {1, 2, 3});
  EXPECT_EQ(c.LocalPosition(), local + CVector(1, 2, 3));
}

TEST_F(FrameTree, RotateAboutReferenceAxes) {
  const CQuaternion q(CVector(0, 1, 0), 0.7f);
  const Placement before = WorldOf(c);
  c.Rotate(RootFrame, q);  // about the world axes
  EXPECT_TRUE(RotationNear(WorldOf(c).rotation, q * before.rotation));
  EXPECT_TRUE(VectorNear(WorldOf(c).position, before.position, 1e-4f));

  const CQuaternion local = c.LocalRotation();
  c.Rotate(&c, q);  // about its own axes
  EXPECT_EQ(c.LocalRotation(), local * q);
  c.Rotate(&b, q);  // about the parent's
  EXPECT_EQ(c.LocalRotation(), q * (local * q));

  // About a third frame's axes: the rotation seen from it is turned by q.
  CQuaternion seen, seenAfter;
  c.GetRotation(seen, &d);
  c.Rotate(&d, q);
  c.GetRotation(seenAfter, &d);
  EXPECT_TRUE(RotationNear(seenAfter, q * seen));
}

TEST_F(FrameTree, ReparentingKeepsTheWorldPlacement) {
  const Placement before = WorldOf(c);
  c.SetParent(&d, true);
  EXPECT_EQ(c.Parent(), &d);
  EXPECT_EQ(d.FirstChild(), &c);
  EXPECT_EQ(b.FirstChild(), nullptr);
  EXPECT_FALSE(c.IsValid());
  ExpectSamePlacement(WorldOf(c), before);

  // Up to the root and back down under a deeper frame.
  c.SetParent(RootFrame, true);
  ExpectSamePlacement(WorldOf(c), before);
  c.SetParent(&b, true);
  ExpectSamePlacement(WorldOf(c), before);

  // Without keeping the world placement the local values stay as they were.
  const CVector local = c.LocalPosition();
  c.SetParent(&d, false);
  EXPECT_EQ(c.LocalPosition(), local);
}

TEST_F(FrameTree, ReparentingToTheCurrentParentChangesNothing) {
  c.UpdateWorld();
  CFrame sibling(&b, {}, {}, 1.0f);  // now b's first child, c second
  const CVector local = c.LocalPosition();
  c.SetParent(&b, true);
  EXPECT_TRUE(c.IsValid());
  EXPECT_TRUE(b.IsValid());
  EXPECT_EQ(c.LocalPosition(), local);
  EXPECT_EQ(Children(b), (std::vector<CFrame*>{&sibling, &c}));
  c.SetParent(&c, true);  // itself: ignored too
  EXPECT_EQ(c.Parent(), &b);
  EXPECT_TRUE(c.IsValid());
}

TEST_F(FrameTree, NewestChildIsFirst) {
  CFrame e(&a, {}, {}, 1.0f);
  CFrame f(&a, {}, {}, 1.0f);
  EXPECT_EQ(Children(a), (std::vector<CFrame*>{&f, &e, &b}));
  EXPECT_EQ(f.PreviousSibling(), nullptr);
  EXPECT_EQ(b.PreviousSibling(), &e);
  d.SetParent(&a, true);
  EXPECT_EQ(a.FirstChild(), &d);
}

TEST_F(FrameTree, DestroyingAFrameHandsItsChildrenToItsParent) {
  auto middle =
      std::make_unique<CFrame>(&a, CVector(3, -1, 2), CQuaternion(CVector(1, 0, 1), 1.4f), 0.75f);
  CFrame first(middle.get(), {1, 1, 0}, CQuaternion(CVector(0, 1, 0), 0.3f), 2.0f);
  CFrame second(middle.get(), {-2, 0, 1}, CQuaternion(CVector(1, 0, 0), -0.4f), 1.0f);
  CFrame grandchild(&first, {0, 0, 1}, {}, 1.0f);
  EXPECT_EQ(Children(*middle), (std::vector<CFrame*>{&second, &first}));
  const Placement firstBefore = WorldOf(first), secondBefore = WorldOf(second),
                  grandBefore = WorldOf(grandchild);

  middle.reset();
  // Moved one by one to the head: reverse order in front of the parent's other children.
  EXPECT_EQ(Children(a), (std::vector<CFrame*>{&first, &second, &b}));
  EXPECT_EQ(first.Parent(), &a);
  EXPECT_EQ(grandchild.Parent(), &first);
  ExpectSamePlacement(WorldOf(first), firstBefore);
  ExpectSamePlacement(WorldOf(second), secondBefore);
  ExpectSamePlacement(WorldOf(grandchild), grandBefore);
}

TEST_F(FrameTree, ZeroScaleIsKeptOnlyDirectlyUnderTheRoot) {
  CFrame top(RootFrame, {}, {}, 1.0f);
  CFrame below(&top, {}, {}, 1.0f);
  top.SetScale(RootFrame, 0.0f);  // relative to the parent: stored as given
  EXPECT_EQ(top.LocalScale(), 0.0f);
  EXPECT_EQ(WorldOf(top).scale, 0.0f);
  below.SetScale(&top, 0.0f);
  EXPECT_EQ(WorldOf(below).scale, 1.0f);  // the zero product becomes 1
  float s;
  below.GetScale(s, &top);
  EXPECT_EQ(s, 0.0f);
  // Through any other reference a zero scale is stored as 1.
  c.SetScale(RootFrame, 0.0f);
  EXPECT_EQ(c.LocalScale(), 1.0f);
}

TEST_F(FrameTree, WorldValuesAreRecomputedOnlyWhenStale) {
  c.UpdateWorld();
  EXPECT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
  const CVector cached = c.WorldPosition();
  // Relinking alone does not invalidate: the cache stays as it was.
  c.Unlink();
  c.LinkToParent(&d);
  c.UpdateWorld();
  EXPECT_EQ(c.WorldPosition(), cached);
  // Once stale it is recomputed from the new parent.
  c.Invalidate();
  c.UpdateWorld();
  CVector expected;
  CQuaternion::Rotate(expected, d.WorldRotation(), c.LocalPosition() * d.WorldScale());
  expected += d.WorldPosition();
  EXPECT_TRUE(VectorNear(c.WorldPosition(), expected, 1e-4f));
}

TEST_F(FrameTree, InvalidationStopsAtStaleFramesAndUpdatesRunFromTheTop) {
  c.UpdateWorld();
  a.SetPosition(RootFrame, {0, 0, 0});
  EXPECT_FALSE(a.IsValid() || b.IsValid() || c.IsValid());
  // Updating the middle frame leaves the one below stale.
  b.UpdateWorld();
  EXPECT_TRUE(a.IsValid() && b.IsValid());
  EXPECT_FALSE(c.IsValid());
  // A change of a stale frame does not walk its subtree; an update of the grandchild makes the
  // whole chain valid again.
  a.SetPosition(RootFrame, {1, 0, 0});
  b.SetPosition(&a, {0, 1, 0});
  c.UpdateWorld();
  EXPECT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
  EXPECT_TRUE(VectorNear(
      b.WorldPosition(), a.WorldPosition() + [&] {
        CVector r;
        CQuaternion::Rotate(r, a.WorldRotation(), CVector(0, 2, 0));
        return r;
      }()));
  // Siblings and their subtrees are invalidated together.
  CFrame::InvalidateList(RootFrame->FirstChild());
  EXPECT_FALSE(a.IsValid() || b.IsValid() || c.IsValid() || d.IsValid());
  EXPECT_TRUE(RootFrame->IsValid());
}

// Deeper than any single pass of the update: the chain is still composed from the top.
TEST(FrameChainTest, DeepChainsUpdateAndInvalidate) {
  constexpr int kDepth = 1000;
  std::vector<std::unique_ptr<CFrame>> chain;
  CFrame* parent = RootFrame;
  for (int i = 0; i < kDepth; ++i) {
    chain.push_back(std::make_unique<CFrame>(parent, CVector(1, 0, 0), CQuaternion(), 1.0f));
    parent = chain.back().get();
  }
  CVector p;
  parent->GetPosition(p, RootFrame);
  EXPECT_EQ(p, CVector(kDepth, 0, 0));
  chain.front()->SetPosition(RootFrame, {0, 5, 0});
  for (auto& f : chain) EXPECT_FALSE(f->IsValid());
  parent->GetPosition(p, RootFrame);
  EXPECT_EQ(p, CVector(kDepth - 1, 5, 0));
  // Destroyed from the top, each frame hands the rest of the chain up.
  for (auto& f : chain) f.reset();
}

TEST_F(FrameTree, AssignCopiesParentAndLocalValues) {
  CFrame child(&d, {1, 1, 1}, {}, 1.0f);
  d.Assign(c);
  EXPECT_EQ(d.Parent(), &b);
  EXPECT_EQ(b.FirstChild(), &d);
  EXPECT_EQ(d.LocalPosition(), c.LocalPosition());
  EXPECT_EQ(d.LocalRotation(), c.LocalRotation());
  EXPECT_EQ(d.LocalScale(), c.LocalScale());
  EXPECT_EQ(child.Parent(), &d);  // its own children stay with it
  ExpectSamePlacement(WorldOf(d), WorldOf(c));

  d = *RootFrame;  // from the root: identity directly under the root
  EXPECT_EQ(d.Parent(), RootFrame);
  EXPECT_EQ(d.LocalPosition(), CVector());
  EXPECT_EQ(d.LocalRotation(), CQuaternion());
  EXPECT_EQ(d.LocalScale(), 1.0f);

  const CFrame copy(c);
  EXPECT_EQ(copy.Parent(), &b);
  EXPECT_EQ(copy.LocalPosition(), c.LocalPosition());
  EXPECT_FALSE(copy.IsValid());
}

// A parent inside the frame's own subtree would close a cycle: refused, reported, nothing changed.
TEST_F(FrameTree, ReparentingIntoItsOwnSubtreeIsRefused) {
  TraceCapture trace;
  c.UpdateWorld();
  const CVector local = a.LocalPosition();
  const std::vector<CFrame*> rootChildren = Children(*RootFrame);
  for (CFrame* below : {&b, &c}) {
    for (bool keepWorld : {true, false}) {
      a.SetParent(below, keepWorld);
      EXPECT_EQ(a.Parent(), RootFrame);
      EXPECT_EQ(a.LocalPosition(), local);
      EXPECT_EQ(Children(*RootFrame), rootChildren);
      EXPECT_EQ(below->FirstChild() == &a, false);
      EXPECT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
    }
  }
  a.SetParent(nullptr, true);
  EXPECT_EQ(a.Parent(), RootFrame);
  // The frames still work: the whole chain updates and reparents as before.
  c.SetParent(&d, true);
  EXPECT_EQ(c.Parent(), &d);

  const std::string text = trace.Text();
  EXPECT_TRUE(ReportsFromFrameSource(text)) << text;
  EXPECT_NE(text.find("CFrame::SetParent"), std::string::npos);
  size_t reports = 0;
  for (size_t at = text.find("Echec assertion"); at != std::string::npos;
       at = text.find("Echec assertion", at + 1))
    ++reports;
  EXPECT_EQ(reports, 5u);  // four cycles and one null parent
}

TEST_F(FrameTree, AssignThatWouldCloseACycleIsRefused) {
  TraceCapture trace;
  const CVector local = a.LocalPosition();
  a.Assign(c);  // c's parent b lies below a
  a.Assign(b);  // b's parent is a itself
  EXPECT_EQ(a.Parent(), RootFrame);
  EXPECT_EQ(a.LocalPosition(), local);
  EXPECT_EQ(b.Parent(), &a);
  EXPECT_NE(trace.Text().find("CFrame::Assign"), std::string::npos);
}

TEST(FrameNullParentTest, ConstructorReportsAndUsesTheRoot) {
  TraceCapture trace;
  CFrame f(nullptr, {1, 2, 3}, {}, 1.0f);
  EXPECT_EQ(f.Parent(), RootFrame);
  EXPECT_EQ(f.LocalPosition(), CVector(1, 2, 3));
  EXPECT_TRUE(ReportsFromFrameSource(trace.Text()));
}

}  // namespace
