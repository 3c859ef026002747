// The external commands and variables of the scripts, registered per domain in their fixed
// order. Each handler only converts its argument words and asks its engine.
#include "common/Log.h"
#include "interp/Command.h"
#include "interp/Engines.h"
#include "interp/Interp.h"

// Register indexes this table with a Domain value, so the order here must match that enum entry
// for entry. Three letters and the terminating zero fill the four chars of a row.
const char interp::kDomains[interp::kDomainCount][4] = {
    "SYS", "NAR", "OBJ", "EVT", "DLG", "INV", "BDC", "BJE", "INT", "CAM",
    "DOO", "COL", "VFX", "TRG", "TIM", "SND", "FIG", "DEC", "MCO"};

namespace {

// Each value is an index, both into kDomains and into the interpreter's command and variable
// tables. They run from SYS = 0 to MCO = 18, which is why a new domain needs a name at the same
// position and a larger kDomainCount.
enum Domain : int32_t {
  SYS,
  NAR,
  OBJ,
  EVT,
  DLG,
  INV,
  BDC,
  BJE,
  INT,
  CAM,
  DOO,
  COL,
  VFX,
  TRG,
  TIM,
  SND,
  FIG,
  DEC,
  MCO
};

// Stands for an id that is not given: the loading and game-base handlers fill engine parameters
// with it, and EVT SUBSEL returns it when the event does not exist.
[[maybe_unused]] constexpr uint32_t U = interp::kUndefined;
// The two values of Register's command parameter. They decide which table an entry goes into, so a
// keyword can exist once as a variable and once as a command.
constexpr bool kVar = false;
constexpr bool kCmd = true;

// The handler's parameters: the interpreter, the scope level, the arguments.
#define HANDLER                                                  \
  []([[maybe_unused]] CInterp & in, [[maybe_unused]] int32_t lv, \
     [[maybe_unused]] const CArg* a) -> uint32_t

// Handlers return a 32-bit word, so a yes/no answer reaches the script as exactly 1 or 0.
inline uint32_t B(bool value) { return value ? 1u : 0u; }
// The two ways a flag argument is read.
inline bool NonZero(const CArg& arg) { return arg.n != 0; }
// Stricter than NonZero: an argument of 2 is true there and false here. Exchanging the two changes
// the outcome for scripts that pass anything but 0 or 1.
inline bool IsOne(const CArg& arg) { return arg.n == 1; }
// A text argument; a number where a text is expected reads as the empty text.
inline const char* Text(const CArg& arg) { return arg.s ? arg.s : ""; }

// Reads a[0] and a[1], so its keywords are registered with two arguments. The slot comes from the
// keyword, not from the script: 0 ENMAING, 1 ENMAIND, 2 SURDOS, 3 SURTETE, 4 SURCARQUOIS, 5
// SURARC, 6 SURMEDAILLON.
uint32_t Attach(CInterp& in, const CArg* a, uint32_t slot) {
  in.GetGEngine().AttachMain(a[0].n, a[1].n, slot);
  return 0;
}
// Needs only a[0]. The slot has to be the one the matching Attach keyword uses, for example 4 for
// both SURCARQUOIS and SUPCARQUOIS.
uint32_t Detach(CInterp& in, const CArg* a, uint32_t slot) {
  in.GetGEngine().DetachMain(a[0].n, slot);
  return 0;
}
// Forwards the first two arguments unchanged. The third is left to the caller, because the
// enabling keywords pass it as value while the RESET ones pass it as value2.
uint32_t Dial(CInterp& in, const CArg* a, uint32_t code, uint32_t value, uint32_t value2) {
  in.GetAEngine().DialCommand(a[0].n, a[1].n, code, value, value2);
  return 0;
}

// The result can be null for an unknown id, so callers test it before use.
IAdvEvent* FindEvent(CInterp& in, uint32_t id) { return in.GetAEngine().GetEvent(id); }

// Returns 0 whether or not the event exists; a script cannot see the difference, and only the
// trace reports a missing event.
uint32_t EnableEvent(CInterp& in, uint32_t id, bool enable) {
  IAdvEvent* event = FindEvent(in, id);
  if (!event) {
    // The literal is broken after \xE9 because a hex escape takes in every hex digit that follows,
    // and the c of "chec" is one. Joined together they would form a different, too large escape.
    // The later \xE9 needs no break, since v and n are not hex digits.
    Trace(
        "** WARNING: \xE9"
        "chec CSrvEvt::EnableEvent (%u, %s) : \xE9v\xE9nement inexistant...\n",
        id, enable ? "true" : "false");
    return 0;
  }
  event->Enable(enable);
  return 0;
}

// Unlike EnableEvent, this hands the event's own answer back to the script. A result of 0
// therefore means either that the event is missing, which is traced, or that it answered false.
uint32_t EnableSubEvent(CInterp& in, uint32_t id, uint32_t sub, bool enable) {
  IAdvEvent* event = FindEvent(in, id);
  if (!event) {
    Trace(
        "** WARNING: \xE9"
        "chec CSrvEvt::EnableSubEvent(%u, %u, %s) : \xE9v\xE9nement "
        "inexistant...\n",
        id, sub, enable ? "true" : "false");
    return 0;
  }
  return B(event->EnableSubEvent(sub, enable));
}

// The order of the tests matters: the stream pointer may be null, and the channel is asked for its
// state only once the stream is initialized. Without a stream the answer is 0. Only channel 1 is
// looked at.
uint32_t MusicStreaming(CInterp& in) {
  ISndStream* sound = in.GetSndStream();
  return B(sound && sound->IsInitialized() && sound->GetChannelState(1) == ISndStream::kPlaying);
}

// A named function instead of a lambda, because two registrations below share it. Its parameters
// must keep the types of CCommand::Handler.
uint32_t FixCamera(CInterp& in, int32_t, const CArg*) { return B(in.GetGEngine().FixCamera()); }

}  // namespace

// Commands and variables live in separate tables, so the same keyword in both does not clash:
// COMMENT, ENMAIND and PAUSE each appear twice that way. The domain must lie in 0 to 18, as it
// indexes the table arrays and kDomains without a check. The new node is handed to the list and no
// other pointer to it is kept here.
void CInterp::Register(int32_t domain, const char* name, int32_t argCount, bool command,
                       CCommand::Handler handler) {
  CNodeList& table = command ? m_CmdTable[domain] : m_VarTable[domain];
  table.Insert(new CCommand(name, interp::kDomains[domain], argCount, command, handler));
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// Handler; whatever they need comes in through in, lv and a. They read a[] unchecked, so the
// registered count must exceed the highest index used: LOADMAINGD reads up to a[7] and is
// registered with 8. With a count of 0 the array may be null, and such a handler must not touch
// it.
void CInterp::RegisterCommands() {
  // ---- System, narration, game bases, interface ----
  Register(
      SYS, "CDNUM", 0, kVar, HANDLER { return 1; });
  // The argument is accepted and ignored, so the CDNUM variable still reads 1 afterwards.
  Register(
      SYS, "CDNUM", 1, kCmd, HANDLER { return 0; });
  Register(
      SYS, "SHOWCURSOR", 1, kCmd, HANDLER {
        in.GetGEngine().ShowCursor(NonZero(a[0]));
        return 0;
      });
  Register(
      SYS, "MOUSEACTIVATE", 1, kCmd, HANDLER {
        in.GetGEngine().MouseActivate(NonZero(a[0]));
        return 0;
      });
  Register(
      SYS, "AUTOSAVE", 0, kCmd, HANDLER {
        in.GetAEngine().RequestAutoSave();
        return 0;
      });

  // Compares with U and not with 0, so a current subtitle whose id is 0 still counts as a comment.
  Register(
      NAR, "COMMENT", 0, kVar, HANDLER { return B(in.GetAEngine().CurrentSubTitle() != U); });
  Register(
      NAR, "COMMENT", 2, kCmd, HANDLER {
        in.GetAEngine().Comment(a[0].n, a[1].n);
        return 0;
      });

  // ---- Characters and objects ----
  Register(
      OBJ, "ACTIVE", 1, kVar, HANDLER { return B(in.GetAEngine().PersoActive(a[0].n)); });
  // The second parameter is a slot number as in Attach: 0 here, 1 for ENMAIND and 3 for SURTETE,
  // the same slots their command forms fill. Changing one side alone would make the variable ask
  // about another slot.
  Register(
      OBJ, "ENMAING", 1, kVar, HANDLER { return B(in.GetGEngine().AccessMain(a[0].n, 0)); });
  Register(
      OBJ, "ENMAIND", 1, kVar, HANDLER { return B(in.GetGEngine().AccessMain(a[0].n, 1)); });
  // Takes no slot, unlike its neighbours, and goes through a different engine query.
  Register(
      OBJ, "ENMAIN", 1, kVar, HANDLER { return B(in.GetGEngine().AccessLinked(a[0].n)); });
  Register(
      OBJ, "SURTETE", 1, kVar, HANDLER { return B(in.GetGEngine().AccessMain(a[0].n, 3)); });

  // The 0 returned here and by similar handlers is a fixed value, not a report of failure;
  // handlers that have an engine answer to pass on wrap it in B.
  Register(
      OBJ, "RANGEARC", 1, kCmd, HANDLER {
        in.GetGEngine().RangeArc(a[0].n);
        return 0;
      });
  Register(
      OBJ, "PRENDARC", 1, kCmd, HANDLER {
        in.GetGEngine().PrendArc(a[0].n, true);
        return 0;
      });
  // The fixed -1 sits between the two script arguments, so a[1] becomes the engine's third
  // parameter.
  Register(
      OBJ, "FORCEPAUSE", 2, kCmd, HANDLER {
        in.GetGEngine().ForcePause(a[0].n, -1, NonZero(a[1]));
        return 0;
      });
  Register(
      OBJ, "SETOBJTYPE", 2, kCmd, HANDLER {
        in.GetGEngine().SetEntiteObjType(a[0].n, a[1].n);
        return 0;
      });
  // Text replaces a null pointer by an empty string, so a script that passes a number sends the
  // engine an empty state name and not a null.
  Register(
      OBJ, "SETSTATE", 2, kCmd, HANDLER {
        in.GetGEngine().SetEntiteState(a[0].n, Text(a[1]));
        return 0;
      });
  // Gathers a[1] to a[6] into one array after the id in a[0], which makes the seven arguments. The
  // array is local, so its address is good only for the duration of the call.
  Register(
      OBJ, "AMBIENT", 7, kCmd, HANDLER {
        const uint32_t six[6] = {a[1].n, a[2].n, a[3].n, a[4].n, a[5].n, a[6].n};
        return B(in.GetAEngine().SetEntiteAmbient(a[0].n, six));
      });
  Register(
      OBJ, "DIFFUSE", 2, kCmd,
      HANDLER { return B(in.GetAEngine().SetEntiteDiffuse(a[0].n, a[1].n)); });
  Register(
      OBJ, "VISEEACTIVE", 2, kCmd,
      HANDLER { return B(in.GetAEngine().ViseeActive(a[0].n, NonZero(a[1]))); });
  Register(
      OBJ, "ILLUMINE", 2, kCmd,
      HANDLER { return B(in.GetAEngine().IllumineEntite(a[0].n, NonZero(a[1]))); });
  Register(
      OBJ, "AATARGET", 2, kCmd, HANDLER { return B(in.GetAEngine().SetAATarget(a[0].n, a[1].n)); });
  // DISABLE and ENABLE are one engine call with opposite flags; SHOW and HIDE below have a call
  // each.
  Register(
      OBJ, "DISABLE", 1, kCmd, HANDLER { return B(in.GetAEngine().EnablePerso(a[0].n, false)); });
  Register(
      OBJ, "ENABLE", 1, kCmd, HANDLER { return B(in.GetAEngine().EnablePerso(a[0].n, true)); });
  Register(
      OBJ, "SHOW", 1, kCmd, HANDLER { return B(in.GetAEngine().ShowPerso(a[0].n)); });
  Register(
      OBJ, "HIDE", 1, kCmd, HANDLER { return B(in.GetAEngine().HidePerso(a[0].n)); });
  // Shares its keyword with the one-argument variable above. This one is a command with two
  // arguments and attaches in slot 1, the slot the variable asks about.
  Register(
      OBJ, "ENMAIND", 2, kCmd, HANDLER { return Attach(in, a, 1); });
  Register(
      OBJ, "SUPMAIND", 1, kCmd, HANDLER { return Detach(in, a, 1); });
  Register(
      OBJ, "ENMAING", 2, kCmd, HANDLER { return Attach(in, a, 0); });
  Register(
      OBJ, "SUPMAING", 1, kCmd, HANDLER { return Detach(in, a, 0); });
  Register(
      OBJ, "SURTETE", 2, kCmd, HANDLER { return Attach(in, a, 3); });
  Register(
      OBJ, "SUPTETE", 1, kCmd, HANDLER { return Detach(in, a, 3); });
  // Slots 2, 4, 5 and 6 are set and cleared by the commands from here on, and no variable in this
  // domain reads them.
  Register(
      OBJ, "SURDOS", 2, kCmd, HANDLER { return Attach(in, a, 2); });
  Register(
      OBJ, "SUPDOS", 1, kCmd, HANDLER { return Detach(in, a, 2); });
  Register(
      OBJ, "SURCARQUOIS", 2, kCmd, HANDLER { return Attach(in, a, 4); });
  Register(
      OBJ, "SUPCARQUOIS", 1, kCmd, HANDLER { return Detach(in, a, 4); });
  Register(
      OBJ, "SURARC", 2, kCmd, HANDLER { return Attach(in, a, 5); });
  Register(
      OBJ, "SUPARC", 1, kCmd, HANDLER { return Detach(in, a, 5); });
  Register(
      OBJ, "SURMEDAILLON", 2, kCmd, HANDLER { return Attach(in, a, 6); });
  Register(
      OBJ, "SUPMEDAILLON", 1, kCmd, HANDLER { return Detach(in, a, 6); });
  // The four LOAD forms end in the same engine call. The fourth and fifth id parameters are
  // optional and are filled with U when the keyword has no argument for them; here both are. The
  // last three arguments are flags, true only for exactly 1.
  Register(
      OBJ, "LOAD", 6, kCmd, HANDLER {
        return B(in.GetAEngine().LoadPerso(lv, a[0].n, a[1].n, a[2].n, U, U, IsOne(a[3]),
                                           IsOne(a[4]), IsOne(a[5])));
      });
  // The extra id goes into the fourth id parameter and moves the flags one place up, from
  // a[3]..a[5] to a[4]..a[6].
  Register(
      OBJ, "LOADMAING", 7, kCmd, HANDLER {
        return B(in.GetAEngine().LoadPerso(lv, a[0].n, a[1].n, a[2].n, a[3].n, U, IsOne(a[4]),
                                           IsOne(a[5]), IsOne(a[6])));
      });
  // Same count as LOADMAING, but a[3] lands in the fifth id parameter. LOADMAIND 5 6 7 8 1 0 1
  // becomes LoadPerso(lv, 5, 6, 7, U, 8, true, false, true).
  Register(
      OBJ, "LOADMAIND", 7, kCmd, HANDLER {
        return B(in.GetAEngine().LoadPerso(lv, a[0].n, a[1].n, a[2].n, U, a[3].n, IsOne(a[4]),
                                           IsOne(a[5]), IsOne(a[6])));
      });
  // Both optional ids are given, so the flags begin at a[5] and the count rises to 8.
  Register(
      OBJ, "LOADMAINGD", 8, kCmd, HANDLER {
        return B(in.GetAEngine().LoadPerso(lv, a[0].n, a[1].n, a[2].n, a[3].n, a[4].n, IsOne(a[5]),
                                           IsOne(a[6]), IsOne(a[7])));
      });
  Register(
      OBJ, "LOADACCESS", 2, kCmd,
      HANDLER { return B(in.GetAEngine().LoadAccess(lv, a[0].n, IsOne(a[1]))); });
  Register(
      OBJ, "UNLOAD", 1, kCmd, HANDLER { return B(in.GetAEngine().UnloadPerso(a[0].n)); });
  // Passes the scope level as LOADACCESS does, whereas UNLOAD needs only the id.
  Register(
      OBJ, "UNLOADACCESS", 1, kCmd,
      HANDLER { return B(in.GetAEngine().UnloadAccess(lv, a[0].n)); });
  // The script gives the id first and the text second; the engine takes them the other way round.
  Register(
      OBJ, "SENDEVENT", 2, kCmd,
      HANDLER { return B(in.GetAEngine().SendEvent(Text(a[1]), a[0].n)); });
  Register(
      OBJ, "ORIENTE", 2, kCmd, HANDLER {
        in.GetGEngine().BeginOrientationEntiteVersEntite(a[0].n, a[1].n);
        return 0;
      });
  Register(
      OBJ, "ORIENTEBOX", 2, kCmd, HANDLER {
        in.GetGEngine().BeginOrientationEntiteVersBox(a[0].n, a[1].n);
        return 0;
      });
  Register(
      OBJ, "MOVETOBOX", 2, kCmd, HANDLER { return B(in.GetAEngine().MoveToBox(a[0].n, a[1].n)); });
  Register(
      OBJ, "MOVETOOBJ", 2, kCmd, HANDLER { return B(in.GetAEngine().MoveToObj(a[0].n, a[1].n)); });
  // The plain GOTO forms and their NEAR forms share an engine call, with 0 in place of the
  // distance-like third argument. GOTOBOX 5 9 1 calls EntiteGoBox(5, 9, 0, 1), and GOTOBOXNEAR 5 9
  // 200 1 calls EntiteGoBox(5, 9, 200, 1). B(IsOne()) reduces the last argument to 0 or 1, so a 2
  // arrives as 0.
  Register(
      OBJ, "GOTOBOX", 3, kCmd, HANDLER {
        in.GetGEngine().EntiteGoBox(a[0].n, a[1].n, 0, B(IsOne(a[2])));
        return 0;
      });
  Register(
      OBJ, "GOTOBOXNEAR", 4, kCmd, HANDLER {
        in.GetGEngine().EntiteGoBox(a[0].n, a[1].n, a[2].n, B(IsOne(a[3])));
        return 0;
      });
  // Follows the GOTOBOX pattern with another engine call; the flag is again the last argument,
  // a[2] here and a[3] in the NEAR form.
  Register(
      OBJ, "GOTOIBOX", 3, kCmd, HANDLER {
        in.GetGEngine().EntiteGoIBox(a[0].n, a[1].n, 0, B(IsOne(a[2])));
        return 0;
      });
  Register(
      OBJ, "GOTOIBOXNEAR", 4, kCmd, HANDLER {
        in.GetGEngine().EntiteGoIBox(a[0].n, a[1].n, a[2].n, B(IsOne(a[3])));
        return 0;
      });
  Register(
      OBJ, "GOTOOBJ", 3, kCmd, HANDLER {
        in.GetGEngine().EntiteGoEntite(a[0].n, a[1].n, 0, B(IsOne(a[2])));
        return 0;
      });
  Register(
      OBJ, "GOTOOBJNEAR", 4, kCmd, HANDLER {
        in.GetGEngine().EntiteGoEntite(a[0].n, a[1].n, a[2].n, B(IsOne(a[3])));
        return 0;
      });
  // Three on/off pairs follow, each with its own engine call and the flag fixed by the keyword, so
  // the script passes only the id.
  Register(
      OBJ, "ENABLECOLLIOBJ", 1, kCmd,
      HANDLER { return B(in.GetAEngine().EnableColliEnt(a[0].n, true)); });
  Register(
      OBJ, "DISABLECOLLIOBJ", 1, kCmd,
      HANDLER { return B(in.GetAEngine().EnableColliEnt(a[0].n, false)); });
  Register(
      OBJ, "ENABLECOLLIDEC", 1, kCmd,
      HANDLER { return B(in.GetAEngine().EnableColliDec(a[0].n, true)); });
  Register(
      OBJ, "DISABLECOLLIDEC", 1, kCmd,
      HANDLER { return B(in.GetAEngine().EnableColliDec(a[0].n, false)); });
  Register(
      OBJ, "ENABLECOLLIBOX", 1, kCmd,
      HANDLER { return B(in.GetAEngine().EnableColliBox(a[0].n, true)); });
  Register(
      OBJ, "DISABLECOLLIBOX", 1, kCmd,
      HANDLER { return B(in.GetAEngine().EnableColliBox(a[0].n, false)); });
  // Takes the scope level and two ids, unlike the collision switches above.
  Register(
      OBJ, "ENABLEDECF", 2, kCmd,
      HANDLER { return B(in.GetAEngine().EnableObjetDecor(lv, a[0].n, a[1].n, true)); });
  Register(
      OBJ, "DISABLEDECF", 2, kCmd,
      HANDLER { return B(in.GetAEngine().EnableObjetDecor(lv, a[0].n, a[1].n, false)); });

  // ---- Events, dialogues, inventories ----
  Register(
      EVT, "SUBSEL", 1, kVar, HANDLER {
        IAdvEvent* event = FindEvent(in, a[0].n);
        if (!event) {
          Trace(
              "** WARNING: \xE9"
              "chec CSrvEvt::EventSubSelection (%u) : \xE9v\xE9nement "
              "inexistant...\n",
              a[0].n);
          // A missing event reads as U and not as 0, which keeps it distinct from a sub-selection
          // of 0.
          return U;
        }
        return event->GetSubSelection();
      });
  Register(
      EVT, "ENABLE", 1, kCmd, HANDLER { return EnableEvent(in, a[0].n, true); });
  Register(
      EVT, "DISABLE", 1, kCmd, HANDLER { return EnableEvent(in, a[0].n, false); });
  // These two return the event's answer, while ENABLE and DISABLE above return 0 in every case.
  Register(
      EVT, "ENABLESUB", 2, kCmd, HANDLER { return EnableSubEvent(in, a[0].n, a[1].n, true); });
  Register(
      EVT, "DISABLESUB", 2, kCmd, HANDLER { return EnableSubEvent(in, a[0].n, a[1].n, false); });

  // The one dialogue command here that looks the event up first; for an unknown id it returns 0
  // without a trace and sends nothing. Dial returns 0 as well, so the script sees no difference.
  // Its third argument is reduced to 0 or 1 before it is sent.
  Register(
      DLG, "SETONCE", 3, kCmd, HANDLER {
        if (!FindEvent(in, a[0].n)) return 0;
        return Dial(in, a, 40, B(IsOne(a[2])), 0);
      });
  // In the ENABLE and DISABLE pairs from here to DISABLESTD the disabling code is the enabling
  // code plus one: 13 and 14 here, 4 and 5 for RET. The third script argument goes out as value,
  // and value2 stays 0.
  Register(
      DLG, "ENABLEFIN", 3, kCmd, HANDLER { return Dial(in, a, 13, a[2].n, 0); });
  Register(
      DLG, "DISABLEFIN", 3, kCmd, HANDLER { return Dial(in, a, 14, a[2].n, 0); });
  Register(
      DLG, "ENABLEGIV", 3, kCmd, HANDLER { return Dial(in, a, 19, a[2].n, 0); });
  Register(
      DLG, "DISABLEGIV", 3, kCmd, HANDLER { return Dial(in, a, 20, a[2].n, 0); });
  Register(
      DLG, "ENABLERET", 3, kCmd, HANDLER { return Dial(in, a, 4, a[2].n, 0); });
  Register(
      DLG, "DISABLERET", 3, kCmd, HANDLER { return Dial(in, a, 5, a[2].n, 0); });
  Register(
      DLG, "ENABLESUJ", 3, kCmd, HANDLER { return Dial(in, a, 15, a[2].n, 0); });
  Register(
      DLG, "DISABLESUJ", 3, kCmd, HANDLER { return Dial(in, a, 16, a[2].n, 0); });
  Register(
      DLG, "ENABLEUSE", 3, kCmd, HANDLER { return Dial(in, a, 17, a[2].n, 0); });
  Register(
      DLG, "DISABLEUSE", 3, kCmd, HANDLER { return Dial(in, a, 18, a[2].n, 0); });
  Register(
      DLG, "ENABLESTD", 3, kCmd, HANDLER { return Dial(in, a, 11, a[2].n, 0); });
  Register(
      DLG, "DISABLESTD", 3, kCmd, HANDLER { return Dial(in, a, 12, a[2].n, 0); });
  // The RESET commands share code 37 and tell their targets apart by value: 0 STD, 2 RET, 3 FIN, 4
  // SUJ, 5 GIV, 6 USE. The script's third argument therefore moves to value2: RESETGIV 7 2 9 sends
  // DialCommand(7, 2, 37, 5, 9).
  Register(
      DLG, "RESETFIN", 3, kCmd, HANDLER { return Dial(in, a, 37, 3, a[2].n); });
  Register(
      DLG, "RESETGIV", 3, kCmd, HANDLER { return Dial(in, a, 37, 5, a[2].n); });
  Register(
      DLG, "RESETRET", 3, kCmd, HANDLER { return Dial(in, a, 37, 2, a[2].n); });
  Register(
      DLG, "RESETSUJ", 3, kCmd, HANDLER { return Dial(in, a, 37, 4, a[2].n); });
  Register(
      DLG, "RESETUSE", 3, kCmd, HANDLER { return Dial(in, a, 37, 6, a[2].n); });
  Register(
      DLG, "RESETSTD", 3, kCmd, HANDLER { return Dial(in, a, 37, 0, a[2].n); });

  // The last two arguments change places on the way to the engine: OWN 1 2 3 calls
  // HasItemInvent(1, 3, 2). REM and PUT do the same.
  Register(
      INV, "OWN", 3, kVar,
      HANDLER { return B(in.GetAEngine().HasItemInvent(a[0].n, a[2].n, a[1].n)); });
  // OWN with the player as first argument. The id is fetched at each call and not at registration,
  // so the answer follows whoever is the player at that moment. The two script arguments are
  // swapped as in OWN.
  Register(
      INV, "OWNPL", 2, kVar, HANDLER {
        IAEngine& adv = in.GetAEngine();
        return B(adv.HasItemInvent(static_cast<uint32_t>(adv.GetPlayerID()), a[1].n, a[0].n));
      });
  // Both arguments keep their order here; only the calls that also name an item swap theirs.
  Register(
      INV, "EXIST", 2, kVar, HANDLER { return B(in.GetAEngine().HasInvent(a[0].n, a[1].n)); });
  Register(
      INV, "EXISTPL", 1, kVar, HANDLER {
        IAEngine& adv = in.GetAEngine();
        return B(adv.HasInvent(static_cast<uint32_t>(adv.GetPlayerID()), a[0].n));
      });
  Register(
      INV, "REM", 3, kCmd,
      HANDLER { return B(in.GetAEngine().RemItemInvent(a[0].n, a[2].n, a[1].n)); });
  // Swaps its arguments and differs from PUTPLQ only in the final flag, false here and true there.
  Register(
      INV, "PUTPL", 2, kCmd,
      HANDLER { return B(in.GetAEngine().PutItemPlayer(a[1].n, a[0].n, false)); });
  Register(
      INV, "PUTPLQ", 2, kCmd,
      HANDLER { return B(in.GetAEngine().PutItemPlayer(a[1].n, a[0].n, true)); });
  Register(
      INV, "REMPL", 2, kCmd, HANDLER { return B(in.GetAEngine().RemItemPlayer(a[1].n, a[0].n)); });
  // ADD and DEL pass their two arguments in script order, unlike PUTPL and REMPL, which swap them.
  Register(
      INV, "ADD", 2, kCmd, HANDLER { return B(in.GetAEngine().AddItem(a[0].n, a[1].n)); });
  Register(
      INV, "DEL", 2, kCmd, HANDLER { return B(in.GetAEngine().DelItem(a[0].n, a[1].n)); });
  Register(
      INV, "PUT", 3, kCmd,
      HANDLER { return B(in.GetAEngine().AddItemInvent(a[0].n, a[2].n, a[1].n)); });

  Register(
      BDC, "ENABLE", 1, kCmd, HANDLER {
        in.GetAEngine().ActivateBaseDoc(a[0].n);
        return 0;
      });

  Register(
      BJE, "ENABLE", 1, kCmd, HANDLER { return 0; });
  // BASIC, EVENT and SUBEVENT are one call with one, two or three ids, and U takes the place of
  // those not given.
  Register(
      BJE, "BASIC", 1, kCmd, HANDLER {
        in.GetAEngine().ActivateBaseJeu(a[0].n, U, U, false, false);
        return 0;
      });
  Register(
      BJE, "EVENT", 2, kCmd, HANDLER {
        in.GetAEngine().ActivateBaseJeu(a[0].n, a[1].n, U, false, false);
        return 0;
      });
  Register(
      BJE, "SUBEVENT", 3, kCmd, HANDLER {
        in.GetAEngine().ActivateBaseJeu(a[0].n, a[1].n, a[2].n, false, false);
        return 0;
      });
  // The same ids as EVENT, but with the last flag set, so the two keywords are not
  // interchangeable.
  Register(
      BJE, "CTR", 2, kCmd, HANDLER {
        in.GetAEngine().ActivateBaseJeu(a[0].n, a[1].n, U, false, true);
        return 0;
      });

  Register(
      INT, "CONTROL", 1, kCmd, HANDLER { return B(in.GetAEngine().ControlPerso(a[0].n)); });
  Register(
      INT, "GOZI", 2, kCmd, HANDLER {
        in.GetGEngine().GoZI(a[0].n, a[1].n, 0);
        return 0;
      });

  // ---- Cameras, doors, exits, decor, collision objects ----
  Register(
      CAM, "LOCKED", 0, kVar, HANDLER { return B(in.GetGEngine().CameraLocked()); });
  Register(
      CAM, "FIXED", 0, kVar, HANDLER { return B(in.GetGEngine().CameraFixed()); });
  Register(
      CAM, "ACTIVE", 1, kVar, HANDLER { return B(in.GetGEngine().CameraActive(a[0].n)); });
  Register(
      CAM, "TRIGACTIVE", 1, kVar,
      HANDLER { return B(in.GetGEngine().CameraTriggerActive(a[0].n)); });
  Register(
      CAM, "TRACK", 1, kCmd, HANDLER {
        in.GetAEngine().Track(a[0].n);
        return 0;
      });
  Register(
      CAM, "LOCK", 0, kCmd, HANDLER { return B(in.GetGEngine().LockCamera()); });
  Register(
      CAM, "UNLOCK", 0, kCmd, HANDLER { return B(in.GetGEngine().UnlockCamera()); });
  Register(CAM, "FIX", 0, kCmd, FixCamera);
  Register(
      CAM, "UNFIX", 0, kCmd, HANDLER { return B(in.GetGEngine().UnfixCamera()); });
  Register(CAM, "FIX", 0, kCmd, FixCamera);  // registered twice; look-up finds the first
  // The fixed -1 takes the engine's second parameter, as in the four camera switches below, so the
  // script's second argument arrives third.
  Register(
      CAM, "FORCE", 2, kCmd,
      HANDLER { return B(in.GetGEngine().ForceCamera(a[0].n, -1, IsOne(a[1]))); });
  Register(
      CAM, "ENABLE", 1, kCmd, HANDLER { return B(in.GetGEngine().EnableCamera(a[0].n, -1)); });
  Register(
      CAM, "DISABLE", 1, kCmd, HANDLER { return B(in.GetGEngine().DisableCamera(a[0].n, -1)); });
  Register(
      CAM, "ENABLETRIG", 1, kCmd,
      HANDLER { return B(in.GetGEngine().EnableCameraTrigger(a[0].n, -1)); });
  Register(
      CAM, "DISABLETRIG", 1, kCmd,
      HANDLER { return B(in.GetGEngine().DisableCameraTrigger(a[0].n, -1)); });
  Register(
      CAM, "RETARGET", 1, kCmd, HANDLER { return B(in.GetGEngine().RetargetCamera(IsOne(a[0]))); });

  Register(
      DOO, "LOCKED", 2, kVar, HANDLER { return B(in.GetAEngine().DoorLocked(a[0].n, a[1].n)); });
  // The commands that change a door pass the scope level on; the LOCKED variable asks without it.
  Register(
      DOO, "LOCK", 2, kCmd, HANDLER { return B(in.GetAEngine().LockDoor(lv, a[0].n, a[1].n)); });
  Register(
      DOO, "UNLOCK", 2, kCmd,
      HANDLER { return B(in.GetAEngine().UnlockDoor(lv, a[0].n, a[1].n)); });
  // The third argument counts as true only when it is exactly 1, here and in CLOSE.
  Register(
      DOO, "OPEN", 3, kCmd,
      HANDLER { return B(in.GetAEngine().OpenDoor(lv, a[0].n, a[1].n, IsOne(a[2]))); });
  Register(
      DOO, "CLOSE", 3, kCmd,
      HANDLER { return B(in.GetAEngine().CloseDoor(lv, a[0].n, a[1].n, IsOne(a[2]))); });

  // ---- Effects ----
  Register(
      VFX, "DONE", 1, kVar, HANDLER { return B(in.GetAEngine().VFXDone(a[0].n)); });
  Register(
      VFX, "PAUSED", 1, kVar, HANDLER { return B(in.GetAEngine().VFXPaused(a[0].n)); });
  Register(
      VFX, "START", 1, kCmd, HANDLER { return B(in.GetAEngine().StartVFX(a[0].n)); });
  Register(
      VFX, "STOP", 1, kCmd, HANDLER { return B(in.GetAEngine().StopVFX(a[0].n)); });
  Register(
      VFX, "PAUSE", 1, kCmd, HANDLER { return B(in.GetAEngine().PauseVFX(a[0].n)); });
  Register(
      VFX, "RESUME", 1, kCmd, HANDLER { return B(in.GetAEngine().ResumeVFX(a[0].n)); });
  Register(
      VFX, "LOAD", 3, kCmd, HANDLER { return B(in.GetAEngine().LoadVFX(lv, a[0].n, a[1].n)); });
  Register(
      VFX, "LOADBOX", 4, kCmd,
      HANDLER { return B(in.GetAEngine().LoadVFXBox(lv, a[0].n, a[1].n, a[2].n, IsOne(a[3]))); });
  // The third argument is a text, and a number in its place reaches the engine as an empty string.
  Register(
      VFX, "LOADLINK", 4, kCmd, HANDLER {
        return B(in.GetAEngine().LoadVFXLink(lv, a[0].n, a[1].n, Text(a[2]), IsOne(a[3])));
      });
  Register(
      VFX, "UNLOAD", 1, kCmd, HANDLER { return B(in.GetAEngine().UnloadVFX(a[0].n)); });
  Register(
      VFX, "LOADFLOAT", 1, kCmd, HANDLER { return B(in.GetAEngine().LoadVFXFloat(lv, a[0].n)); });
  Register(
      VFX, "LINK", 3, kCmd,
      HANDLER { return B(in.GetAEngine().LinkVFX(a[0].n, a[1].n, Text(a[2]))); });
  Register(
      VFX, "UNLINK", 2, kCmd, HANDLER { return B(in.GetAEngine().UnlinkVFX(a[0].n, a[1].n)); });

  // Both keywords use EnableExitMod and differ only in the flag they fix.
  Register(
      TRG, "DISABLESM", 2, kCmd,
      HANDLER { return B(in.GetAEngine().EnableExitMod(lv, a[0].n, a[1].n, false)); });
  Register(
      TRG, "ENABLESM", 2, kCmd,
      HANDLER { return B(in.GetAEngine().EnableExitMod(lv, a[0].n, a[1].n, true)); });

  // ---- Timers ----
  Register(
      TIM, "ACTIVE", 1, kVar, HANDLER { return B(in.GetGEngine().TimerRunning(a[0].n)); });
  // PAUSE exists again below as a command with the same argument count. Only the kVar or kCmd flag
  // separates them: this one asks, the other one pauses.
  Register(
      TIM, "PAUSE", 1, kVar, HANDLER { return B(in.GetGEngine().TimerPaused(a[0].n)); });
  // Returned as it comes, without B, because the script needs the number itself.
  Register(
      TIM, "VALUE", 1, kVar, HANDLER { return in.GetGEngine().TimerValue(a[0].n); });
  Register(
      TIM, "ADD", 1, kCmd, HANDLER {
        in.GetGEngine().CreateTimer(a[0].n);
        return 0;
      });
  Register(
      TIM, "DEL", 1, kCmd, HANDLER {
        in.GetGEngine().ReleaseTimer(a[0].n);
        return 0;
      });
  Register(
      TIM, "START", 1, kCmd, HANDLER {
        in.GetGEngine().StartTimer(a[0].n);
        return 0;
      });
  Register(
      TIM, "STOP", 1, kCmd, HANDLER {
        in.GetGEngine().StopTimer(a[0].n);
        return 0;
      });
  Register(
      TIM, "PAUSE", 1, kCmd, HANDLER {
        in.GetGEngine().PauseTimer(a[0].n, 0);
        return 0;
      });
  Register(
      TIM, "CONT", 1, kCmd, HANDLER {
        in.GetGEngine().ResumeTimer(a[0].n, 0);
        return 0;
      });

  // ---- Sounds and music ----
  Register(
      SND, "STREAMING", 0, kVar, HANDLER { return MusicStreaming(in); });
  // When the engine reports no volume the result is 0, so a script cannot tell that case from a
  // volume of 0.
  Register(
      SND, "STRVOL", 0, kVar, HANDLER {
        uint32_t volume = 0;
        return in.GetAEngine().GetMusicVolume(volume) ? volume : 0;
      });
  Register(
      SND, "ENABLEDEC", 2, kCmd,
      HANDLER { return B(in.GetAEngine().EnableDecSound(lv, a[0].n, a[1].n, true)); });
  Register(
      SND, "DISABLEDEC", 2, kCmd,
      HANDLER { return B(in.GetAEngine().EnableDecSound(lv, a[0].n, a[1].n, false)); });
  // The sound loaders take a text first, so a number as first argument becomes an empty name.
  Register(
      SND, "LOAD2D", 2, kCmd,
      HANDLER { return B(in.GetAEngine().LoadSound2D(lv, Text(a[0]), a[1].n)); });
  Register(
      SND, "LOAD3D", 4, kCmd,
      HANDLER { return B(in.GetAEngine().LoadSound3D(lv, Text(a[0]), a[1].n, a[2].n, a[3].n)); });
  Register(
      SND, "UNLOAD", 1, kCmd, HANDLER { return B(in.GetAEngine().UnloadSound(a[0].n)); });
  Register(
      SND, "PLAY", 3, kCmd,
      HANDLER { return B(in.GetAEngine().PlaySound(a[0].n, a[1].n, IsOne(a[2]))); });
  Register(
      SND, "STOP", 1, kCmd, HANDLER { return B(in.GetAEngine().StopSound(a[0].n)); });
  Register(
      SND, "STREAM2D", 3, kCmd,
      HANDLER { return B(in.GetAEngine().PlayMusic(Text(a[0]), a[1].n, a[2].n)); });
  // The stream commands from here on read their flag with NonZero, so 2 is true for them, while
  // PLAY above takes 2 as false.
  Register(
      SND, "STOPSTR", 1, kCmd, HANDLER { return B(in.GetAEngine().StopMusic(NonZero(a[0]))); });
  Register(
      SND, "SETSTRVOL", 2, kCmd,
      HANDLER { return B(in.GetAEngine().SetMusicVolume(a[0].n, NonZero(a[1]))); });
  Register(
      SND, "RSTSTRVOL", 1, kCmd,
      HANDLER { return B(in.GetAEngine().RestoreMusicVolume(NonZero(a[0]))); });

  // ---- Decor places and collision objects ----
  Register(
      DEC, "AREA", 0, kVar, HANDLER {
        uint32_t area = 88888888;  // decimal: what a script sees when no area is loaded
        in.GetGEngine().CurrentArea(area);
        return area;
      });
  // Area type 2 is also the condition PUSHPARENT checks, so a script can test this variable first.
  Register(
      DEC, "AREAZI", 0, kVar, HANDLER { return B(in.GetGEngine().GetAreaType() == 2); });
  // Outside an area of type 2 the parent is left untouched and a warning is traced. Both paths
  // return 0, so only the trace shows which was taken.
  Register(
      DEC, "PUSHPARENT", 1, kCmd, HANDLER {
        if (in.GetGEngine().GetAreaType() != 2) {
          Trace(
              "** WARNING: \xE9"
              "chec CDecMan::AreaParent(%u) : lieu courant pas une ZI...\n",
              a[0].n);
          return 0;
        }
        in.GetGEngine().SetAreaParent(a[0].n);
        Trace("INFO: changement lieu parent (= %u)\n", a[0].n);
        return 0;
      });

  // ENABLE and DISABLE call separate engine functions with both arguments in script order, and
  // return a fixed 0.
  Register(
      MCO, "ENABLE", 2, kCmd, HANDLER {
        in.GetGEngine().EnableColliObjet(a[0].n, a[1].n);
        return 0;
      });
  Register(
      MCO, "DISABLE", 2, kCmd, HANDLER {
        in.GetGEngine().DisableColliObjet(a[0].n, a[1].n);
        return 0;
      });
}
