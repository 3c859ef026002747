#pragma once
// Sub-dialogues: the units of a conversation. Each is a run of exchanges (lines shown one after
// the other on the player's clicks) with the items, notices, animation, effect and sound around
// them. The dialogue event keeps them in seven lists by type, begins one and steps it every run
// until it reports its end.
#include <cstdint>
#include <memory>

#include "adventure/AdvServices.h"
#include "adventure/DialSeams.h"
#include "adventure/EvtState.h"
#include "adventure/Exchange.h"
#include "common/Node.h"
#include "common/Strn.h"

class CSubDial : public CSubDialBase {
 public:
  enum Types : int32_t { kStand = 0, kRetour = 2, kFin = 3, kSujet = 4, kGive = 5, kUse = 6 };
  enum Status : int32_t { kNotBegun = 0, kRunning = 2, kFinished = 5 };

  // The exchanges are taken over (the list is left empty). An effect that cannot be loaded is
  // dropped with a warning.
  CSubDial(IAdvWorld& world, uint32_t id, int32_t type, int32_t interlocutor, CNodeList& exchanges,
           const char* sound, int32_t volume, uint32_t effect, int32_t baseDoc, int32_t baseJeu,
           bool endsConversation, bool active);
  ~CSubDial() override;

  const char* SoundName() const override { return m_SoundName; }
  void Failed(const char* text) override;

  // False for a finished sub-dialogue (it does not begin again).
  virtual bool Begin(int32_t actor);
  // True while it goes on, false once it has finished.
  virtual bool Step(int32_t actor, float elapsed, bool browse, bool skip);
  // Finishes it at once; only warns when it already was.
  bool Terminate();
  virtual bool Callback(int32_t) { return true; }
  virtual bool HasAnimation() const { return false; }
  virtual bool GetPickHeight(int32_t&) const { return false; }

  bool IsOnce() const { return m_bOnce != 0; }
  bool IsActive() const { return m_bFlag != 0; }
  void SetActive(bool on) { m_bFlag = on ? 1 : 0; }
  bool EndsConversation() const { return m_bEnds != 0; }
  CNodeList& Messages() { return m_Messages; }
  CNodeList& Exchanges() { return m_Exchanges; }

  // The "SubDial" block; the restore reads the keys of the block it stands in.
  bool Save();
  bool Restore();

  int32_t m_nBaseDoc;
  int32_t m_nBaseJeu;
  CStrn m_EffectFrame;
  CStrn m_SoundName;
  int32_t m_nVolume;
  uint32_t m_nEffect;
  uint8_t m_bEnds;
  int32_t m_nStatus = kNotBegun;
  uint8_t m_bOnce = 0;
  uint8_t m_bFirstEc = 0;
  uint32_t m_nCount = 0;

 protected:
  void PlayOnce();
  // Finishes: the notices, the count, Once; false.
  bool Finish(int32_t actor);
  CExchangeList* NextExchange() const;

  IAdvWorld& m_World;
  CNodeList m_Exchanges;
  CExchangeList* m_pCurrent = nullptr;
  CNodeList m_Messages;
};

// Standard line, topic: the base behaviour (a topic asks the interface to check its item first).
class CSDStand : public CSubDial {
 public:
  using CSubDial::CSubDial;
};

class CSDSujet : public CSubDial {
 public:
  using CSubDial::CSubDial;
  bool Begin(int32_t actor) override;
};

// The return and closing lines can play again: finished, they go back to not begun.
class CSDRetour : public CSubDial {
 public:
  using CSubDial::CSubDial;
  bool Step(int32_t actor, float elapsed, bool browse, bool skip) override;
};

class CSDFin : public CSDRetour {
 public:
  using CSDRetour::CSDRetour;
};

// A given object: the hero hands it over with the pick animation of a height.
class CSDGive : public CSubDial {
 public:
  CSDGive(IAdvWorld& world, uint32_t id, int32_t interlocutor, CNodeList& exchanges,
          const char* sound, int32_t volume, uint32_t effect, int32_t baseDoc, int32_t baseJeu,
          bool endsConversation, bool active, int32_t height, int32_t object);
  bool Begin(int32_t actor) override;
  bool Callback(int32_t id) override;
  bool HasAnimation() const override { return true; }
  bool GetPickHeight(int32_t& height) const override;

  int32_t m_nHeight;
  int32_t m_nObject;
  uint8_t m_bAnimDone = 0;
  uint8_t m_bFXDone = 0;

 private:
  CStateCallbacks m_Callbacks;
};

// A used object: the hero's animation, an accessory, an effect and a sound at named states.
class CSDUse : public CSubDial {
 public:
  enum Moment : int32_t {
    kFXBegin = 1000,
    kFXEnd = 2000,
    kLink = 3000,
    kUnlink = 4000,
    kAnim = 5000,
    kSound = 6000
  };
  struct Anim {
    int32_t code;           // automaton event sent to the hero
    const char* state;      // the animation state that ends it
    int32_t accessory;      // undefined: none
    const char* linkState;  // empty: the accessory is put in the hand at once
    const char* unlinkState;
    const char* soundState;  // empty: the sound plays at once
    const char* fxFrame;
    bool fxOnAccessory;
    const char* fxBegin;  // empty: the effect starts at once
    const char* fxEnd;
  };
  CSDUse(IAdvWorld& world, uint32_t id, int32_t interlocutor, CNodeList& exchanges,
         const char* sound, int32_t volume, uint32_t effect, int32_t baseDoc, int32_t baseJeu,
         bool endsConversation, bool active, const Anim& anim);
  bool Begin(int32_t actor) override;
  bool Callback(int32_t id) override;
  bool HasAnimation() const override { return true; }

  int32_t m_nCode;
  CStrn m_AnimState, m_LinkState, m_UnlinkState, m_SoundState, m_FXBegin, m_FXEnd;
  int32_t m_nAccessory;
  uint8_t m_bFXOnAccessory;
  // Reached: link, unlink, effect begin, effect end, animation, sound.
  uint8_t m_bMoments[6] = {};

 private:
  CStateCallbacks m_Callbacks;
};
