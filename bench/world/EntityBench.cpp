// The frame step of a walking 20-bone entity whose family holds 200 animations, against posing
// the same skeleton alone (the baseline), in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchBaseline.h"
#include "world/Automate.h"
#include "world/Entity.h"
#include "world/EventNames.h"
#include "world/Family.h"
#include "world/FrameSets.h"
#include "world/Objet.h"

// Each benchmark builds its own World before its timed loop: a skeleton, a family of animations
// and an entity driven by a two-state automaton. The baseline samples the tracks of "marche"
// straight into a separate frame set, while the other benchmark sends the entity an event and runs
// it for a thirtieth of a second.
WENDRIK_BENCH_BASELINE("BM_WalkingEntityRun against BM_PoseSkeleton");

namespace {

constexpr int kBones = 20;
constexpr int kAnims = 200;

// Ten-frame tracks: every bone turns and the root walks 40 units.
std::unique_ptr<CFamilyAnim> MakeAnim(const std::string& name, int32_t id) {
  auto anim = std::make_unique<CFamilyAnim>(name.c_str(), id, true, "walk");
  for (int b = 0; b < kBones; ++b) {
    auto track = std::make_unique<CAnimTrack>();
    track->word = 10;
    track->positionKeys = {{0.0f, CVector(0, 0, 0)}, {10.0f, CVector(0, 0, b == 0 ? 40.0f : 1.0f)}};
    // 0.2588190 and 0.9659258 are the sine and cosine of 15 degrees, half the rotation, so a bone
    // turns 30 degrees about y over the ten frames.
    track->rotationKeys = {{0.0f, CQuaternion(0, 0, 0, 1)},
                           {10.0f, CQuaternion(0, 0.2588190f, 0, 0.9659258f)}};
    // The raw pointer has to be taken before the move below empties the unique_ptr:
    // m_TracksByFrame owns the track, m_Tracks only lists it in bone order.
    anim->m_Tracks.push_back(track.get());
    anim->m_TracksByFrame.emplace("b" + std::to_string(100 + b), std::move(track));
  }
  return anim;
}

struct World {
  World() : family("f", 1, "ANIM\\", true), type("t", 5, 100, &family) {
    CFrame* parent = nullptr;
    for (int b = 0; b < kBones; ++b) {
      std::string name = b == 0 ? "_REPERE" : b == 1 ? "BASSIN" : "b" + std::to_string(100 + b);
      // The frame just added becomes the parent of the next one, so the bones form a single chain,
      // 5 units apart.
      parent = &type.m_SkeletonSet
                    .AddElement(name, parent, CVector(0, b == 0 ? 0.0f : 5.0f, 0),
                                CQuaternion(0, 0, 0, 1), 1.0f)
                    .frame;
    }
    type.m_MeshSet.AddElement("corps", nullptr, CVector(), CQuaternion(0, 0, 0, 1), 1.0f);
    // The two states' animations come last, so a plain walk of the list would see all 200.
    for (int i = 0; i < kAnims - 2; ++i)
      family.m_Anims.Insert(MakeAnim("autre " + std::to_string(i), 3005).release());
    // The loop adds 198 animations and these two make 200. All share the id 3005, so only the name
    // tells them apart.
    family.m_Anims.Insert(MakeAnim("pause", 3005).release());
    family.m_Anims.Insert(MakeAnim("marche", 3005).release());
    const std::string names = "\"#EVENT\"\n\"default\"\n\"walk\"\n";
    events = std::make_unique<CEventNameList>(names.data(), names.size());
    CFrame spawn;
    const int32_t grey[3] = {64, 64, 64};
    entity = std::make_unique<CEntite>(nullptr, "marcheur", "per", 5, &type, nullptr, 0, 0, spawn,
                                       100, 0.0f, 0.0f, 0.0f, -1, 1, 0, grey, grey);
    entity->Load(nullptr, nullptr, nullptr, events.get(), nullptr);
    auto* automaton = new CAutomate("marcheur", "", events.get(), 3005);
    automaton->Parse(
        "pause walk break\n{\n  walk marche\n}\nmarche walk break\n{\n"
        "  default marche\n}\nend\n",
        &family, true);
    entity->m_pAutomaton = automaton;
    automaton->m_States.at("pause").kind = 1;
    automaton->m_States.at("marche").kind = 3;
    entity->m_nAnimId = 3005;
    entity->m_bLoaded = true;
    entity->m_bValid = true;
    entity->SetState("marche", false);
    pose = type.m_SkeletonSet;
  }
  // Members are destroyed in reverse order, so the entity goes before the type, the family and the
  // event names whose addresses it was given.
  std::unique_ptr<CEventNameList> events;
  CFamily family;
  CGAnimType type;
  std::unique_ptr<CEntite> entity;
  CFrameSet pose;
};

void BM_PoseSkeleton(benchmark::State& state) {
  World world;
  const CFamilyAnim* anim = world.family.FindAnim("marche", 3005);
  float t = 0.0f;
  for (auto _ : state) {
    PoseSet(anim->m_Tracks, t, world.pose, kPoseRoots | kPoseChildren);
    // t steps 0, 1, up to 9, then returns to 0, so the samples stay inside the ten-frame tracks.
    t = t >= 9.0f ? 0.0f : t + 1.0f;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PoseSkeleton);

void BM_WalkingEntityRun(benchmark::State& state) {
  World world;
  for (auto _ : state) {
    world.entity->SendEvent(1);
    world.entity->Run(1.0 / 30.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WalkingEntityRun);

}  // namespace
