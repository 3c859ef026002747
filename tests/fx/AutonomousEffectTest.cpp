// Autonomous effects: the element entities of an instance, their programs on the animation's
// clock, element starts, hover elements, the applied colours, the callbacks, the queries, the
// walk and the saves.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EffectWorld.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "fx/ObjetEffets.h"
#include "platform/MessageBox.h"

namespace {

using fxtest::EffectWorld;
using fxtest::RecordingCallback;

const char kGlow[] =
    "TRANSPARENCY = { glow : NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255 }\n";
// Red is 0 at both keys here, while kGlow starts at full red, so the red part tells which of the
// two coloured an element.
const char kBlue[] =
    "TRANSPARENCY = { blue : NbKeys = 2 Degree0 = 0, 0, 255 Degree20 = 0, 255, 0 }\n";
// A texture animation never finishes by itself.
const char kScroll[] =
    "MAPPING = { scroll : NumberOfTextures = 4 Duree = 60 SizeX = 256 SizeY = 128 "
    "SizeTextureX = 64 SizeTextureY = 64 }\n";
// A program that is still waiting long after the animation looped.
const char kLate[] = "main : m flamme { parallelEffects { Frame 1000: { glow(30); } }; }";

// Adds a ready effect of two elements, where the first one's script does nothing but start the
// second.
class AutonomousEffectTest : public EffectWorld {
 protected:
  // "boule": lead x_B (script sb) then x_A (script sa); x_B starts x_A.
  CFXEffet* StartingPair(const std::string& sa = std::string(kGlow) + kLate) {
    Script("sb", "main : m flamme { x_A; }");
    Script("sa", sa);
    // The order of the element lines fixes the indexes: x_B is element 0, the lead, whose end
    // counts as the end of the instance, and x_A is element 1.
    return Effect("boule", "x y AUTONOME\ntorche x_B sb\ntorche x_A sa\n");
  }
};

TEST_F(AutonomousEffectTest, AnInstanceMakesOneEntityPerElementInTheBox) {
  CFXEffet* fx = StartingPair();
  // The id 3 becomes the suffix of the element names, and 7 the area; module 2 comes from the box.
  fx->AddInstance(3, box.get(), 7, 100, 0, 0);
  EXPECT_EQ(fx->GetInstanceCount(), 1);
  CFXAutonome* lead = fx->GetElement(3, 0);
  CFXAutonome* other = fx->GetElement(3, 1);
  ASSERT_NE(lead, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(lead->GetName(), "x_B_3");
  EXPECT_STREQ(other->GetName(), "x_A_3");
  for (CFXAutonome* e : {lead, other}) {
    EXPECT_EQ(e->m_nId, 3);
    EXPECT_EQ(e->m_nMod, 2);
    EXPECT_EQ(e->m_nArea, 7);
    EXPECT_TRUE(e->m_bPositioned);
    EXPECT_FALSE(e->m_bColDec);
    EXPECT_FALSE(e->m_bColEnt);
    EXPECT_FALSE(e->m_bRunning);
  }
  EXPECT_EQ(fx->GetTypes().GetCount(), 1);  // one type per scene name
  // Both elements name the same scene, so they share one type object instead of loading it twice.
  EXPECT_EQ(lead->m_pType, other->m_pType);
  EXPECT_NE(Warnings().find("INFO: CEntite[x_A_3]::Area(7, 2)...\n"), std::string::npos);
  // Without a box: no area, no module, not placed.
  fx->AddInstance(4, nullptr, 7, 100, 0, 0);
  EXPECT_EQ(fx->GetElement(4, 0)->m_nMod, -1);
  EXPECT_EQ(fx->GetElement(4, 0)->m_nArea, -1);
  EXPECT_FALSE(fx->GetElement(4, 0)->m_bPositioned);
  EXPECT_EQ(fx->GetInstanceCount(), 2);
  // Adding an id again replaces the instance.
  fx->AddInstance(3, box.get(), 1, 100, 0, 0);
  // The count stays at 2, and the area read next is 1, no longer 7, so the elements really are
  // new. Element pointers taken before the second add must not be used any more.
  EXPECT_EQ(fx->GetInstanceCount(), 2);
  EXPECT_EQ(fx->GetElement(3, 0)->m_nArea, 1);
}

TEST_F(AutonomousEffectTest, AnElementStartIsDoneAFrameAfterItStartedItsTarget) {
  CFXEffet* fx = StartingPair();
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  CFXAutonome* lead = fx->GetElement(3, 0);
  CFXAutonome* a = fx->GetElement(3, 1);
  ASSERT_TRUE(fx->Start(3));
  // The lead's first step, run by Start, started A_3 and waits.
  EXPECT_TRUE(lead->m_bRunning);
  EXPECT_TRUE(a->m_bRunning);
  EXPECT_FALSE(fx->IsDone(3));
  // One more frame ends the lead, whose only step was the start. The instance then counts as done
  // although x_A is still running.
  Frames(fx, 1);
  EXPECT_TRUE(lead->m_bEnded);
  EXPECT_FALSE(lead->m_bRunning);
  EXPECT_TRUE(fx->IsDone(3));
  EXPECT_FALSE(fx->IsStopped(3));
  EXPECT_TRUE(a->m_bRunning);  // its own program goes on
  // Kept in a string because two checks search it and Warnings() hands the collected text over
  // only once.
  const std::string traced = Warnings();
  EXPECT_NE(traced.find("FX INFO (Auton) : effet x_B_3 [START]\n\r\n"
                        "FX INFO (Auton) : effet x_A_3 [START]\n\r\n"),
            std::string::npos)
      << traced;
  EXPECT_NE(traced.find("FX INFO (Auton) : effet x_B_3 [END]\n\r\n"), std::string::npos);
  // Stop ends every element on request.
  EXPECT_TRUE(fx->Stop(3));
  // Stop marks elements as stopped whether they were running, like x_A, or had already ended, like
  // the lead. The instance changes from done to stopped; it is not both.
  EXPECT_TRUE(a->m_bStopped);
  EXPECT_FALSE(a->m_bRunning);
  EXPECT_TRUE(lead->m_bStopped);
  EXPECT_TRUE(fx->IsStopped(3));
  EXPECT_FALSE(fx->IsDone(3));
}

TEST_F(AutonomousEffectTest, ElementsNamingOneScriptShareTheAnalysisOfTheFirstCreated) {
  Script("sa", std::string(kGlow) + kLate);
  // The second element spells the script SA: names that differ only in case must lead to the same
  // analysis.
  CFXEffet* fx = Effect("paire", "x y AUTONOME\ntorche P sa\ntorche Q SA\n");
  fx->AddInstance(8, box.get(), 0, 100, 0, 0);
  fx->AddInstance(9, box.get(), 0, 100, 0, 0);
  const auto& defs = fx->GetElements();
  ASSERT_NE(defs[0].result, nullptr);
  // Compares the pointers, not the contents: the second element must hold the very same result,
  // not an equal one.
  EXPECT_EQ(defs[0].result, defs[1].result);
  ASSERT_FALSE(defs[0].result->empty());
  // Made with Q_8, the last element definition of the first instance.
  EXPECT_EQ(defs[0].result->front().refs.at(0).effect->m_pDriver, fx->GetElement(8, 1));
  // Every element runs its own copies.
  const CFXBase* p = fx->GetElement(9, 0)->GetScripts().at(0).refs.at(0).effect.get();
  // The effects inside the shared result belong to the element it was analysed with. Each element
  // therefore needs a copy driven by itself, or several would advance one state.
  EXPECT_EQ(p->m_pDriver, fx->GetElement(9, 0));
  EXPECT_EQ(p->m_nOwnerKind, CFXBase::kObject);
}

TEST_F(AutonomousEffectTest, AMissingScriptShowsItsBoxOnceAndRunsNothing) {
  CFXEffet* fx = Effect("muet", "x y AUTONOME\ntorche M absent\n");
  fx->AddInstance(1, box.get(), 0, 100, 0, 0);
  fx->AddInstance(2, box.get(), 0, 100, 0, 0);
  const auto boxes = platform::TakeBoxRecords();
  // Two instances were made, but the missing file is reported in a box only once; the second
  // instance must not interrupt the user again.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(Warnings().find("** WARNING: CFXEffet() :\n FX\\absent.ses Fichier script "
                            "introuvable !!\n\n\r\n"),
            std::string::npos);
  EXPECT_TRUE(fx->GetElement(1, 0)->GetScripts().empty());
  ASSERT_TRUE(fx->Start(1));
  Frames(fx, 3);
  // With no script there is no program that could finish, so the element is still running after
  // three frames.
  EXPECT_TRUE(fx->GetElement(1, 0)->m_bRunning);
}

TEST_F(AutonomousEffectTest, AnUnknownStartTargetIsFatal) {
  // The script is well formed; only the name x_Z matches no element of the effect.
  Script("sz", "main : m flamme { x_Z; }");
  CFXEffet* fx = Effect("perdu", "x y AUTONOME\ntorche B sz\n");
  try {
    // The error comes from adding the instance, not from Start: names of elements to start are
    // resolved when the scripts are given to their elements.
    fx->AddInstance(3, box.get(), 0, 100, 0, 0);
    ADD_FAILURE() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "CFXAutonome::RemplaceObjets()\n : Objet x_Z inconnu !!");
  }
  // Takes the box of the fatal error out of the records as well as counting it.
  EXPECT_EQ(platform::TakeBoxRecords().size(), 1u);
}

// An element finds its target by joining the script's name with its own suffix: x_B_3 that starts
// x_A looks for x_A_3. The name solo has no underscore, so all of it is the suffix and the target
// is x_A_solo.
TEST_F(AutonomousEffectTest, ANameWithoutUnderscoreIsItsOwnSuffix) {
  Script("sb", "main : m flamme { x_A; }");
  std::string text = "main : m flamme { x_A; }";
  CFXElementList list;
  // The elements get the address of the list that holds them, through which one finds the other.
  // The list must therefore outlive them in place.
  list.push_back(
      std::make_unique<CFXAutonome>(&linkDecor, 1, "x_A_solo", ElementType(), &list, 100, 0, 0));
  list.push_back(
      std::make_unique<CFXAutonome>(&linkDecor, 1, "solo", ElementType(), &list, 100, 0, 0));
  for (auto& e : list) e->Load(nullptr, nullptr, nullptr, nullptr, nullptr);
  // A closing zero is added for the analysis but left out of the length passed: the text has 24
  // characters, the string then 25, and 24 is given.
  text.push_back(0);
  CObjetEffets analyser(list[1].get(), "FX\\");
  ASSERT_TRUE(analyser.Analyse(text.data(), uint32_t(text.size() - 1), "sb"));
  CFXScriptResult result = analyser.GetResult();
  // Hands the analysed script to the second element, which resolves x_A to the first one. Both
  // must already be in the list.
  list[1]->Instantiate(&result);
  // Made without a box, the elements have no module. They get module 2, as a box would give them,
  // because a program does not run outside the current module.
  list[1]->m_nMod = list[0]->m_nMod = 2;
  list[1]->Start();
  EXPECT_TRUE(list[0]->m_bRunning);
}

TEST_F(AutonomousEffectTest, AnEffectEndsWhenItsAnimationStartsAgainUnlessEndless) {
  Script("lent", std::string(kGlow) + kLate);
  Script("boucle", std::string(kScroll) + "main : m flamme { loop() { scroll(30); }; }");
  CFXEffet* fx = Effect("anim", "x y AUTONOME\ntorche L lent\n");
  CFXEffet* endless = Effect("sansfin", "x y AUTONOME\ntorche E boucle\n");
  fx->AddInstance(1, box.get(), 0, 100, 0, 0);
  endless->AddInstance(2, box.get(), 0, 100, 0, 0);
  CFXAutonome* l = fx->GetElement(1, 0);
  CFXAutonome* e = endless->GetElement(2, 0);
  EXPECT_FALSE(l->m_bEndlessLoop);
  EXPECT_TRUE(e->m_bEndlessLoop);
  fx->Start(1);
  endless->Start(2);
  // The animation has 40 frames, so 39 keep it just short of starting again.
  Frames(fx, 39);
  Frames(endless, 39);
  EXPECT_TRUE(l->m_bRunning);
  EXPECT_EQ(l->m_nProgramTime, 39);
  // 39 + 3 = 42 frames pass the restart at 40. The effect ends there even though its script still
  // waits for frame 1000.
  Frames(fx, 3);
  // 39 + 61 = 100 frames, two and a half rounds of the animation, without ending the endless one.
  Frames(endless, 61);
  EXPECT_TRUE(l->m_bEnded);
  EXPECT_FALSE(l->m_bRunning);
  EXPECT_TRUE(e->m_bRunning);
  EXPECT_EQ(e->m_nProgramTime, 100);  // counted across the animation's loops
  EXPECT_NEAR(e->m_dTotalTime, 100 * kFrame, 1e-9);
}

TEST_F(AutonomousEffectTest, AnEffectOutsideTheCurrentModuleStandsStill) {
  Script("lent", std::string(kGlow) + kLate);
  CFXEffet* fx = Effect("anim", "x y AUTONOME\ntorche L lent\n");
  fx->AddInstance(1, box.get(), 0, 100, 0, 0);
  fx->Start(1);
  // The element was put into module 2 by the box, so it is now outside the current module: neither
  // its program nor the instance's clock may advance.
  linkDecor.current = 5;
  Frames(fx, 10);
  EXPECT_EQ(fx->GetElement(1, 0)->m_nProgramTime, 0);
  EXPECT_EQ(fx->GetTotalTimeElapsed(1), 0.0);
  linkDecor.current = -1;  // no place
  Frames(fx, 10);
  EXPECT_EQ(fx->GetTotalTimeElapsed(1), 0.0);
}

TEST_F(AutonomousEffectTest, AFinishedScriptEndsTheEffectBeforeLaterScriptsRun) {
  const std::vector<std::string> slots = Slots();
  // The script below names two slots, so with fewer of them the test would index past the end.
  ASSERT_EQ(slots.size(), 2u);
  // The first slot's program is empty: it is finished at its first run.
  Script("deux", std::string(kGlow) + "main : a " + slots[0] + " { }\nmain : b " + slots[1] +
                     " { glow(30); }");
  CFXEffet* fx = Effect("deux", "x y AUTONOME\ntorche D deux\n");
  fx->AddInstance(1, box.get(), 0, 100, 0, 0);
  CFXAutonome* d = fx->GetElement(1, 0);
  // A copy, not a reference, because the material itself is compared with it after the start.
  const CColor before = d->m_ElementMaterials[1].specular;
  fx->Start(1);
  // Start runs the first step itself, so an empty program ends the effect before any frame has
  // passed. The second script, which would have coloured slot 1, is not reached.
  EXPECT_TRUE(d->m_bEnded);
  const CFXBase* glow = d->GetScripts().at(1).refs.at(0).effect.get();
  EXPECT_FALSE(glow->m_bRunning);  // never updated
  EXPECT_EQ(d->m_ElementMaterials[1].specular.r, before.r);
  EXPECT_EQ(d->m_ElementMaterials[1].specular.b, before.b);
}

TEST_F(AutonomousEffectTest, OfTwoRunningTransparenciesTheFirstColoursTheElement) {
  Script("deux", std::string(kGlow) + kBlue +
                     "main : m flamme { parallelEffects { Frame 0: { glow(30); } Frame 0: { "
                     "blue(30); } }; }");
  CFXEffet* fx = Effect("couleurs", "x y AUTONOME\ntorche C deux\n");
  fx->AddInstance(1, box.get(), 0, 100, 0, 0);
  CFXAutonome* c = fx->GetElement(1, 0);
  fx->Start(1);
  Frames(fx, 5);
  const auto& refs = c->GetScripts().at(0).refs;
  // The checks below index both effects and cast them to transparencies, so a missing or stopped
  // one has to end the test here.
  ASSERT_EQ(refs.size(), 2u);
  ASSERT_TRUE(refs[0].effect->m_bRunning);
  ASSERT_TRUE(refs[1].effect->m_bRunning);
  const CColor& glow = static_cast<CFXTransparency*>(refs[0].effect.get())->m_Colour;
  const CColor& blue = static_cast<CFXTransparency*>(refs[1].effect.get())->m_Colour;
  // Guards the test itself: if both colours were alike, the comparison with the element would
  // prove nothing.
  EXPECT_NE(glow.r, blue.r);
  const size_t slot = 0;
  EXPECT_EQ(c->m_ElementMaterials[slot].specular.r, glow.r);
  EXPECT_EQ(c->m_ElementMaterials[slot].specular.b, glow.b);
  // No texture animation runs, so the texture scale keeps its neutral value of 1 by 1.
  EXPECT_EQ(c->m_TextureScale, (std::pair<float, float>{1.0f, 1.0f}));
}

TEST_F(AutonomousEffectTest, AHoverElementPlaysWhileHighlightedAndNeverEnds) {
  Script("lent", std::string(kGlow) + kLate);
  CFXEffet* fx = Effect("survol", "x y AUTONOME\ntorche H lent\n");
  // The 1 before the last argument makes this a hover element, as the type check below shows.
  fx->AddInstance(6, box.get(), 0, 100, 1, 50);
  CFXAutonome* h = fx->GetElement(6, 0);
  EXPECT_EQ(h->m_nObjType, CFXAutonome::kHover);
  linkDecor.current = 9;  // a hover element runs in any module
  fx->Start(6);
  // Started but not highlighted, the element runs without being shown.
  EXPECT_FALSE(h->m_bVisible);
  // Highlighting takes both steps: the manager's cursor entity must be this element, and
  // HighlightStep makes the element take notice.
  man->m_pCursorEntite = h;
  h->HighlightStep();
  Frames(fx, 30);
  EXPECT_NEAR(h->CurrentStateTime(), 30.0, 1e-3);
  EXPECT_EQ(h->m_nProgramTime, 30);
  EXPECT_TRUE(h->m_bVisible);
  // Released: it rewinds at 30 frames a second and disappears at the start, whatever another
  // frame step does to the entity's animation.
  man->m_pCursorEntite = nullptr;
  // The base class's own frame step is called on purpose before each effect frame. It must not
  // move the animation forward again, so 15 frames lead from 30 back to 15.
  for (int i = 0; i < 15; ++i) {
    h->CEntite::Run(kFrame);
    Frames(fx, 1);
  }
  EXPECT_NEAR(h->CurrentStateTime(), 15.0, 1e-3);
  EXPECT_TRUE(h->m_bVisible);
  // Fifteen frames would be enough to reach 0; twenty show that the time stops there and does not
  // become negative.
  Frames(fx, 20);
  EXPECT_EQ(h->CurrentStateTime(), 0.0);
  EXPECT_FALSE(h->m_bVisible);
  EXPECT_TRUE(h->m_bRunning);
  EXPECT_FALSE(h->m_bEnded);
  // Held longer than the animation, it stops at its end.
  man->m_pCursorEntite = h;
  h->HighlightStep();
  // Sixty frames are more than the 40 of the animation, so the time stays at its end, and unlike
  // an ordinary effect the element does not end.
  Frames(fx, 60);
  EXPECT_NEAR(h->CurrentStateTime(), 40.0, 1e-3);
  EXPECT_TRUE(h->m_bRunning);
}

TEST_F(AutonomousEffectTest, CallbacksFireOncePerStartInPriorityOrder) {
  Script("lent", std::string(kGlow) + kLate);
  CFXEffet* fx = Effect("lent", "x y AUTONOME\ntorche L lent\n");
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  std::vector<std::string> calls;
  // Registered out of order: higher priority first, equal priorities as registered.
  fx->RegisterCallback(new RecordingCallback(&calls, 11, 1, 0, 0.0, 3));
  fx->RegisterCallback(new RecordingCallback(&calls, 12, 5, 0, 0.0, 3));
  fx->RegisterCallback(new RecordingCallback(&calls, 13, 1, 1, 0.0, 3));
  fx->RegisterCallback(new RecordingCallback(&calls, 14, 1, 0, -1.0, 3));  // at the end
  fx->RegisterCallback(new RecordingCallback(&calls, 15, 1, 0, 0.0, 4));   // another instance
  fx->RegisterCallback(new RecordingCallback(&calls, 16, 1, 0, 2 * kFrame, 3));
  fx->Start(3);
  Frames(fx, 1, 0.0);  // the clock has not moved: nothing is strictly past 0
  EXPECT_TRUE(calls.empty());
  Frames(fx, 1);
  // Id 12 has priority 5 and comes first; 11 and 13 share priority 1 and keep the order in which
  // they were registered. Id 14 waits for the end and 15 for another instance.
  EXPECT_EQ(calls, (std::vector<std::string>{"12@3", "11@3", "13@3"}));
  Frames(fx, 1);  // exactly at its time: not yet
  EXPECT_EQ(calls.size(), 3u);
  // The clock now stands at three frames, strictly past the two frames that id 16 waits for.
  Frames(fx, 1);
  EXPECT_EQ(calls.back(), "16@3");
  Frames(fx, 3);
  EXPECT_EQ(calls.size(), 4u);
  // The kept one stays, re-armed by the next start; fired ones were deleted.
  EXPECT_EQ(fx->GetCallbacks().GetCount(), 3);
  // Three callbacks are left: 13 is kept, 14 still waits for the end, and 15 waits for instance 4.
  // The new start arms 13 again, so it is the only one added to the list.
  fx->Start(3);
  Frames(fx, 2);
  EXPECT_EQ(calls.back(), "13@3");
  EXPECT_EQ(calls.size(), 5u);
  const std::string traced = Warnings();
  EXPECT_NE(traced.find("INFO: CFXEffet[ lent ]::RunInstancesEffetAutonome() : appel callback "
                        "'FX Callback' (ID=12)...\n\r\n"
                        "INFO: CFXEffet[ lent ]::RunInstancesEffetAutonome() : destruction "
                        "callback 'FX Callback' (ID=12)...\n\r\n"),
            std::string::npos)
      << traced;
}

TEST_F(AutonomousEffectTest, AnEndCallbackFiresInTheFrameTheInstanceEnds) {
  CFXEffet* fx = StartingPair();
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  std::vector<std::string> calls;
  // The time of -1 makes it wait for the end, so Start alone, which leaves the lead waiting, must
  // not call it.
  fx->RegisterCallback(new RecordingCallback(&calls, 14, 1, 0, -1.0, 3));
  fx->Start(3);
  EXPECT_TRUE(calls.empty());
  Frames(fx, 1);  // the lead's start step is done: it ends, and its callback fires
  EXPECT_TRUE(fx->IsDone(3));
  EXPECT_EQ(calls, std::vector<std::string>{"14@3"});
}

TEST_F(AutonomousEffectTest, ACallbackMayReleaseItsInstanceDuringThePass) {
  CFXEffet* fx = StartingPair();
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  std::vector<std::string> calls;
  // The pointer is kept only to set the action. The effect deletes the callback after it has
  // fired, so it must not be used after the frames below.
  auto* first = new RecordingCallback(&calls, 1, 9, 0, 0.0, 3);
  first->action = [&] { fx->DelInstance(3); };
  fx->RegisterCallback(first);
  // Due in the same pass but with a lower priority, so its turn would come after the instance is
  // gone. It must be dropped uncalled although it is marked as kept.
  fx->RegisterCallback(new RecordingCallback(&calls, 2, 1, 1, 0.0, 3));
  fx->Start(3);
  Frames(fx, 2);
  EXPECT_EQ(calls, std::vector<std::string>{"1@3"});
  EXPECT_EQ(fx->GetCallbacks().GetCount(), 0);
  EXPECT_FALSE(fx->HasInstance(3));
  // Unregistering by id; an unknown id is traced.
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  fx->RegisterCallback(new RecordingCallback(&calls, 7, 1, 1, 0.0, 3));
  EXPECT_TRUE(fx->UnregisterCallback(7));
  // Empties the trace, because the comparison below is exact and would also see the earlier
  // messages.
  trace->Take();
  EXPECT_FALSE(fx->UnregisterCallback(7));
  // The literal is split after \xE9 because the letters c and e are hexadecimal digits and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(Warnings(),
            "** WARNING: \xE9"
            "chec CFXEffet[ boule ]::UnregisterCallback (7) : callback "
            "inexistant...\n\r\n");
  // Deleting an instance deletes its callbacks, kept or not.
  fx->RegisterCallback(new RecordingCallback(&calls, 8, 1, 1, 0.0, 3));
  // The callback with id 8 has not been called yet; it is deleted with its instance, and the trace
  // names it.
  fx->DelInstance(3);
  EXPECT_EQ(fx->GetCallbacks().GetCount(), 0);
  EXPECT_EQ(Warnings(),
            "INFO: CFXEffet[ boule ]::DelInstance() : destruction callback 'FX Callback' "
            "(ID=8)...\n\r\n");
}

TEST_F(AutonomousEffectTest, UnknownIdsAnswerAndWarn) {
  CFXEffet* fx = StartingPair();
  trace->Take();
  // An id that does not exist counts as done and stopped, and deleting it succeeds, all without a
  // warning. The calls in the table further down do warn.
  EXPECT_TRUE(fx->IsDone(99));
  EXPECT_TRUE(fx->IsStopped(99));
  EXPECT_FALSE(fx->HasInstance(99));
  EXPECT_TRUE(fx->DelInstance(99));
  EXPECT_EQ(Warnings(), "");
  // A value that a failed GetArea must leave alone; it is checked after the loop.
  int32_t area = 5;
  const struct {
    std::function<bool()> call;
    const char* warning;
  } cases[] = {
      {[&] { return fx->Start(99); },
       "Start - instance d'effet non trouv\xE9"
       "e : 99"},
      {[&] { return fx->Stop(99); },
       "Stop - instance d'effet non trouv\xE9"
       "e : 99"},
      {[&] { return fx->Pause(99); },
       "Pause - instance d'effet non trouv\xE9"
       "e : 99"},
      {[&] { return fx->Resume(99); },
       "Resume - instance d'effet non trouv\xE9"
       "e : 99"},
      {[&] { return fx->UnLink(99); },
       "UnLink - instance d'effet non trouv\xE9"
       "e : 99"},
      {[&] { return fx->GetArea(99, area); },
       "GetArea - instance d'effet non trouv\xE9"
       "e : 99"},
      {[&] { return fx->GetTotalTimeElapsed(99) != 0.0; },
       "GetTotalTimeElapsed - instance (99) d'effet (boule) non trouv\xE9"
       "e !"},
  };
  // The calls answer false, the time query by returning 0.0, and leave exactly one warning.
  // Because the warnings are taken in each round, a message cannot be mistaken for the next one's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(Warnings(), std::string("** WARNING: CFXEffet::") + c.warning + "\n\r\n");
  }
  EXPECT_EQ(area, 5);
  // An autonomous instance of a character effect is refused.
  CFXEffet* perso = Effect("brule", "a b PERSO\nbrule\n");
  perso->AddInstance(1, box.get(), 0, 100, 0, 0);
  EXPECT_FALSE(perso->HasInstance(1));
  // The refusal happens before anything is stored, so no half-made instance remains, and unlinking
  // it fails like an unknown id.
  EXPECT_EQ(perso->GetInstanceCount(), 0);
  EXPECT_NE(Warnings().find("** WARNING: CFXEffet::AddInstance() : effet (1) de type non "
                            "appropri\xE9 : cette m\xE9thode s'applique un effet autonome\n"),
            std::string::npos);
  EXPECT_FALSE(perso->UnLink(1));
}

TEST_F(AutonomousEffectTest, TheWalkGivesEveryElementOrTheRunningOnesNearby) {
  CFXEffet* fx = StartingPair();
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  // Puts the second instance into module 6, while the shared box puts the first into module 2.
  CGFrameNode far("P", 2, 0, 6);
  fx->AddInstance(4, &far, 0, 100, 0, 0);
  // The next element is asked for without passing the current one, so the effect itself remembers
  // the position. Two walks over one effect can therefore not be interleaved.
  auto walk = [&](int32_t module, bool all) {
    std::vector<std::string> names;
    for (CFXAutonome* e = fx->GetFirstEntite(module, all); e; e = fx->GetNextEntite(module, all))
      names.push_back(e->GetName());
    return names;
  };
  // With all set, neither module nor running state matters, and the order is by instance, then by
  // element.
  EXPECT_EQ(walk(-1, true), (std::vector<std::string>{"x_B_3", "x_A_3", "x_B_4", "x_A_4"}));
  EXPECT_TRUE(walk(2, false).empty());  // nothing runs
  fx->Start(3);
  fx->Start(4);
  // Instance 4 was started too, but it stands in module 6, which is not linked to module 2 yet.
  EXPECT_EQ(walk(2, false), (std::vector<std::string>{"x_B_3", "x_A_3"}));
  linkDecor.linkedFrom = 2;
  linkDecor.linkedTo = 6;
  // x_B_4 runs in module 6, linked now: its program, outside the current module, did not start
  // x_A_4 yet.
  EXPECT_EQ(walk(2, false), (std::vector<std::string>{"x_B_3", "x_A_3", "x_B_4"}));
}

TEST_F(AutonomousEffectTest, ElementsLinkToAFrameOfAnEntityAndLetGo) {
  Script("sa", std::string(kGlow) + kLate);
  // The fourth word of an element line names the frame to follow. The entity has the frame tete
  // but none called absent, so one element is linked and the other stays nowhere.
  CFXEffet* fx = Effect("lien", "x y AUTONOME\ntorche L sa tete\ntorche M sa absent\n");
  entity->m_nMod = 2;
  entity->m_nArea = 4;
  fx->AddInstance(5, entity.get(), nullptr, true, 100, 0);
  CFXAutonome* l = fx->GetElement(5, 0);
  CFXAutonome* m = fx->GetElement(5, 1);
  EXPECT_TRUE(l->m_bLinked);
  EXPECT_TRUE(entity->IsLinked(l));
  // A linked element takes area and module from the entity it follows, not from arguments.
  EXPECT_EQ(l->m_nArea, 4);
  EXPECT_EQ(l->m_nMod, 2);
  EXPECT_FALSE(m->m_bPositioned);
  EXPECT_NE(Warnings().find("** WARNING : CFXEffet::AddInstance (FX:5) - pb au link "
                            "(entit\xE9:perso,frame:absent)\n"),
            std::string::npos);
  // Starting it with an element nowhere is reported and goes on.
  EXPECT_TRUE(fx->Start(5));
  EXPECT_NE(Warnings().find("** WARNING: CFXEffet::Start() : effet (5) invalide (ni link\xE9 ni "
                            "positionn\xE9)\n"),
            std::string::npos);
  // Unlinking leaves the element without a position, so it has to be moved to a frame before it is
  // placed again.
  EXPECT_TRUE(fx->UnLink(5));
  EXPECT_FALSE(entity->IsLinked(l));
  EXPECT_FALSE(l->m_bPositioned);
  // Moved onto a frame: linked, or placed once.
  fx->MoveToFrame(5, entity.get(), "corps", true);
  EXPECT_TRUE(entity->IsLinked(l));
  EXPECT_TRUE(entity->IsLinked(m));
  // The last argument decides between following the frame and being put there once. Placing must
  // also undo the earlier link, or the element would go on following.
  fx->MoveToFrame(5, entity.get(), "corps", false);
  EXPECT_FALSE(entity->IsLinked(l));
  EXPECT_TRUE(l->m_bPositioned);
  fx->MoveToFrame(5, entity.get(), "nulle", false);
  EXPECT_NE(Warnings().find("** WARNING: CFXEffet::MoveToFrame - frame 'nulle' non trouv\xE9"
                            "e dans entit\xE9 'perso' !\n"),
            std::string::npos);
  // Linked again so that the entity refers to the elements at the moment the effect is destroyed.
  fx->MoveToFrame(5, entity.get(), "corps", true);
  // The effect goes before the entity it follows: the entity keeps nothing of it.
  effects.clear();
  EXPECT_FALSE(entity->IsLinked(l));
}

// An element let go of the frame it followed, unlinked or left by an entity that goes, plays on
// where it stands and calls back at its end, as it would have on the frame: whoever waits for
// that end still hears it. Only the instance's deletion takes its callbacks along uncalled.
TEST_F(AutonomousEffectTest, AnElementLetGoOfItsFramePlaysToItsEndAndCallsBack) {
  Script("lent", std::string(kGlow) + kLate);
  // The holder is passed as a reference to its owning pointer, so that a case can destroy the
  // entity itself.
  struct Case {
    const char* name;
    std::function<void(CFXEffet*, std::unique_ptr<CEntite>&)> letGo;
  };
  const Case cases[] = {
      {"unlinked", [](CFXEffet* fx, std::unique_ptr<CEntite>&) { EXPECT_TRUE(fx->UnLink(5)); }},
      {"its entity gone", [](CFXEffet*, std::unique_ptr<CEntite>& holder) { holder.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an effect name of its own, lien1 or lien2, so that the second round does not
    // meet the effect of the first.
    CFXEffet* fx = Effect(std::string("lien") + (c.name[0] == 'u' ? "1" : "2"),
                          "x y AUTONOME\ntorche L lent tete\n");
    // Separate from the fixture's entity, because one of the cases destroys it.
    std::unique_ptr<CEntite> holder = NewEntity("perso", 7, type.get());
    holder->m_nMod = 2;
    fx->AddInstance(5, holder.get(), nullptr, true, 100, 0);
    std::vector<std::string> calls;
    fx->RegisterCallback(new RecordingCallback(&calls, 14, 1, 0, -1.0, 5));
    fx->Start(5);
    Frames(fx, 5);
    // Confirms that the element really followed the holder; otherwise letting go would test
    // nothing.
    ASSERT_EQ(fx->GetElement(5, 0)->m_pHolder, holder.get());
    c.letGo(fx, holder);
    // The element must forget its holder in both cases, above all when the entity is destroyed,
    // since the pointer would then lead to freed memory.
    EXPECT_EQ(fx->GetElement(5, 0)->m_pHolder, nullptr);
    // 5 + 30 = 35 frames, still short of the animation's 40: letting go must neither end the
    // effect nor call back early.
    Frames(fx, 30);
    EXPECT_TRUE(calls.empty());
    Frames(fx, 10);  // the animation of 40 frames begins again: the element ends
    EXPECT_TRUE(fx->IsDone(5));
    EXPECT_EQ(calls, std::vector<std::string>{"14@5"});
  }
}

class AutonomousSaveTest : public AutonomousEffectTest {
 protected:
  // Opens a save for user 3, game 7, and leaves it inside the FX section, so that the blocks a
  // test writes land where Reopen looks for them. The small file makes sure that the user's folder
  // exists.
  void SetUp() override {
    AutonomousEffectTest::SetUp();
    Put(0, "SAVES/USER03/readme.txt", "x");
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 3);
    ASSERT_TRUE(CSaver::WriteSection("FX"));
  }
  // Saver and restorer are global. A test may stop on either side of Reopen, so whichever is still
  // open is closed here, or it would disturb the next test.
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    AutonomousEffectTest::TearDown();
  }
  // Switches from writing to reading: closes the save, opens it again at its FX section and
  // returns the file's raw bytes. The trace is emptied so that tests see only what restoring
  // reports. ASSERT macros need a function returning void, hence EXPECT here.
  std::string Reopen() {
    EXPECT_TRUE(CSaver::Close());
    EXPECT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    EXPECT_TRUE(CRestore::FindSection("FX", false));
    trace->Take();
    return testsupport::ReadFileBytes(
        (tmp.Path() / "overlay/c/GAME/SAVES/USER03/G07c.SAV").string());
  }
};

TEST_F(AutonomousSaveTest, EveryElementSavesAndEachBlockRestoresTheLead) {
  CFXEffet* fx = StartingPair();
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  // The lead was started; the other element never was.
  CFXAutonome* a = fx->GetElement(3, 1);
  // The two flags are set to opposite values, so the file holds two blocks with the same id 3,
  // first true and then false.
  a->m_bWasStarted = false;
  fx->GetElement(3, 0)->m_bWasStarted = true;
  Script("boucle", std::string(kScroll) + "main : m flamme { loop() { scroll(30); }; }");
  CFXEffet* endless = Effect("sansfin", "x y AUTONOME\ntorche E boucle\n");
  endless->AddInstance(2, box.get(), 0, 100, 0, 0);
  endless->Start(2);
  ASSERT_TRUE(fx->Save());
  ASSERT_TRUE(endless->Save());  // loops for ever: no block at all
  const std::string text = Reopen();
  // The text is compared byte for byte, with its indentation, its tabs and the spaces that pad the
  // keys, so a change to the file layout shows up here.
  EXPECT_NE(text.find("    {\r\n        Class\t\t\"CFXEffet\"\r\n        Name\t\t\"boule\"\r\n"
                      "\r\n        {\r\n            Class      \t\t\"CFXAutonome\"\r\n"
                      "            ID         \t\t3\r\n            WasStarted\t\ttrue\r\n"
                      "        }\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("sansfin"), std::string::npos);
  CStrn cls;
  uint32_t id = 0;
  // Restore works on the current object, so the reader has to be moved to the effect's block
  // first.
  ASSERT_TRUE(CRestore::NextObject(false, cls, id));
  CFXEffet* back = Effect("boule", "x y AUTONOME\ntorche x_B sb\ntorche x_A sa\n");
  back->AddInstance(3, box.get(), 0, 100, 0, 0);
  EXPECT_TRUE(back->Restore());
  // The lead read true, then false: started no more, but ended.
  CFXAutonome* lead = back->GetElement(3, 0);
  EXPECT_FALSE(lead->m_bWasStarted);
  EXPECT_TRUE(lead->m_bEnded);
  EXPECT_FALSE(lead->m_bRunning);
  // The second element keeps its state although its own block was read: blocks carry only the
  // instance id, and both were given to the lead.
  EXPECT_FALSE(back->GetElement(3, 1)->m_bEnded);
}

TEST_F(AutonomousSaveTest, BlocksOfMissingInstancesAreSkippedAndUnknownClassesAreFatal) {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "CFXEffet");
  // Written by hand to get what saving would not produce: the id 12, which has no instance, and a
  // class name that does not exist. The keys are padded with spaces as in real saves.
  for (const char* cls : {"CFXAutonome", "CFXPerso", "CFXAutre"}) {
    CSaver::BeginBlock();
    CSaver::WriteString("Class      ", cls);
    CSaver::WriteInt("ID         ", 12);
    CSaver::EndBlock();
  }
  CSaver::EndBlock();
  Reopen();
  CFXEffet* fx = StartingPair();
  CStrn cls;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(false, cls, id));
  // The first two blocks are skipped with a warning each, and the third stops the restoring. The
  // trace is expected in that order.
  EXPECT_THROW(fx->Restore(), std::domain_error);
  const std::string traced = Warnings();
  EXPECT_NE(traced.find("** WARNING: CFXEffet::Restore(): instance d'effet autonome non "
                        "trouv\xE9"
                        "e (12)\n\r\n** WARNING: CFXEffet::Restore(): instance d'effet "
                        "perso non trouv\xE9"
                        "e (12)\n\r\n"
                        "** FATAL ERROR: CFXEffet::Restore(): instance de type inconnue "
                        "(CFXAutre;12)\n\n\r\n"),
            std::string::npos)
      << traced;
}

TEST_F(AutonomousSaveTest, AMissingWasStartedIsTraced) {
  CSaver::BeginBlock();
  // The block deliberately has no WasStarted key.
  CSaver::WriteString("Class      ", "CFXAutonome");
  CSaver::EndBlock();
  Reopen();
  CFXEffet* fx = StartingPair();
  fx->AddInstance(3, box.get(), 0, 100, 0, 0);
  CStrn cls;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(false, cls, id));
  // Set to true beforehand, so that the false read afterwards can only come from the failed
  // restore.
  fx->GetElement(3, 0)->m_bWasStarted = true;
  trace->Take();
  // Calls the element's own Restore, because this block holds an element directly, without an
  // effect block around it.
  fx->GetElement(3, 0)->Restore();
  EXPECT_FALSE(fx->GetElement(3, 0)->m_bWasStarted);
  EXPECT_EQ(Warnings(),
            "** WARNING: CFXAutonome::Restore() : \xE9"
            "chec restauration cl\xE9 'WasStarted'...\n\r\n");
}

}  // namespace
