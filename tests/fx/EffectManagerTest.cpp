// The effect manager: instance definitions, loading and releasing effects, the forwarded
// operations, the walk, the sound group, the save block, and the object manager's use of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EffectWorld.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "fx/FXMan.h"
#include "fx/FXPerso.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"

namespace {

using fxtest::EffectWorld;
using fxtest::RecordingCallback;

// Takes CFXMan through the whole life of an effect, first alone and then as the part of CObjMan
// that runs effects. DefineInstance ties an id to an effect name; LoadFX then creates the instance
// inside an effect that all ids of the same name share, and the later calls find that effect
// through the id. The last release of an instance removes the effect. The save tests write the
// manager's block with CSaver and read it back with CRestore, both of which keep static state, so
// a file left open reaches into whatever follows.
const char kManagerScroll[] =
    "MAPPING = { scroll : NumberOfTextures = 4 Duree = 60 SizeX = 256 SizeY = 128 "
    "SizeTextureX = 64 SizeTextureY = 64 }\n";
// The glow sits at frame 1000, far beyond the 45 frames that the longest run here makes, so no
// test gets as far as showing it.
const char kManagerLate[] =
    "TRANSPARENCY = { glow : NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255 }\n"
    "main : m flamme { parallelEffects { Frame 1000: { glow(30); } }; }";

// Supplies three effects: lent, a free effect that can end; boucle, a free effect whose loop has
// no end; and brule, which a character wears. The files are written before the manager is made,
// and definitions are left to each test.
class EffectManagerTest : public EffectWorld {
 protected:
  void SetUp() override {
    EffectWorld::SetUp();
    Script("lent", kManagerLate);
    Script("boucle", std::string(kManagerScroll) + "main : m flamme { loop() { scroll(30); }; }");
    Script("brule", std::string(kManagerScroll) + "main { scroll(30); }");
    Eff("lent", "x y AUTONOME\ntorche L lent\n");
    Eff("boucle", "x y AUTONOME\ntorche E boucle\n");
    Eff("brule", "x y PERSO\nbrule\n");
    fx = std::make_unique<CFXMan>(man.get(), "FX\\");
  }
  // The effect manager was given the object manager and may still hold instances on the fixture's
  // box and entity, so it must go before the base class removes them.
  void TearDown() override {
    fx.reset();
    EffectWorld::TearDown();
  }
  // Several ids can give the same effect. The instance must still be named when asking for an
  // element, as in Of(5)->GetElement(5, 0).
  CFXEffet* Of(int32_t id) { return fx->GetFX(id, false); }
  std::unique_ptr<CFXMan> fx;
};

TEST_F(EffectManagerTest, DefinitionsLoadEffectsOnceAndReleaseThemWithTheirLastInstance) {
  EXPECT_EQ(TheFXMan, fx.get());
  fx->DefineInstance(5, "lent", 0, 100, 0);
  fx->DefineInstance(5, "boucle", 0, 100, 0);  // a second definition of an id is never used
  // Upper case on purpose: this id must join the effect already loaded as lent, so names have to
  // match regardless of case.
  fx->DefineInstance(6, "LENT", 0, 100, 0);
  // The missing file only matters once LoadFX is called for this id.
  fx->DefineInstance(7, "absent", 0, 100, 0);
  EXPECT_FALSE(fx->LoadFX(99, box.get(), 0, false));  // no definition: silent
  EXPECT_FALSE(fx->LoadFX(7, box.get(), 0, false));   // no definition file
  // Neither refusal may leave a half-made effect in the list.
  EXPECT_EQ(fx->GetEffects().GetCount(), 0);
  trace->Take();
  ASSERT_TRUE(fx->LoadFX(5, box.get(), 0, false));
  EXPECT_STREQ(Of(5)->GetName(), "lent");
  EXPECT_TRUE(fx->FXExists(5));
  EXPECT_FALSE(fx->LoadFX(5, box.get(), 0, false));
  EXPECT_NE(Warnings().find("** WARNING: CFXMan::LoadFX l'instance 5 de l'effet lent existe "
                            "d\xE9j\xE0 !\n"),
            std::string::npos);
  // The definition is read once: the second instance joins the loaded effect.
  std::filesystem::remove(tmp.Path() / "install/GAME/FX/lent.eff");
  ASSERT_TRUE(fx->LoadFX(6, box.get(), 0, false));
  EXPECT_EQ(Of(6), Of(5));
  EXPECT_EQ(Of(5)->GetInstanceCount(), 2);
  ASSERT_TRUE(fx->StartFX(5));
  EXPECT_FALSE(fx->IsFXDone(5));
  EXPECT_TRUE(fx->ReleaseFX(5));
  EXPECT_FALSE(fx->FXExists(5));
  EXPECT_TRUE(fx->IsFXDone(5));  // the effect is still loaded, without that instance
  EXPECT_TRUE(fx->IsFXStopped(5));
  EXPECT_TRUE(fx->ReleaseFX(6));
  EXPECT_EQ(fx->GetEffects().GetCount(), 0);
  trace->Take();
  // The same question about id 5 gave true while lent was still loaded. With no effect left to
  // ask, the answer is false and a warning says why, so false does not prove that something is
  // running.
  EXPECT_FALSE(fx->IsFXDone(6));  // the effect went with its last instance
  EXPECT_EQ(Warnings(),
            "** WARNING: CFXMan::GetFX - Attention : type d'effet de l'instance 6 inexistant "
            "!\n\r\n");
  // The next load reads the definition again (gone now).
  EXPECT_FALSE(fx->LoadFX(6, box.get(), 0, false));
  // The file is looked up under the spelling of definition 6, so the trace says LENT.eff although
  // the first load used lent.
  EXPECT_EQ(Warnings(),
            "INFO: cr\xE9"
            "ation base de donn\xE9"
            "es objets autonomes...\n\r\n"
            "INFO: base de donn\xE9"
            "es objets autonomes = OK\n\r\n"
            "** WARNING : CFXScriptLexico::Load : fichier non trouv\xE9 (FX\\LENT.eff) !\n\r\n");
  // Id 42 has no definition at all, which gives another warning than id 6, whose definition stands
  // but whose effect is gone.
  EXPECT_FALSE(fx->StartFX(42));
  EXPECT_EQ(Warnings(), "** WARNING: CFXMan::GetFX - Attention : instance 42 inexistante !\n\r\n");
  // FXExists is the quiet query: an unknown id gives false without a trace.
  EXPECT_FALSE(fx->FXExists(42));
  EXPECT_EQ(Warnings(), "");
}

TEST_F(EffectManagerTest, OperationsReachTheInstancesEffect) {
  fx->DefineInstance(5, "lent", 0, 100, 0);
  fx->DefineInstance(6, "brule", 0, 100, 0);
  // A free effect is loaded at a box with an area, here 8, while the character effect on the next
  // line takes the entity that wears it and no area.
  ASSERT_TRUE(fx->LoadFX(5, box.get(), 8, false));
  ASSERT_TRUE(fx->LoadFX(6, entity.get(), false));
  CFXPerso* perso = Of(6)->GetPerso(6);
  ASSERT_NE(perso, nullptr);
  EXPECT_TRUE(fx->StartFX(6));
  EXPECT_TRUE(perso->m_bRunning);
  EXPECT_TRUE(fx->PauseFX(6));
  EXPECT_TRUE(perso->m_bPaused);
  EXPECT_TRUE(fx->ResumeFX(6));
  EXPECT_TRUE(fx->StopFX(6));
  EXPECT_TRUE(fx->IsFXStopped(6));
  // Starts at a value other than the expected 8, so the check proves that GetFXArea wrote to it.
  int32_t area = -5;
  EXPECT_TRUE(fx->GetFXArea(5, area));
  EXPECT_EQ(area, 8);
  EXPECT_FALSE(fx->UnlinkFX(6));  // character effects are never linked
  EXPECT_TRUE(fx->MoveFXToEntite(5, entity.get(), "corps", true));
  EXPECT_TRUE(entity->IsLinked(Of(5)->GetElement(5, 0)));
  EXPECT_TRUE(fx->UnlinkFX(5));
  EXPECT_FALSE(entity->IsLinked(Of(5)->GetElement(5, 0)));
  // Callbacks are registered by instance and unregistered by (callback id, instance).
  std::vector<std::string> calls;
  // An accepted callback passes to the manager, so the test does not delete it. The constructor's
  // 31 is the callback id and its last argument, 5, is the instance, the pair that
  // UnregisterFXCallback takes below.
  EXPECT_TRUE(fx->RegisterFXCallback(new RecordingCallback(&calls, 31, 0, 0, 0.0, 5)));
  auto* orphan = new RecordingCallback(&calls, 32, 0, 0, 0.0, 77);
  EXPECT_FALSE(fx->RegisterFXCallback(orphan));  // stays with the caller
  delete orphan;
  // A plain node is not an effect callback and is refused. It can live on the stack only because a
  // refused node is not taken over.
  CCallbackNode other("autre", 1, 0, nullptr, 0);
  EXPECT_FALSE(fx->RegisterFXCallback(&other));
  EXPECT_TRUE(fx->UnregisterFXCallback(31, 5));
  EXPECT_FALSE(fx->UnregisterFXCallback(31, 5));
}

TEST_F(EffectManagerTest, TheWalkVisitsTheElementsOfEveryEffect) {
  EXPECT_EQ(fx->GetFirstEntiteFX(-1, 1), nullptr);
  fx->DefineInstance(6, "brule", 0, 100, 0);
  fx->LoadFX(6, entity.get(), false);
  EXPECT_EQ(fx->GetFirstEntiteFX(-1, 1), nullptr);  // character effects have no entity
  fx->DefineInstance(5, "lent", 0, 100, 0);
  fx->DefineInstance(4, "boucle", 0, 100, 0);
  fx->DefineInstance(3, "lent", 0, 100, 0);
  fx->LoadFX(5, box.get(), 0, false);
  fx->LoadFX(4, box.get(), 0, false);
  fx->LoadFX(3, nullptr, -1, false);
  std::vector<std::string> names;
  // GetNextEntiteFX is given no position, so the walk's place is kept between calls: one walk must
  // be finished before another begins, and the two cannot be interleaved.
  for (CEntite* e = fx->GetFirstEntiteFX(-1, 1); e; e = fx->GetNextEntiteFX(-1, 1))
    names.push_back(e->GetName());
  // The order is by effect, then by instance. Ids 5 and 3 share lent and come first together,
  // although boucle was loaded between them. Each name is the object name of the element line plus
  // the instance id, so "torche L lent" with id 5 gives L_5. Instance 3 is visited too, although
  // it was loaded without a box.
  EXPECT_EQ(names, (std::vector<std::string>{"L_5", "L_3", "E_4"}));
  fx->StartFX(4);
  // With these arguments the walk passes over the two lent instances, which were never started,
  // and gives E_4 alone.
  CEntite* running = fx->GetFirstEntiteFX(2, 0);
  ASSERT_NE(running, nullptr);
  EXPECT_STREQ(running->GetName(), "E_4");
  EXPECT_EQ(fx->GetNextEntiteFX(2, 0), nullptr);
}

TEST_F(EffectManagerTest, ACallbackMayReleaseItsEffectWhileTheEffectsRun) {
  fx->DefineInstance(5, "lent", 0, 100, 0);
  fx->DefineInstance(4, "boucle", 0, 100, 0);
  fx->LoadFX(5, box.get(), 0, false);
  fx->LoadFX(4, box.get(), 0, false);
  fx->StartFX(5);
  fx->StartFX(4);
  std::vector<std::string> calls;
  auto* callback = new RecordingCallback(&calls, 1, 0, 0, 0.0, 5);
  // This runs from inside fx->Run. Instance 5 is the only one of lent, so the release removes the
  // effect from the list being walked, and the callback's own instance with it.
  callback->action = [&] { fx->ReleaseFX(5); };
  fx->RegisterFXCallback(callback);
  fx->Run(kFrame);
  EXPECT_EQ(calls, std::vector<std::string>{"1@5"});
  EXPECT_EQ(fx->FindEffet("lent"), nullptr);
  EXPECT_EQ(fx->GetEffects().GetCount(), 1);
  fx->Run(kFrame);
  // A program time of 2 after two runs shows that boucle was neither skipped nor run twice in the
  // frame in which its neighbour disappeared.
  EXPECT_EQ(Of(4)->GetElement(4, 0)->m_nProgramTime, 2);
}

// Works on user 3 with five defined ids: 1, 2, 3 and 5 share lent, and 4 is boucle. Nothing is
// loaded until a test asks for it.
class EffectManagerSaveTest : public EffectManagerTest {
 protected:
  void SetUp() override {
    EffectManagerTest::SetUp();
    Put(0, "SAVES/USER03/readme.txt", "x");
    for (int32_t id = 1; id <= 5; ++id)
      fx->DefineInstance(id, id == 4 ? "boucle" : "lent", 0, 100, 0);
  }
  // A failed assertion can leave a file open in either direction. Both classes are static, so it
  // has to be closed here or it would carry over into the next test.
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    EffectManagerTest::TearDown();
  }
  // Leaves the saver inside the FX section, ready for the manager's block. Close the file
  // afterwards, through End or directly.
  void Begin(uint32_t slot) {
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, slot, nullptr, false));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 3);
    ASSERT_TRUE(CSaver::WriteSection("FX"));
  }
  // Closes the save and opens it again for reading, then returns its text from the FX section on,
  // so the sections before it do not affect comparisons. CRestore stays open at that section, and
  // a test that goes on to open another file has to close it first. The file name is built for
  // one-digit slots. If the section were absent, substr would throw instead of giving an empty
  // text.
  std::string End(uint32_t slot) {
    EXPECT_TRUE(CSaver::Close());
    EXPECT_TRUE(CRestore::Open("SAVES\\", 3, slot, false));
    EXPECT_TRUE(CRestore::FindSection("FX", false));
    trace->Take();
    const std::string name = "G0" + std::to_string(slot) + "c.SAV";
    const std::string text =
        testsupport::ReadFileBytes((tmp.Path() / "overlay/c/GAME/SAVES/USER03" / name).string());
    return text.substr(text.find("[FX]"));
  }
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void LoadAll(CFXMan& manager) {
    for (int32_t id = 1; id <= 5; ++id) ASSERT_TRUE(manager.LoadFX(id, box.get(), 0, false));
  }
};

// The five definitions made in SetUp are present, but nothing is loaded: definitions alone leave
// nothing in the save.
TEST_F(EffectManagerSaveTest, WithoutEffectsTheBlockHoldsTheClassOnly) {
  Begin(1);
  ASSERT_TRUE(fx->Save());
  EXPECT_EQ(End(1), "[FX]\r\n\r\n\r\n    {\r\n        Class      \t\t\"CFXMan\"\r\n    }\r\n");
}

TEST_F(EffectManagerSaveTest, RunningStoppedEndedAndEndlessEffectsComeBackAsSaved) {
  LoadAll(*fx);
  fx->StartFX(1);  // running
  fx->StartFX(2);  // stopped
  fx->StopFX(2);
  fx->StartFX(3);  // ended with its animation
  CFXAutonome* three = Of(3)->GetElement(3, 0);
  // Instance 3 is driven directly instead of through fx->Run, so that it ends while instance 1, in
  // the same effect, stays running.
  for (int i = 0; i < 45; ++i) three->RunEffect(kFrame);
  ASSERT_TRUE(three->m_bEnded);
  fx->StartFX(4);  // loops for ever: not saved
  Begin(1);
  ASSERT_TRUE(fx->Save());
  const std::string first = End(1);
  EXPECT_EQ(first.find("boucle"), std::string::npos);
  CRestore::Close();

  // A new game loads the instances, then restores them.
  fx.reset();
  // The old manager is reset before this line because a plain assignment would build the new one
  // while the old still stood, and TheFXMan can name only one.
  fx = std::make_unique<CFXMan>(man.get(), "FX\\");
  for (int32_t id = 1; id <= 5; ++id)
    fx->DefineInstance(id, id == 4 ? "boucle" : "lent", 0, 100, 0);
  LoadAll(*fx);
  ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 1, false));
  ASSERT_TRUE(CRestore::FindSection("FX", false));
  EXPECT_TRUE(fx->Restore());
  // Whether saved running, stopped or ended, the instance comes back started, done and not
  // running. A restored effect is therefore in its final state and does not pick up where it was:
  // instance 1 was still running when saved.
  for (int32_t id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(fx->IsFXDone(id));
    EXPECT_FALSE(Of(id)->GetElement(id, 0)->m_bRunning);
    EXPECT_TRUE(Of(id)->GetElement(id, 0)->m_bWasStarted);
  }
  // Instance 5 was loaded but never started, so the restore must not mark it as done.
  EXPECT_FALSE(fx->IsFXDone(5));
  EXPECT_FALSE(Of(5)->GetElement(5, 0)->m_bWasStarted);
  // The reader stands after the manager's block.
  CStrn cls;
  uint32_t id = 0;
  EXPECT_FALSE(CRestore::NextObject(false, cls, id));
  CRestore::Close();
  Begin(2);
  ASSERT_TRUE(fx->Save());
  // Saving the restored state must give the same bytes again, so repeated saving and loading does
  // not drift.
  EXPECT_EQ(End(2), first);
}

TEST_F(EffectManagerSaveTest, MissingBlocksAndUnknownEffectsAreTracedAndSkipped) {
  Begin(1);
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "CAutre");
  CSaver::EndBlock();
  Begin(1);
  CSaver::Close();
  // No manager block: nothing is read.
  Begin(2);
  CSaver::BeginBlock();
  // The key is padded with spaces as in the block that the manager writes itself.
  CSaver::WriteString("Class      ", "CFXMan");
  // The unknown effect comes first on purpose: lent can only be restored if the whole block of
  // inconnu, with the instance nested in it, was skipped.
  for (const char* name : {"inconnu", "lent"}) {
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "CFXEffet");
    CSaver::WriteString("Name", name);
    CSaver::BeginBlock();
    CSaver::WriteString("Class      ", "CFXAutonome");
    CSaver::WriteInt("ID         ", 1);
    CSaver::WriteBool("WasStarted", true);
    CSaver::EndBlock();
    CSaver::EndBlock();
  }
  CSaver::BeginBlock();  // an effect block without its name
  CSaver::WriteString("Class", "CFXEffet");
  CSaver::EndBlock();
  CSaver::EndBlock();
  // A block after the manager's serves as a marker for where the reader stops.
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Suite");
  CSaver::EndBlock();
  // Only the reopening is wanted here; the returned text is not used.
  End(2);
  LoadAll(*fx);
  trace->Take();
  // Both faults in the block are traced, yet the result is true: a bad effect block does not make
  // the restore fail.
  EXPECT_TRUE(fx->Restore());
  EXPECT_EQ(Warnings(),
            "INFO: CFXMan::Restore ()...\n\r\n"
            "** WARNING: CFXMan::Restore() : type d'effet inconnu inconnu...\n\r\n"
            "** WARNING: CFXMan::Restore() : \xE9"
            "chec restauration cl\xE9 'Name'...\n\r\n");
  EXPECT_TRUE(fx->IsFXDone(1));
  CStrn cls;
  uint32_t id = 0;
  // Reaching Suite next shows that the nameless block was skipped as well and that the reader
  // stopped exactly at the end of the manager's block.
  ASSERT_TRUE(CRestore::NextObject(false, cls, id));
  EXPECT_EQ(cls, "Suite");
  // At the end of the section there is no manager block: a warning, and the reader stays.
  EXPECT_TRUE(CRestore::SkipBlock());
  EXPECT_TRUE(fx->Restore());
  EXPECT_NE(Warnings().find("** WARNING: CFXMan::Restore() : pas de bloc 'CFXMan'...\n"),
            std::string::npos);
}

// Half a second of 8-bit mono silence at 22050 Hz.
std::string ManagerWav() {
  // One writer serves both field widths, low byte first: put(w, 8, 2) appends 08 00.
  auto put = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t samples = 11025;
  std::string w = "RIFF";
  put(w, 36 + samples, 4);
  w += "WAVEfmt ";
  put(w, 16, 4);
  put(w, 1, 2);
  put(w, 1, 2);
  put(w, 22050, 4);
  put(w, 22050, 4);
  put(w, 1, 2);
  put(w, 8, 2);
  w += "data";
  put(w, samples, 4);
  return w + std::string(samples, char(0x80));
}

char managerWindowToken;

TEST_F(EffectManagerTest, EffectSoundsLiveInOneGroupPerEffect) {
  // The fixture's manager was made before a sound device was open. The one used here is built
  // after OpenDevice, because the test needs it to have a session.
  fx.reset();
  platform::SetClockMode(platform::ClockMode::Virtual);
  platform::SoundSystemConfig config = platform::DefaultSoundConfig();
  config.devices[0].caps = platform::SoftwareDeviceCaps(false);
  platform::ResetSoundSystem(config);
  platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>(false));
  ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
  ASSERT_TRUE(CSoundMan::OpenDevice(reinterpret_cast<platform::Window*>(&managerWindowToken), 0, true));
  Put(0, "FX/Sound/souffle.wav", ManagerWav());
  // The first element has a looping sound at volume 40 and the second has none, so one instance
  // covers both cases.
  Eff("sonore", "x y AUTONOME\ntorche S lent cadre souffle 40 1\ntorche T lent\n");
  {
    // The inner scope destroys the manager, and its session with it, before CSoundMan::Terminate
    // is called below.
    CFXMan manager(man.get(), "FX\\");
    ASSERT_NE(manager.GetSession(), nullptr);
    manager.DefineInstance(9, "sonore", 0, 100, 0);
    manager.DefineInstance(8, "sonore", 0, 100, 0);
    manager.DefineInstance(7, "lent", 0, 100, 0);
    ASSERT_TRUE(manager.LoadFX(7, box.get(), 0, false));  // no sound: no group
    EXPECT_EQ(manager.GetSession()->m_Groups.GetCount(), 0);
    ASSERT_TRUE(manager.LoadFX(9, box.get(), 0, false));
    ASSERT_TRUE(manager.LoadFX(8, box.get(), 0, false));
    CFXEffet* sonore = manager.FindEffet("sonore");
    EXPECT_EQ(sonore->GetSoundGroup(), 9);  // numbered by the first instance that needed it
    ASSERT_EQ(manager.GetSession()->m_Groups.GetCount(), 1);
    EXPECT_STREQ(manager.GetSession()->m_Groups.GetHead()->GetName(), "sonore");
    CSoundMan::CSound3D* sound = sonore->GetElement(8, 0)->GetSound();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->m_nVolume, 40);
    EXPECT_EQ(sonore->GetElement(8, 1)->GetSound(), nullptr);
    manager.StartFX(8);
    EXPECT_TRUE(sound->IsPlaying());
    manager.StopFX(8);
    EXPECT_FALSE(sound->IsPlaying());  // a looping sound stops with its element
    // The group carries the number 9 but belongs to the effect: it must outlive instance 9 while
    // instance 8 still uses it, and it goes with the last one.
    manager.ReleaseFX(9);
    EXPECT_EQ(manager.GetSession()->m_Groups.GetCount(), 1);
    manager.ReleaseFX(8);
    EXPECT_EQ(manager.GetSession()->m_Groups.GetCount(), 0);
  }
  CSoundMan::Terminate();
  platform::SetAudioOutput(nullptr);
  platform::ResetSoundSystem(platform::DefaultSoundConfig());
  platform::SetClockMode(platform::ClockMode::Real);
}

TEST_F(EffectManagerTest, TheObjectManagerBuildsRunsAndDeletesItsEffectManager) {
  fx.reset();
  // The effect manager goes first because it was given this object manager. A new one is then
  // built, since Entite.cfg has to be in place before Init.
  man.reset();
  EXPECT_EQ(TheFXMan, nullptr);
  platform::SetClockMode(platform::ClockMode::Virtual);
  // Each [VFX] section becomes an instance definition in file order, so the last one is brule with
  // Taille 80, which is checked below as m_nSize.
  Put(0, "Entite.cfg",
      "SCRIPT_ENTITE\n[Path]\nID 0\nEffet \"FX\\\"\n"
      "[VFX]\nNom \"lent\"\nID 5\nFlags 0\n[VFX]\nNom \"brule\"\nID 6\nFlags 0\nTaille 80\n"
      "[End]\n");
  man = std::make_unique<CObjMan>("", &linkDecor, "OBJETS\\events.txt", nullptr,
                                  FXManFactory(&CreateFXMan));
  ASSERT_TRUE(man->Init());
  auto* manager = dynamic_cast<CFXMan*>(TheFXMan);
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->GetDefinitions().GetCount(), 2);
  EXPECT_EQ(static_cast<CFXInstanceDef*>(manager->GetDefinitions().GetTail())->m_nSize, 80);
  // A character of list 0 wearing a character effect, and a free effect.
  auto* hero = new CEntite(&linkDecor, "perso", 7, type.get(), nullptr, 0, 2, 100, 0.0f, 90.0f,
                           30.0f, -1, -1, fxtest::kGrey, fxtest::kGrey);
  hero->Load(nullptr, nullptr, nullptr, nullptr, nullptr);
  man->AddToList(LIST_CHARACTERS, hero);
  ASSERT_TRUE(man->LoadVFX(6, 7, false));
  ASSERT_TRUE(man->StartVFX(6));
  EXPECT_EQ(hero->m_nVFX, 1);
  ASSERT_TRUE(man->LoadVFX(5));
  std::vector<std::string> calls;
  ASSERT_TRUE(man->RegisterVFXCallback(new RecordingCallback(&calls, 40, 0, 1, 0.0, 6)));
  // The virtual clock does not move by itself, so each Run is given its time step first.
  platform::AdvanceVirtualClock(33333);
  man->Run(nullptr);
  platform::AdvanceVirtualClock(33333);
  man->Run(nullptr);
  // Two runs give one call. The callback has fired but is still registered, which is why removing
  // it below succeeds.
  EXPECT_EQ(calls, std::vector<std::string>{"40@6"});
  EXPECT_TRUE(man->UnregisterVFXCallback(6, 40));  // (instance, callback id) reach the manager
  EXPECT_FALSE(man->VFXDone(6));
  EXPECT_TRUE(man->VFXExists(5));
  // An instance released with its effect, or never loaded, is done for the object manager (a
  // script waiting for it goes on); the effect manager's own answer stays false.
  EXPECT_TRUE(man->ReleaseVFX(5));
  for (int32_t id : {5, 99}) {
    EXPECT_TRUE(man->VFXDone(id)) << id;
    EXPECT_FALSE(manager->IsFXDone(id)) << id;
  }
  // The manager goes before the characters it still holds effects on.
  man.reset();
  platform::SetClockMode(platform::ClockMode::Real);
  EXPECT_EQ(TheFXMan, nullptr);
}

// A character released while it wears an effect (a chapter's characters go when the chapter
// closes) takes the effect's instance with it, and the callbacks waiting for it: the effects that
// run on, and the manager when it goes, never reach the character again.
TEST_F(EffectManagerTest, ACharacterReleasedTakesTheEffectsItWearsWithIt) {
  fx.reset();
  man.reset();
  platform::SetClockMode(platform::ClockMode::Virtual);
  Put(0, "Entite.cfg",
      "SCRIPT_ENTITE\n[Path]\nID 0\nEffet \"FX\\\"\n"
      "[VFX]\nNom \"brule\"\nID 6\nFlags 0\n[VFX]\nNom \"brule\"\nID 8\nFlags 0\n[End]\n");
  man = std::make_unique<CObjMan>("", &linkDecor, "OBJETS\\events.txt", nullptr,
                                  FXManFactory(&CreateFXMan));
  ASSERT_TRUE(man->Init());
  auto* manager = dynamic_cast<CFXMan*>(TheFXMan);
  ASSERT_NE(manager, nullptr);
  CEntite* wearers[2];
  // The characters get ids 7 and 8. Effect 6 goes on the first and effect 8 on the second, both as
  // instances of the one brule effect.
  for (int32_t i = 0; i < 2; ++i) {
    wearers[i] = new CEntite(&linkDecor, "perso", 7 + i, type.get(), nullptr, 0, 2, 100, 0.0f,
                             90.0f, 30.0f, -1, -1, fxtest::kGrey, fxtest::kGrey);
    wearers[i]->Load(nullptr, nullptr, nullptr, nullptr, nullptr);
    man->AddToList(LIST_CHARACTERS, wearers[i]);
  }
  ASSERT_TRUE(man->LoadVFX(6, 7, false));
  ASSERT_TRUE(man->LoadVFX(8, 8, false));
  for (int32_t id : {6, 8}) ASSERT_TRUE(man->StartVFX(id));
  std::vector<std::string> calls;
  ASSERT_TRUE(man->RegisterVFXCallback(new RecordingCallback(&calls, 40, 0, 1, 0.0, 6)));

  // Only one of brule's two instances goes with character 7. The effect stays loaded and keeps
  // running for character 8, so a leftover instance would still be run on a deleted character.
  ASSERT_TRUE(man->ReleaseEntite(LIST_CHARACTERS, 7));
  EXPECT_FALSE(manager->FXExists(6));
  EXPECT_TRUE(man->VFXDone(6));
  EXPECT_FALSE(man->UnregisterVFXCallback(6, 40));  // went with its instance
  EXPECT_TRUE(manager->FXExists(8));                // the other character keeps its own
  // Three more frames give a leftover instance or callback the chance to show itself; calls has to
  // stay empty.
  for (int i = 0; i < 3; ++i) {
    platform::AdvanceVirtualClock(33333);
    man->Run(nullptr);
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(manager->FXExists(8));
  // Instance 8 is still worn here, so this also takes the managers down with an effect in use.
  man.reset();
  platform::SetClockMode(platform::ClockMode::Real);
}

}  // namespace
