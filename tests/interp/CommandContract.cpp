// The contract table of the external commands and variables, and the test that walks it with
// whichever engines an instantiation gives (see CommandContract.h).
#include "CommandContract.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "interp/ScenParse.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace contract {
namespace {

// Serves as an expected number only, in the EVT.SUBSEL row whose event does not exist. The letter
// U inside the quoted calls and effects is plain text compared character by character, so changing
// this constant does not touch those rows.
constexpr uint32_t U = interp::kUndefined;

// Pieces of the engines' trace texts (Windows-1252).
#define ECHEC        \
  "** WARNING: \xE9" \
  "chec "
// Being a plain string literal, it joins its neighbours at compile time, so ECHEC "..." EVENEMENT
// " inexistant...\n" becomes one text. That only works between literals; a std::string or a
// pointer cannot stand next to it.
#define EVENEMENT \
  "\xE9v\xE9"     \
  "nement"
// The accented letter stays a literal of its own because a hex escape takes in every hex digit
// that follows it. Written as one piece, the "cifi" after it would be read as the escape \xE9c,
// which does not fit in a char. Escapes are resolved before neighbouring literals are joined, so
// "sp" E_ "cifi" gives the bytes that are meant.
#define E_ "\xE9"
// Kept apart for the same reason as E_. These short macros are undefined right after the table, so
// they cannot disturb the code below, and a row added elsewhere would have to spell the bytes
// itself.
#define A_ "\xE0"

// A row per entry of the table, in registration order within each domain, plus the edge cases
// of the entry right after it. A row without answers comes first for each entry: the coverage
// chapter calls it with nothing scripted.
const std::vector<Row> kRows = {
    // ---- System ----
    {.call = "SYS.CDNUM()", .form = kValue, .value = 1},
    {.call = "SYS.CDNUM(2)", .effects = "-"},
    {.call = "SYS.SHOWCURSOR(2)", .calls = "G.ShowCursor(true)", .effects = "mouse visible"},
    {.call = "SYS.SHOWCURSOR(0)", .calls = "G.ShowCursor(false)", .effects = "mouse hidden"},
    {.call = "SYS.MOUSEACTIVATE(-1)", .calls = "G.MouseActivate(true)", .effects = "mouse active"},
    {.call = "SYS.MOUSEACTIVATE(0)",
     .calls = "G.MouseActivate(false)",
     .effects = "mouse inactive"},
    {.call = "SYS.AUTOSAVE()", .calls = "A.RequestAutoSave()", .effects = "autosave requested"},

    // ---- Narration ----
    {.call = "NAR.COMMENT()",
     .form = kValue,
     .answers = "subtitle 12",
     .calls = "A.CurrentSubTitle()",
     .value = 1,
     .world = "subtitle 12 on screen"},
    {.call = "NAR.COMMENT()", .form = kValue, .calls = "A.CurrentSubTitle()", .value = 0},
    {.call = "NAR.COMMENT(12, 0x8888888)",
     .calls = "A.Comment(12, U)",
     .effects = "subtitle 12 colour 0xffffff"},
    {.call = "NAR.COMMENT(12, 4)",
     .calls = "A.Comment(12, 4)",
     .world = "character 4 controlled",
     .effects = "subtitle 12 colour 0x88ffff"},
    {.call = "NAR.COMMENT(12, 5)",
     .calls = "A.Comment(12, 5)",
     .world = "character 4 controlled; character 5 in the current area",
     .effects = "subtitle 12 colour 0x88ff88; last other speaker 5"},

    // ---- Document and game bases ----
    {.call = "BDC.ENABLE(9)", .calls = "A.ActivateBaseDoc(9)", .effects = "notice basedoc 7 9 0 0"},
    {.call = "BJE.ENABLE(3)", .effects = "-"},
    {.call = "BJE.BASIC(3)",
     .calls = "A.ActivateBaseJeu(3, U, U, false, false)",
     .effects = "notice basejeu 3 event U sub U reserved 0 ctr 0"},
    {.call = "BJE.EVENT(3, 8)",
     .calls = "A.ActivateBaseJeu(3, 8, U, false, false)",
     .effects = "notice basejeu 3 event 8 sub U reserved 0 ctr 0"},
    {.call = "BJE.SUBEVENT(3, 8, 2)",
     .calls = "A.ActivateBaseJeu(3, 8, 2, false, false)",
     .effects = "notice basejeu 3 event 8 sub 2 reserved 0 ctr 0"},
    {.call = "BJE.CTR(3, 8)",
     .calls = "A.ActivateBaseJeu(3, 8, U, false, true)",
     .effects = "notice basejeu 3 event 8 sub U reserved 0 ctr 1"},

    // ---- Interface ----
    {.call = "INT.CONTROL(4)",
     .calls = "A.ControlPerso(4)",
     .world = "character 5 controlled; character 4 in the current area with item 17 in inventory 0",
     .effects = "notice general 15 6; controlled 4; notice added 17 0 1"},
    {.call = "INT.CONTROL(4)",
     .calls = "A.ControlPerso(4)",
     .world = "character 4 controlled with item 17 in inventory 0 and item 30 in inventory 2",
     .effects = "controlled 4; notice added 17 0 1; notice added 30 2 1; no general notice"},
    {.call = "INT.CONTROL(99)", .calls = "A.ControlPerso(99)", .effects = "-"},
    {.call = "INT.GOZI(4, 5)", .calls = "G.GoZI(4, 5, 0)", .effects = "go to interest zone 4 5 0"},

    // ---- Characters and objects: variables ----
    {.call = "OBJ.ACTIVE(5)",
     .form = kValue,
     .answers = "A.PersoActive=1",
     .calls = "A.PersoActive(5)",
     .value = 1,
     .world = "character 5 enabled in area 12"},
    {.call = "OBJ.ACTIVE(99)", .form = kValue, .calls = "A.PersoActive(99)", .value = 0},
    {.call = "OBJ.ENMAING(-1)",
     .form = kValue,
     .answers = "G.AccessMain=1",
     .calls = "G.AccessMain(-1, 0)",
     .value = 1,
     .world = "character 4 controlled holding object 9 in its left hand"},
    {.call = "OBJ.ENMAING(4)", .form = kValue, .calls = "G.AccessMain(4, 0)", .value = 0},
    {.call = "OBJ.ENMAIND(4)",
     .form = kValue,
     .answers = "G.AccessMain=1",
     .calls = "G.AccessMain(4, 1)",
     .value = 1,
     .world = "character 4 in the current area holding object 9 in its right hand"},
    {.call = "OBJ.ENMAIND(-1)", .form = kValue, .calls = "G.AccessMain(-1, 1)", .value = 0},
    {.call = "OBJ.ENMAIN(9)",
     .form = kValue,
     .answers = "G.AccessLinked=1",
     .calls = "G.AccessLinked(9)",
     .value = 1,
     .world = "character 4 in the current area holding object 9 in its right hand"},
    {.call = "OBJ.ENMAIN(9)", .form = kValue, .calls = "G.AccessLinked(9)", .value = 0},
    {.call = "OBJ.SURTETE(4)", .form = kValue, .calls = "G.AccessMain(4, 3)", .value = 0},

    // ---- Characters and objects: commands ----
    {.call = "OBJ.RANGEARC(4)", .calls = "G.RangeArc(4)"},
    {.call = "OBJ.PRENDARC(4)", .calls = "G.PrendArc(4, true)"},
    {.call = "OBJ.FORCEPAUSE(4, 2)", .calls = "G.ForcePause(4, -1, true)"},
    {.call = "OBJ.FORCEPAUSE(4, 0)", .calls = "G.ForcePause(4, -1, false)"},
    {.call = "OBJ.FORCEPAUSE(99, 1)", .calls = "G.ForcePause(99, -1, true)", .effects = "-"},
    {.call = "OBJ.SETOBJTYPE(4, 3)", .calls = "G.SetEntiteObjType(4, 3)"},
    {.call = "OBJ.SETSTATE(4, \"Ouvert\")", .calls = "G.SetEntiteState(4, \"Ouvert\")"},
    {.call = "OBJ.AMBIENT(4, 1, 2, 3, 4, 5, 6)",
     .calls = "A.SetEntiteAmbient(4, 1, 2, 3, 4, 5, 6)"},
    {.call = "OBJ.DIFFUSE(4, 128)", .calls = "A.SetEntiteDiffuse(4, 128)"},
    {.call = "OBJ.VISEEACTIVE(4, 2)", .calls = "A.ViseeActive(4, true)"},
    {.call = "OBJ.VISEEACTIVE(4, 0)", .calls = "A.ViseeActive(4, false)"},
    {.call = "OBJ.ILLUMINE(4, 3)", .calls = "A.IllumineEntite(4, true)"},
    {.call = "OBJ.AATARGET(4, 6)", .calls = "A.SetAATarget(4, 6)"},
    {.call = "OBJ.DISABLE(5)", .calls = "A.EnablePerso(5, false)"},
    {.call = "OBJ.ENABLE(5)", .calls = "A.EnablePerso(5, true)"},
    {.call = "obj.enable(5)", .calls = "A.EnablePerso(5, true)"},
    {.call = "OBJxENABLE(5)", .calls = "A.EnablePerso(5, true)"},
    {.call = "OBJ.SHOW(5)", .calls = "A.ShowPerso(5)"},
    {.call = "OBJ.HIDE(5)", .calls = "A.HidePerso(5)"},
    // A text where a number goes counts as 0.
    {.call = "OBJ.HIDE(\"five\")", .calls = "A.HidePerso(0)"},
    {.call = "OBJ.ENMAIND(4, 9)", .calls = "G.AttachMain(4, 9, 1)"},
    {.call = "OBJ.SUPMAIND(4)", .calls = "G.DetachMain(4, 1)"},
    {.call = "OBJ.ENMAING(-1, 9)", .calls = "G.AttachMain(-1, 9, 0)"},
    {.call = "OBJ.SUPMAING(-1)", .calls = "G.DetachMain(-1, 0)"},
    {.call = "OBJ.SURTETE(4, 9)", .calls = "G.AttachMain(4, 9, 3)"},
    {.call = "OBJ.SUPTETE(4)", .calls = "G.DetachMain(4, 3)"},
    {.call = "OBJ.SURDOS(4, 9)", .calls = "G.AttachMain(4, 9, 2)"},
    {.call = "OBJ.SUPDOS(4)", .calls = "G.DetachMain(4, 2)"},
    {.call = "OBJ.SURCARQUOIS(4, 9)", .calls = "G.AttachMain(4, 9, 4)"},
    {.call = "OBJ.SUPCARQUOIS(4)", .calls = "G.DetachMain(4, 4)"},
    {.call = "OBJ.SURARC(4, 9)", .calls = "G.AttachMain(4, 9, 5)"},
    {.call = "OBJ.SUPARC(4)", .calls = "G.DetachMain(4, 5)"},
    {.call = "OBJ.SURMEDAILLON(4, 9)", .calls = "G.AttachMain(4, 9, 6)"},
    {.call = "OBJ.SUPMEDAILLON(4)", .calls = "G.DetachMain(4, 6)"},
    {.call = "OBJ.LOAD(7, 3, 12, 1, 1, 0)",
     .level = kEachLevel,
     .calls = "A.LoadPerso(L, 7, 3, 12, U, U, true, true, false)",
     .world = "area 12 current",
     .effects = "character 7 of scope L in area 12 at box 3 enabled visible without decor "
                "collisions; entity 7 loaded"},
    {.call = "OBJ.LOAD(7, 3, 12, 2, 2, 2)",
     .calls = "A.LoadPerso(2, 7, 3, 12, U, U, false, false, false)",
     .world = "area 12 current",
     .effects = "character 7 of scope 2 in area 12 at box 3 disabled hidden without decor "
                "collisions; entity 7 loaded"},
    {.call = "OBJ.LOAD(7, 3, 12, 1, 1, 0)",
     .calls = "A.LoadPerso(2, 7, 3, 12, U, U, true, true, false)",
     .world = "area 4 current",
     .effects = "character 7 of scope 2 in area 12 at box 3 enabled visible without decor "
                "collisions; entity 7 not loaded"},
    {.call = "OBJ.LOADMAING(7, 3, 12, 9, 1, 1, 1)",
     .level = kEachLevel,
     .calls = "A.LoadPerso(L, 7, 3, 12, 9, U, true, true, true)"},
    {.call = "OBJ.LOADMAIND(7, 3, 12, 9, 1, 0, 1)",
     .level = kEachLevel,
     .calls = "A.LoadPerso(L, 7, 3, 12, U, 9, true, false, true)"},
    {.call = "OBJ.LOADMAINGD(7, 3, 12, 9, 10, 1, 1, 1)",
     .level = kEachLevel,
     .calls = "A.LoadPerso(L, 7, 3, 12, 9, 10, true, true, true)"},
    {.call = "OBJ.LOADACCESS(9, 1)", .level = kEachLevel, .calls = "A.LoadAccess(L, 9, true)"},
    {.call = "OBJ.LOADACCESS(9, 2)", .calls = "A.LoadAccess(2, 9, false)"},
    {.call = "OBJ.UNLOAD(7)", .calls = "A.UnloadPerso(7)"},
    {.call = "OBJ.UNLOADACCESS(9)", .level = kEachLevel, .calls = "A.UnloadAccess(L, 9)"},
    {.call = "OBJ.SENDEVENT(5, \"door\")",
     .calls = "A.SendEvent(\"door\", 5)",
     .world = "entity door in the current area",
     .effects = "entity door got event 5"},
    {.call = "OBJ.ORIENTE(4, 6)", .calls = "G.BeginOrientationEntiteVersEntite(4, 6)"},
    {.call = "OBJ.ORIENTEBOX(4, 3)", .calls = "G.BeginOrientationEntiteVersBox(4, 3)"},
    {.call = "OBJ.MOVETOBOX(4, 3)", .calls = "A.MoveToBox(4, 3)"},
    {.call = "OBJ.MOVETOOBJ(4, 6)", .calls = "A.MoveToObj(4, 6)"},
    {.call = "OBJ.GOTOBOX(4, 3, 1)", .calls = "G.EntiteGoBox(4, 3, 0, 1)"},
    {.call = "OBJ.GOTOBOX(4, 3, 2)", .calls = "G.EntiteGoBox(4, 3, 0, 0)"},
    {.call = "OBJ.GOTOBOXNEAR(4, 3, 300, 1)", .calls = "G.EntiteGoBox(4, 3, 300, 1)"},
    {.call = "OBJ.GOTOIBOX(4, 3, 1)", .calls = "G.EntiteGoIBox(4, 3, 0, 1)"},
    {.call = "OBJ.GOTOIBOXNEAR(4, 3, 300, 0)", .calls = "G.EntiteGoIBox(4, 3, 300, 0)"},
    {.call = "OBJ.GOTOOBJ(4, 6, 1)", .calls = "G.EntiteGoEntite(4, 6, 0, 1)"},
    {.call = "OBJ.GOTOOBJNEAR(4, 6, 500, 1)", .calls = "G.EntiteGoEntite(4, 6, 500, 1)"},
    {.call = "OBJ.ENABLECOLLIOBJ(5)", .calls = "A.EnableColliEnt(5, true)"},
    {.call = "OBJ.DISABLECOLLIOBJ(5)", .calls = "A.EnableColliEnt(5, false)"},
    {.call = "OBJ.ENABLECOLLIDEC(5)", .calls = "A.EnableColliDec(5, true)"},
    {.call = "OBJ.DISABLECOLLIDEC(5)", .calls = "A.EnableColliDec(5, false)"},
    {.call = "OBJ.ENABLECOLLIBOX(5)", .calls = "A.EnableColliBox(5, true)"},
    {.call = "OBJ.DISABLECOLLIBOX(5)", .calls = "A.EnableColliBox(5, false)"},
    {.call = "OBJ.ENABLEDECF(3, 12)",
     .level = kEachLevel,
     .calls = "A.EnableObjetDecor(L, 3, 12, true)"},
    {.call = "OBJ.DISABLEDECF(3, 12)",
     .level = kEachLevel,
     .calls = "A.EnableObjetDecor(L, 3, 12, false)"},

    // ---- Events ----
    {.call = "EVT.SUBSEL(8)",
     .form = kValue,
     .answers = "event 8",
     .calls = "A.GetEvent(8)",
     .value = 0,
     .world = "event 8 in area 12"},
    {.call = "EVT.SUBSEL(8)",
     .form = kValue,
     .calls = "A.GetEvent(8)",
     .value = U,
     .log = ECHEC "CSrvEvt::EventSubSelection (8) : " EVENEMENT " inexistant...\n"},
    {.call = "EVT.ENABLE(8)",
     .answers = "event 8",
     .calls = "A.GetEvent(8); A.Event8.Enable(true)",
     .world = "event 8 in area 12",
     .effects = "event 8 enabled"},
    {.call = "EVT.ENABLE(8)",
     .calls = "A.GetEvent(8)",
     .log = ECHEC "CSrvEvt::EnableEvent (8, true) : " EVENEMENT " inexistant...\n"},
    {.call = "EVT.DISABLE(8)",
     .answers = "event 8",
     .calls = "A.GetEvent(8); A.Event8.Enable(false)",
     .world = "dialogue event 8 in area 12 with its dialogue running",
     .effects = "event 8 enabled; event 8 disabled when its dialogue ends"},
    {.call = "EVT.DISABLE(8)",
     .calls = "A.GetEvent(8)",
     .log = ECHEC "CSrvEvt::EnableEvent (8, false) : " EVENEMENT " inexistant...\n"},
    {.call = "EVT.ENABLESUB(8, 2)",
     .answers = "event 8",
     .calls = "A.GetEvent(8); A.Event8.EnableSubEvent(2, true)"},
    {.call = "EVT.ENABLESUB(8, 2)",
     .calls = "A.GetEvent(8)",
     .log = ECHEC "CSrvEvt::EnableSubEvent(8, 2, true) : " EVENEMENT " inexistant...\n"},
    {.call = "EVT.DISABLESUB(8, 2)",
     .answers = "event 8",
     .calls = "A.GetEvent(8); A.Event8.EnableSubEvent(2, false)"},
    {.call = "EVT.DISABLESUB(8, 2)",
     .calls = "A.GetEvent(8)",
     .log = ECHEC "CSrvEvt::EnableSubEvent(8, 2, false) : " EVENEMENT " inexistant...\n"},

    // ---- Dialogues ----
    {.call = "DLG.SETONCE(3, 12, 1)",
     .answers = "event 3",
     .calls = "A.GetEvent(3); A.DialCommand(3, 12, 40, 1, 0)",
     .world = "dialogue event 3 in area 12",
     .effects = "dialogue 3 once"},
    {.call = "DLG.SETONCE(3, 12, 2)",
     .answers = "event 3",
     .calls = "A.GetEvent(3); A.DialCommand(3, 12, 40, 0, 0)",
     .world = "dialogue event 3 in area 12 played once",
     .effects = "dialogue 3 not once"},
    {.call = "DLG.SETONCE(3, 12, 1)", .calls = "A.GetEvent(3)", .effects = "-"},
    {.call = "DLG.ENABLEFIN(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 13, 5, 0)",
     .world = "dialogue event 3 in area 12 with fin entry 5 disabled",
     .effects = "dialogue 3 fin 5 enabled"},
    {.call = "DLG.DISABLEFIN(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 14, 5, 0)",
     .world = "dialogue event 3 in area 12",
     .effects = "dialogue 3 fin 5 disabled"},
    {.call = "DLG.ENABLEGIV(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 19, 5, 0)",
     .world = "dialogue event 3 in area 12 with give entry 5 disabled",
     .effects = "dialogue 3 give 5 enabled"},
    {.call = "DLG.DISABLEGIV(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 20, 5, 0)",
     .world = "dialogue event 3 in area 12",
     .effects = "dialogue 3 give 5 disabled"},
    {.call = "DLG.ENABLERET(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 4, 5, 0)",
     .world = "dialogue event 3 in area 12 with retour entry 5 disabled",
     .effects = "dialogue 3 retour 5 enabled"},
    {.call = "DLG.DISABLERET(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 5, 5, 0)",
     .world = "dialogue event 3 in area 12",
     .effects = "dialogue 3 retour 5 disabled"},
    {.call = "DLG.ENABLESUJ(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 15, 5, 0)",
     .world = "dialogue event 3 in area 12 with subject entry 5 disabled",
     .effects = "dialogue 3 subject 5 enabled"},
    {.call = "DLG.DISABLESUJ(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 16, 5, 0)",
     .world = "dialogue event 3 in area 12 with subject 5 enabled",
     .effects = "dialogue 3 subject 5 disabled"},
    {.call = "DLG.ENABLEUSE(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 17, 5, 0)",
     .world = "dialogue event 3 in area 12 with use entry 5 disabled",
     .effects = "dialogue 3 use 5 enabled"},
    {.call = "DLG.DISABLEUSE(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 18, 5, 0)",
     .world = "dialogue event 3 in area 12",
     .effects = "dialogue 3 use 5 disabled"},
    {.call = "DLG.ENABLESTD(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 11, 5, 0)",
     .world = "dialogue event 3 in area 12 with stand entry 5 disabled",
     .effects = "dialogue 3 stand 5 enabled"},
    {.call = "DLG.DISABLESTD(3, 12, 5)",
     .calls = "A.DialCommand(3, 12, 12, 5, 0)",
     .world = "dialogue event 3 in area 12",
     .effects = "dialogue 3 stand 5 disabled"},
    {.call = "DLG.ENABLESTD(3, 7, 5)",
     .calls = "A.DialCommand(3, 7, 11, 5, 0)",
     .world = "dialogue event 3 in area 12 with stand entry 5 disabled",
     .effects = "-"},
    {.call = "DLG.RESETFIN(3, 12, 9)", .calls = "A.DialCommand(3, 12, 37, 3, 9)"},
    {.call = "DLG.RESETGIV(3, 12, 9)", .calls = "A.DialCommand(3, 12, 37, 5, 9)"},
    {.call = "DLG.RESETRET(3, 12, 9)", .calls = "A.DialCommand(3, 12, 37, 2, 9)"},
    {.call = "DLG.RESETSUJ(3, 12, 9)", .calls = "A.DialCommand(3, 12, 37, 4, 9)"},
    {.call = "DLG.RESETUSE(3, 12, 9)", .calls = "A.DialCommand(3, 12, 37, 6, 9)"},
    {.call = "DLG.RESETSTD(3, 12, 9)",
     .calls = "A.DialCommand(3, 12, 37, 0, 9)",
     .world = "dialogue event 3 in area 12 with stand entry 5 disabled",
     .effects = "-"},

    // ---- Inventories ----
    {.call = "INV.OWN(4, 17, 0)",
     .form = kValue,
     .answers = "A.HasItemInvent=1",
     .calls = "A.HasItemInvent(4, 0, 17)",
     .value = 1,
     .world = "character 4 in area 12 with item 17 in inventory 0"},
    {.call = "INV.OWN(99, 17, 0)",
     .form = kValue,
     .calls = "A.HasItemInvent(99, 0, 17)",
     .value = 0,
     .effects = "-"},
    {.call = "INV.OWN(4, 17, 5)",
     .form = kValue,
     .calls = "A.HasItemInvent(4, 5, 17)",
     .value = 0,
     .world = "character 4 in area 12 with item 17 in inventory 0",
     .effects = "log " ECHEC "CPerso[4]::HasItemInvent(17, 5): perso n'a pas l'inventaire "
                "sp" E_ "cifi" E_ "...\n"},
    {.call = "INV.OWNPL(17, 1)",
     .form = kValue,
     .answers = "player 4; A.HasItemInvent=1",
     .calls = "A.GetPlayerID(); A.HasItemInvent(4, 1, 17)",
     .value = 1,
     .world = "character 4 controlled with item 17 in inventory 1"},
    {.call = "INV.OWNPL(17, 1)",
     .form = kValue,
     .calls = "A.GetPlayerID(); A.HasItemInvent(-1, 1, 17)",
     .value = 0},
    {.call = "INV.EXIST(4, 2)",
     .form = kValue,
     .answers = "A.HasInvent=1",
     .calls = "A.HasInvent(4, 2)",
     .value = 1,
     .world = "character 4 in area 12 with inventory 2"},
    {.call = "INV.EXIST(99, 2)", .form = kValue, .calls = "A.HasInvent(99, 2)", .value = 0},
    {.call = "INV.EXISTPL(2)",
     .form = kValue,
     .answers = "player 4; A.HasInvent=1",
     .calls = "A.GetPlayerID(); A.HasInvent(4, 2)",
     .value = 1,
     .world = "character 4 controlled with inventory 2"},
    {.call = "INV.EXISTPL(2)",
     .form = kValue,
     .calls = "A.GetPlayerID(); A.HasInvent(-1, 2)",
     .value = 0},
    {.call = "INV.REM(4, 17, 0)",
     .calls = "A.RemItemInvent(4, 0, 17)",
     .world = "character 4 in area 12 with item 17 in inventory 0",
     .effects = "character 4 without item 17 in inventory 0; no notice"},
    {.call = "INV.PUTPL(17, 1)",
     .calls = "A.PutItemPlayer(1, 17, false)",
     .world = "character 4 controlled with inventory 1",
     .effects = "character 4 with item 17 in inventory 1; no notice"},
    {.call = "INV.PUTPL(17, 0)",
     .calls = "A.PutItemPlayer(0, 17, false)",
     .world = "character 4 controlled with inventory 0",
     .effects = "character 4 with item 17 in inventory 0; notice added 17 0 0"},
    {.call = "INV.PUTPLQ(17, 0)",
     .calls = "A.PutItemPlayer(0, 17, true)",
     .world = "character 4 controlled with inventory 0",
     .effects = "character 4 with item 17 in inventory 0; notice added 17 0 1"},
    {.call = "INV.REMPL(17, 1)",
     .calls = "A.RemItemPlayer(1, 17)",
     .world = "character 4 controlled with item 17 in inventory 1",
     .effects = "character 4 without item 17 in inventory 1; notice removed 17 1"},
    {.call = "INV.ADD(4, 2)",
     .calls = "A.AddItem(4, 2)",
     .world = "character 4 in area 12",
     .effects = "character 4 with inventory 2"},
    {.call = "INV.DEL(4, 2)",
     .calls = "A.DelItem(4, 2)",
     .world = "character 4 in area 12 with item 17 in inventory 2",
     .effects = "character 4 without inventory 2; notice general 15 5 2"},
    {.call = "INV.PUT(4, 17, 2)",
     .calls = "A.AddItemInvent(4, 2, 17)",
     .world = "character 4 in area 12 with inventory 2",
     .effects = "character 4 with item 17 in inventory 2; no notice"},
    {.call = "INV.PUT(4, 17, 5)",
     .calls = "A.AddItemInvent(4, 5, 17)",
     .world = "character 4 in area 12 with inventory 2",
     .effects = "log " ECHEC "CPerso[4]::AddItemInvent(17, 5): perso n'a pas l'inventaire "
                "sp" E_ "cifi" E_ "...\n"},

    // ---- Cameras ----
    {.call = "CAM.LOCKED()",
     .form = kValue,
     .answers = "G.CameraLocked=1",
     .calls = "G.CameraLocked()",
     .value = 1,
     .world = "current camera locked"},
    {.call = "CAM.LOCKED()",
     .form = kValue,
     .calls = "G.CameraLocked()",
     .value = 0,
     .world = "no camera tracker"},
    {.call = "CAM.FIXED()",
     .form = kValue,
     .answers = "G.CameraFixed=1",
     .calls = "G.CameraFixed()",
     .value = 1,
     .world = "current camera fixed"},
    {.call = "CAM.FIXED()", .form = kValue, .calls = "G.CameraFixed()", .value = 0},
    {.call = "CAM.ACTIVE(3)",
     .form = kValue,
     .answers = "G.CameraActive=1",
     .calls = "G.CameraActive(3)",
     .value = 1,
     .world = "camera 3 current"},
    {.call = "CAM.ACTIVE(3)", .form = kValue, .calls = "G.CameraActive(3)", .value = 0},
    {.call = "CAM.TRIGACTIVE(2)",
     .form = kValue,
     .calls = "G.CameraTriggerActive(2)",
     .value = 0,
     .world = "camera trigger 1 current"},
    {.call = "CAM.TRACK(4)", .calls = "A.Track(4)", .effects = "tracker follows 4"},
    {.call = "CAM.LOCK()", .calls = "G.LockCamera()"},
    {.call = "CAM.UNLOCK()", .calls = "G.UnlockCamera()"},
    {.call = "CAM.FIX()", .calls = "G.FixCamera()", .effects = "current camera fixed"},
    {.call = "CAM.UNFIX()", .calls = "G.UnfixCamera()"},
    {.call = "CAM.FORCE(3, 1)", .calls = "G.ForceCamera(3, -1, true)"},
    {.call = "CAM.FORCE(3, 2)",
     .calls = "G.ForceCamera(3, -1, false)",
     .world = "camera 3 in the current module",
     .effects = "camera 3 current; not retargeted"},
    {.call = "CAM.ENABLE(3)", .calls = "G.EnableCamera(3, -1)"},
    {.call = "CAM.DISABLE(3)", .calls = "G.DisableCamera(3, -1)"},
    {.call = "CAM.DISABLE(9)",
     .calls = "G.DisableCamera(9, -1)",
     .world = "camera 3 in module 1 current",
     .effects = "log ** WARNING: CTracker::EnableCamera (9, 1, 0) : module et/ou cam" E_ "ra "
                "inexistant(s)...\n"},
    {.call = "CAM.ENABLETRIG(2)", .calls = "G.EnableCameraTrigger(2, -1)"},
    {.call = "CAM.DISABLETRIG(2)", .calls = "G.DisableCameraTrigger(2, -1)"},
    {.call = "CAM.RETARGET(1)", .calls = "G.RetargetCamera(true)"},
    {.call = "CAM.RETARGET(2)", .calls = "G.RetargetCamera(false)"},

    // ---- Doors and exits ----
    {.call = "DOO.LOCKED(2, 7)",
     .form = kValue,
     .answers = "A.DoorLocked=1",
     .calls = "A.DoorLocked(2, 7)",
     .value = 1,
     .world = "door 2 of area 7 locked"},
    {.call = "DOO.LOCKED(2, 7)", .form = kValue, .calls = "A.DoorLocked(2, 7)", .value = 0},
    {.call = "DOO.LOCK(2, 7)",
     .level = kEachLevel,
     .calls = "A.LockDoor(L, 2, 7)",
     .world = "area 7 current",
     .effects = "door 2 of area 7 of scope L locked; entity door 2 locked"},
    {.call = "DOO.UNLOCK(2, 7)", .level = kEachLevel, .calls = "A.UnlockDoor(L, 2, 7)"},
    {.call = "DOO.OPEN(2, 7, 1)",
     .level = kEachLevel,
     .calls = "A.OpenDoor(L, 2, 7, true)",
     .world = "area 3 current; area 7 with door 2",
     .effects = "door 2 of area 7 of scope L open; door 2 open when area 7 is loaded"},
    {.call = "DOO.OPEN(2, 7, 2)", .calls = "A.OpenDoor(2, 2, 7, false)"},
    {.call = "DOO.CLOSE(2, 7, 0)", .level = kEachLevel, .calls = "A.CloseDoor(L, 2, 7, false)"},
    {.call = "TRG.DISABLESM(4, 7)",
     .level = kEachLevel,
     .calls = "A.EnableExitMod(L, 4, 7, false)"},
    {.call = "TRG.ENABLESM(4, 7)", .level = kEachLevel, .calls = "A.EnableExitMod(L, 4, 7, true)"},

    // ---- Decor places and collision objects ----
    {.call = "DEC.AREA()",
     .form = kValue,
     .calls = "G.CurrentArea()",
     .value = 88888888,
     .effects = "log " ECHEC "CDecMan::CurrentArea() : aucun lieu charg" E_ "...\n"},
    {.call = "DEC.AREA()",
     .form = kValue,
     .answers = "area 12",
     .calls = "G.CurrentArea()",
     .value = 12,
     .world = "area 12 current"},
    {.call = "DEC.AREAZI()",
     .form = kValue,
     .answers = "zi",
     .calls = "G.GetAreaType()",
     .value = 1,
     .world = "interest zone 13 of area 12 current"},
    {.call = "DEC.AREAZI()",
     .form = kValue,
     .calls = "G.GetAreaType()",
     .value = 0,
     .world = "area 12 current"},
    {.call = "DEC.PUSHPARENT(5)",
     .answers = "zi",
     .calls = "G.GetAreaType(); G.SetAreaParent(5)",
     .log = "INFO: changement lieu parent (= 5)\n",
     .world = "interest zone 13 of area 12 current",
     .effects = "parent area 5"},
    {.call = "DEC.PUSHPARENT(5)",
     .calls = "G.GetAreaType()",
     .log = ECHEC "CDecMan::AreaParent(5) : lieu courant pas une ZI...\n",
     .world = "area 12 current",
     .effects = "parent area unchanged"},
    {.call = "MCO.ENABLE(4, 1)",
     .calls = "G.EnableColliObjet(4, 1)",
     .world = "collision object 4 of module 1 disabled",
     .effects = "collision object 4 of module 1 enabled"},
    {.call = "MCO.DISABLE(4, 1)", .calls = "G.DisableColliObjet(4, 1)"},

    // ---- Effects ----
    {.call = "VFX.DONE(3)",
     .form = kValue,
     .answers = "A.VFXDone=1",
     .calls = "A.VFXDone(3)",
     .value = 1,
     .world = "effect 3 finished in area 12"},
    {.call = "VFX.DONE(99)", .form = kValue, .calls = "A.VFXDone(99)", .value = 0, .effects = "-"},
    {.call = "VFX.PAUSED(3)",
     .form = kValue,
     .calls = "A.VFXPaused(3)",
     .value = 0,
     .world = "effect 3 playing in area 12"},
    {.call = "VFX.START(3)", .calls = "A.StartVFX(3)"},
    {.call = "VFX.STOP(3)", .calls = "A.StopVFX(3)"},
    {.call = "VFX.PAUSE(3)", .calls = "A.PauseVFX(3)"},
    {.call = "VFX.RESUME(3)", .calls = "A.ResumeVFX(3)"},
    {.call = "VFX.LOAD(3, 7, 0)",
     .level = kEachLevel,
     .calls = "A.LoadVFX(L, 3, 7)",
     .world = "character 7 in area 12",
     .effects = "character 7 effect 3"},
    {.call = "VFX.LOAD(3, 7, 1)",
     .calls = "A.LoadVFX(2, 3, 7)",
     .world = "character 7 in area 12",
     .effects = "character 7 effect 3"},
    {.call = "VFX.LOADBOX(3, 4, 12, 1)",
     .level = kEachLevel,
     .calls = "A.LoadVFXBox(L, 3, 4, 12, true)"},
    {.call = "VFX.LOADBOX(3, 4, 12, 2)", .calls = "A.LoadVFXBox(2, 3, 4, 12, false)"},
    {.call = "VFX.LOADLINK(3, 7, \"Bip01 Head\", 2)",
     .level = kEachLevel,
     .calls = "A.LoadVFXLink(L, 3, 7, \"Bip01 Head\", false)"},
    {.call = "VFX.UNLOAD(3)", .calls = "A.UnloadVFX(3)"},
    {.call = "VFX.LOADFLOAT(3)", .level = kEachLevel, .calls = "A.LoadVFXFloat(L, 3)"},
    {.call = "VFX.LINK(3, 7, \"main_d\")", .calls = "A.LinkVFX(3, 7, \"main_d\")"},
    {.call = "VFX.UNLINK(3, 7)", .calls = "A.UnlinkVFX(3, 7)"},

    // ---- Timers ----
    {.call = "TIM.ACTIVE(2)",
     .form = kValue,
     .answers = "G.TimerRunning=1",
     .calls = "G.TimerRunning(2)",
     .value = 1,
     .world = "timer 2 running"},
    {.call = "TIM.ACTIVE(2)", .form = kValue, .calls = "G.TimerRunning(2)", .value = 0},
    {.call = "TIM.PAUSE(2)",
     .form = kValue,
     .answers = "G.TimerPaused=1",
     .calls = "G.TimerPaused(2)",
     .value = 1,
     .world = "timer 2 paused"},
    {.call = "TIM.PAUSE(2)",
     .form = kValue,
     .calls = "G.TimerPaused(2)",
     .value = 0,
     .world = "timer 2 running"},
    {.call = "TIM.VALUE(2)",
     .form = kValue,
     .answers = "G.TimerValue=1500",
     .calls = "G.TimerValue(2)",
     .value = 1500,
     .world = "timer 2 stopped after 1500 ms"},
    {.call = "TIM.VALUE(9)",
     .form = kValue,
     .calls = "G.TimerValue(9)",
     .value = 0,
     .effects = "log " ECHEC "CGEngine::TimerValue(9) : timer inexistant...\n"},
    {.call = "TIM.ADD(2)", .calls = "G.CreateTimer(2)", .effects = "timer 2 stopped"},
    {.call = "TIM.ADD(2)",
     .calls = "G.CreateTimer(2)",
     .world = "timer 2 running",
     .effects = "log " ECHEC "CGEngine::CreateTimer(2) : timer existe d" E_ "j" A_ "...\n"},
    {.call = "TIM.DEL(2)", .calls = "G.ReleaseTimer(2)"},
    {.call = "TIM.START(2)", .calls = "G.StartTimer(2)"},
    {.call = "TIM.START(9)",
     .calls = "G.StartTimer(9)",
     .effects = "log " ECHEC "CGEngine::StartTimer(9) : timer inexistant...\n"},
    {.call = "TIM.STOP(2)", .calls = "G.StopTimer(2)"},
    {.call = "TIM.PAUSE(2)",
     .calls = "G.PauseTimer(2, 0)",
     .world = "timer 2 running",
     .effects = "timer 2 paused"},
    {.call = "TIM.CONT(2)", .calls = "G.ResumeTimer(2, 0)"},

    // ---- Sounds and music ----
    {.call = "SND.STREAMING()",
     .form = kValue,
     .answers = "stream; music",
     .calls = "S.IsInitialized(); S.GetChannelState(1)",
     .value = 1,
     .world = "music playing"},
    {.call = "SND.STREAMING()",
     .form = kValue,
     .answers = "stream; paused",
     .calls = "S.IsInitialized(); S.GetChannelState(1)",
     .value = 0,
     .world = "music paused"},
    {.call = "SND.STREAMING()",
     .form = kValue,
     .calls = "S.IsInitialized()",
     .value = 0,
     .world = "no sound device"},
    {.call = "SND.STRVOL()",
     .form = kValue,
     .answers = "A.GetMusicVolume=1; A.MusicVolume=64",
     .calls = "A.GetMusicVolume()",
     .value = 64,
     .world = "music playing at volume 64"},
    {.call = "SND.STRVOL()",
     .form = kValue,
     .calls = "A.GetMusicVolume()",
     .value = 0,
     .world = "stream channels ready",
     .effects = "log " ECHEC "CAEngine::GetMusicVolume() : pas de stream en cours...\n"},
    {.call = "SND.STRVOL()",
     .form = kValue,
     .answers = "A.GetMusicVolume=1",
     .calls = "A.GetMusicVolume()",
     .value = 0,
     .world = "no sound device",
     .effects = "-"},
    {.call = "SND.ENABLEDEC(6, 7)",
     .level = kEachLevel,
     .calls = "A.EnableDecSound(L, 6, 7, true)"},
    {.call = "SND.DISABLEDEC(6, 7)",
     .level = kEachLevel,
     .calls = "A.EnableDecSound(L, 6, 7, false)"},
    {.call = "SND.LOAD2D(\"porte\", 6)",
     .level = kEachLevel,
     .calls = "A.LoadSound2D(L, \"porte\", 6)",
     .world = "sound device; sound file porte",
     .effects = "2D sound 6 of scope L opened porte"},
    {.call = "SND.LOAD2D(\"..\\porte\", 6)",
     .calls = "A.LoadSound2D(2, \"..\\porte\", 6)",
     .world = "sound device; sound file porte",
     .effects =
         "log " ECHEC "CAdvSound[ 6 ]::Load() : nom de son refus" E_ " (\"..\\porte\")...\n; "
         "nothing opened"},
    // A number where a text goes reaches the engine as the empty text, which names no file.
    {.call = "SND.LOAD2D(5, 6)",
     .calls = "A.LoadSound2D(2, \"\", 6)",
     .world = "sound device",
     .effects = "nothing opened"},
    {.call = "SND.LOAD3D(\"vent\", 6, 4, 12)",
     .level = kEachLevel,
     .calls = "A.LoadSound3D(L, \"vent\", 6, 4, 12)"},
    {.call = "SND.LOAD3D(\"sons/vent\", 6, 4, 12)",
     .calls = "A.LoadSound3D(2, \"sons/vent\", 6, 4, 12)",
     .world = "sound device; area 12 current; sound file vent",
     .effects =
         "log " ECHEC "CAdvSound[ 6 ]::Load() : nom de son refus" E_ " (\"sons/vent\")...\n; "
         "nothing opened"},
    {.call = "SND.UNLOAD(6)", .calls = "A.UnloadSound(6)"},
    {.call = "SND.PLAY(5, 80, 1)", .calls = "A.PlaySound(5, 80, true)"},
    {.call = "SND.PLAY(5, 80, 2)",
     .calls = "A.PlaySound(5, 80, false)",
     .world = "sound device; 2D sound 5 of scope 2",
     .effects = "sound 5 playing once at volume 80"},
    {.call = "SND.STOP(5)", .calls = "A.StopSound(5)"},
    {.call = "SND.STREAM2D(\"theme\", 50, 0)",
     .calls = "A.PlayMusic(\"theme\", 50, 0)",
     .world = "sound device; music file theme; music file other playing",
     .effects = "music other released; music theme playing on channel 1"},
    {.call = "SND.STREAM2D(\"theme\", 50, 0)",
     .calls = "A.PlayMusic(\"theme\", 50, 0)",
     .world = "no sound device",
     .effects = "-"},
    {.call = "SND.STREAM2D(\"..\\theme\", 50, 1)",
     .calls = "A.PlayMusic(\"..\\theme\", 50, 1)",
     .world = "sound device; music file theme",
     .effects = "music name ..\\theme refused; nothing opened"},
    {.call = "SND.STOPSTR(2)",
     .calls = "A.StopMusic(true)",
     .world = "sound device; music playing",
     .effects = "music fading out"},
    {.call = "SND.STOPSTR(0)",
     .calls = "A.StopMusic(false)",
     .world = "no sound device",
     .effects = "-"},
    {.call = "SND.STOPSTR(0)",
     .calls = "A.StopMusic(false)",
     .world = "sound device",
     .effects = "log " ECHEC "CAEngine::StopMusic(false) : pas de stream en cours...\n"},
    {.call = "SND.SETSTRVOL(40, 3)", .calls = "A.SetMusicVolume(40, true)"},
    {.call = "SND.SETSTRVOL(40, 0)",
     .calls = "A.SetMusicVolume(40, false)",
     .world = "sound device",
     .effects = "log " ECHEC "CAEngine::SetMusicVolume(40, false) : pas de stream en cours...\n"},
    {.call = "SND.RSTSTRVOL(-1)", .calls = "A.RestoreMusicVolume(true)"},
    {.call = "SND.RSTSTRVOL(0)",
     .calls = "A.RestoreMusicVolume(false)",
     .world = "no sound device",
     .effects = "-"},
};

#undef ECHEC
#undef EVENEMENT
#undef E_
#undef A_

// Indexed by scope level, 0 to 2. The same word is written as the first line of the generated
// script and handed to the parser, and the level goes to CompileScope, so the order here has to
// match the interpreter's scope numbers. Rows that give no level spell scope 2 in their calls, as
// in A.OpenDoor(2, 2, 7, false), and so run under the last entry.
const char* const kHeaders[] = {"SCRIPT_GHEAD", "SCRIPT_QHEAD", "SCRIPT_CHAPTER"};

// Cuts white space from both ends and leaves the inside alone. Split relies on it for the blank
// after each semicolon and also for line ends: a log text ending in "...\n" loses its newline
// here, which is why it can be searched for in a trace whatever line ending the trace uses.
std::string Trim(const std::string& text) {
  // begin and end mark a half-open range that the two loops narrow from either side. Both loops
  // test begin < end first, so an empty text is never indexed and a blank one stops with the two
  // equal.
  size_t begin = 0;
  // The casts to unsigned char in the loops below matter because the table holds bytes above 0x7F,
  // such as \xE9. Where char is signed these are negative, and passing a negative value other than
  // EOF to std::isspace is undefined.
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // begin never passes end, so the length cannot wrap around. For a blank text both are equal and
  // the result is empty, which Split takes as a sign to drop the piece.
  return text.substr(begin, end - begin);
}

// The word L (a whole word: not inside names or texts of other words) becomes the level.
std::string WithLevel(const std::string& text, int32_t level) {
  // At level 1, "A.LoadPerso(L, 7, 3, 12, U, U, true, true, false)" becomes "A.LoadPerso(1, 7, 3,
  // 12, U, U, true, true, false)". The L that starts LoadPerso stays, since a letter follows it,
  // while the one between the bracket and the comma is replaced.
  std::string out;
  // The scan reads from text and writes to out, so the neighbours examined are those of the
  // unchanged input, and a digit just inserted cannot affect the decision on the next character.
  for (size_t i = 0; i < text.size(); ++i) {
    // The start of the text counts as a word boundary, and testing i == 0 first keeps text[i - 1]
    // from being read before the string. Only letters and digits belong to a word, so an
    // underscore, a quote or a bracket is a boundary too.
    const bool before = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
    // The same test on the other side, with the end of the text as a boundary. In "character 7 of
    // scope L" the L is the last character and is still replaced.
    const bool after =
        i + 1 == text.size() || !std::isalnum(static_cast<unsigned char>(text[i + 1]));
    // Quotes get no special treatment: a lone L inside a quoted script argument would also turn
    // into the level. Keep that in mind when choosing names for a new row, even one with a fixed
    // level, because Split sends every piece through here.
    if (text[i] == 'L' && before && after)
      out += std::to_string(level);
    else
      out += text[i];
  }
  return out;
}

}  // namespace

// Turns a log column into the exact bytes expected in the trace file, where each newline of the
// text is followed by a further carriage return and newline. "a\n" becomes "a\n\r\n", and an empty
// column stays empty, which makes the test demand that nothing was traced. The pointer must not be
// null, unlike the one Split accepts.
std::string Traced(const char* lines) {
  // Built character by character because one input character can grow into three; everything
  // except the newline passes through unchanged, the Windows-1252 bytes included.
  std::string out;
  // Both branches are made std::string so that the conditional has a single type; std::string(1,
  // *p) is a text of one character.
  for (const char* p = lines; *p; ++p)
    out += *p == '\n' ? std::string("\n\r\n") : std::string(1, *p);
  return out;
}

// Hands out the table itself, not a copy. The vector is constant and lives as long as the program,
// so pointers to its rows stay good, which Cases and CaseName depend on. It is filled during
// static initialization, so a static initializer in another source file must not count on finding
// it ready.
const std::vector<Row>& Rows() { return kRows; }

// Breaks a column into its entries: cut at semicolons, trimmed, empty pieces dropped, and L
// replaced by the level. "A.GetEvent(8); A.Event8.Enable(true)" gives two entries in that order,
// and the order counts because the test compares whole lists. Quotes do not protect a semicolon,
// so no script text or message in the table may contain one unless a cut is wanted there.
std::vector<std::string> Split(const char* column, int32_t level) {
  // Stays empty for a null, empty or blank column. For the calls column that is a real
  // expectation: the recording engines must then have seen no call at all.
  std::vector<std::string> parts;
  // A std::string may not be built from a null pointer, so a missing column is turned into the
  // empty text first and takes the same path as an empty one.
  const std::string text = column ? column : "";
  // start is the position just after the last semicolon handled, or 0 at the beginning.
  size_t start = 0;
  // start may equal the size, either for an empty column or after a closing semicolon. Both find
  // and substr allow that position and yield an empty piece, which is dropped below. The loop ends
  // once start reaches the size plus one.
  while (start <= text.size()) {
    // The search starts at the current piece, so "a; b" gives end 1 in the first round. The second
    // round starts at 2, finds no further semicolon and gets npos.
    size_t end = text.find(';', start);
    // This has to happen before start is moved on. npos is the largest size_t, so npos + 1 would
    // wrap to 0 and the loop would begin again at the front without end.
    if (end == std::string::npos) end = text.size();
    // The piece excludes the semicolon itself. Trimming comes before the emptiness test, so a
    // column such as "a; " gives one entry and not a second one made of a blank.
    const std::string part = Trim(text.substr(start, end - start));
    // The level is put in after the cut, one entry at a time. Since L is recognised by its direct
    // neighbours, and a semicolon or blank is a boundary just like the end of a text, cutting
    // first does not change which letters are replaced.
    if (!part.empty()) parts.push_back(WithLevel(part, level));
    // Steps over the semicolon. After the last piece end is the size, so start becomes one more
    // than the size and the loop stops.
    start = end + 1;
  }
  return parts;
}

// Expands the table into test parameters: one case for a row with a fixed level, three for a row
// marked kEachLevel. DOO.LOCK(2, 7) thus runs three times and expects A.LockDoor(0, 2, 7), then
// A.LockDoor(1, 2, 7), then A.LockDoor(2, 2, 7). Each case carries the factory and not finished
// engines, so every test builds its own and leaves no state to the next.
std::vector<Case> Cases(EngineFactory engines) {
  std::vector<Case> cases;
  // The loop variable must stay a reference. Its address goes into the case, and the address of a
  // copy would dangle after each round and would also spoil the index that CaseName works out.
  for (const Row& row : kRows) {
    if (row.level == kEachLevel) {
      // The bound of 3 goes with the three entries of kHeaders; a further scope level would need
      // both changed together.
      for (int32_t level = 0; level < 3; ++level) cases.push_back({&row, level, engines});
    } else {
      // The row's level is used as it stands and later indexes kHeaders, so a fixed level has to
      // lie between 0 and 2.
      cases.push_back({&row, row.level, engines});
    }
  }
  return cases;
}

// Builds the test name from the row's position and its call, since GoogleTest wants names that are
// unique and made of letters, digits and underscores. The fifth row, "SYS.MOUSEACTIVATE(-1)",
// becomes "r004_SYS_MOUSEACTIVATE_1". The position keeps apart rows with the same call, such as
// r007_NAR_COMMENT and r008_NAR_COMMENT. Adding a row shifts the numbers of all rows after it, so
// a saved test filter that includes the number may then pick another row.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  // Room for seven digits and the terminator. The number is padded to three digits so that names
  // sort in table order up to row 999.
  char index[8];
  // Subtracting the pointers gives the row's index only because the case points into kRows itself;
  // a case made from a row stored elsewhere would have no valid index here.
  std::snprintf(index, sizeof index, "%03d", static_cast<int>(c.row - kRows.data()));
  // The prefix ends in an underscore, so name is never empty when back() is read below, and a call
  // that started with punctuation would not add a second underscore.
  std::string name = std::string("r") + index + "_";
  for (const char* p = c.row->call; *p; ++p) {
    // A run of other characters shrinks to one underscore, so "(3, 12, 1)" contributes "_3_12_1".
    // Signs and quotes vanish in the same way, which is one more reason why the call alone cannot
    // name a test. The loop after this removes the underscore left by the closing bracket and must
    // stop at the digits of the prefix at the latest.
    if (std::isalnum(static_cast<unsigned char>(*p)))
      name += *p;
    else if (name.back() != '_')
      name += '_';
  }
  while (name.back() == '_') name.pop_back();
  // The three cases of a kEachLevel row share index and call, so only this suffix keeps their
  // names apart. It comes after the trailing underscore has been removed, giving a single one
  // before "level".
  if (c.row->level == kEachLevel) name += "_level" + std::to_string(c.level);
  return name;
}

// Runs one row from end to end: prepares fresh engines, writes a small script holding the call,
// compiles it at the case's level, runs it and compares the outcome. What is compared depends on
// the engines: recording ones must match the calls and the trace exactly, others need only contain
// the log lines, and observing ones are also asked about the effects. A row the engines cannot set
// up or judge is skipped, not failed.
TEST_P(CommandContract, Row) {
  const Case& c = GetParam();
  const Row& row = *c.row;
  // Added to the message of each failure below, so the report shows the call as written in the
  // table and not only the simplified test name.
  SCOPED_TRACE(std::string(row.call) + " at level " + std::to_string(c.level));
  // Declared ahead of the inner block, so the engines outlive the interpreter that is built on
  // what they return.
  std::unique_ptr<IContractEngines> engines = c.engines();
  // Facts are given in table order, and the first one refused ends the test. GTEST_SKIP returns
  // from the function, and all three kinds of skip come before the trace is opened and any file is
  // written, so there is nothing to undo.
  for (const std::string& fact : Split(row.answers, c.level))
    if (!engines->Answer(fact)) GTEST_SKIP() << "cannot answer: " << fact;
  // Separate from the answers: those script what an engine call returns, as in
  // "A.HasItemInvent=1", while these describe a situation to set up, as in "character 4 in area 12
  // with item 17 in inventory 0". A row may have both, and an engine has to accept both for the
  // row to run.
  for (const std::string& fact : Split(row.world, c.level))
    if (!engines->Build(fact)) GTEST_SKIP() << "cannot build: " << fact;
  // Asked before anything runs, so an effect that cannot be judged leads to a skip and not to a
  // failure at the end. One such effect skips the whole row, its value and log checks included.
  if (engines->Observes())
    for (const std::string& effect : Split(row.effects, c.level))
      if (!engines->CanObserve(effect)) GTEST_SKIP() << "cannot observe: " << effect;

  // These helpers are locals so that they last through the whole run and are released in reverse
  // order however the test ends. The check for an open trace after them is needed because a failed
  // ASSERT returns early, past the Close at the end, and can leave the global trace file open for
  // the next test.
  HostPathsOnDriveC drive;
  testsupport::TempDir dir;
  testsupport::QuietPlatform quiet;
  if (TraceFile.IsOpen()) TraceFile.Close();
  const std::string tracePath = dir.Write("trace.txt", "");
  ASSERT_TRUE(OpenTraceFile(tracePath.c_str()));

  {
    // The inner block ends the interpreter's life before the trace file is closed and before the
    // engines go, so whatever it does on destruction still finds both in place.
    CInterp interp(engines->Adv(), engines->World(), "", 1, 1, engines->Services());
    // Copied into a std::string so that the concatenations below work; a literal and a plain
    // pointer cannot be added.
    const std::string call = row.call;
    // A command is run as a statement, "#SYS.CDNUM(2)", while a variable has to be read into
    // something: "SET $r, @SYS.CDNUM()". The form column makes the choice, which is how one name
    // such as TIM.PAUSE can stand in the table both as a variable and as a command.
    const std::string statement = row.form == kStatement ? "#" + call : "SET $r, @" + call;
    // The smallest script that serves both forms: the header of the level, a DECLARE section that
    // creates r with 0, and an INIT section with the single statement. r is declared for commands
    // too, where it goes unused, so that the layout need not vary.
    const std::string path =
        dir.Write("row.snr", std::string(kHeaders[c.level]) +
                                 "\nSECTION DECLARE\n$r 0\nSECTION END\nSECTION INIT\n" +
                                 statement + "\nSECTION END\n");
    // Lives outside the try block so that a failure is asserted only after the message boxes have
    // been collected.
    bool compiled = false;
    try {
      // The parser is gone when the try block ends, before the program runs, so the compiled scope
      // cannot lean on it.
      CScenParse parser;
      // CompileScope is reached only if Load succeeded. Both use the same level, one through the
      // header word and one through the number.
      compiled =
          parser.Load(path.c_str(), kHeaders[c.level]) && interp.CompileScope(parser, c.level);
    } catch (const std::domain_error&) {
      // This exception is treated like a false result, so the test still goes on to print the
      // collected reports. Any other type leaves the test body and is reported by GoogleTest
      // without them.
      compiled = false;
    }
    // The texts of the recorded message boxes, converted to narrow characters, one to a line. They
    // say why a row did not compile and are printed only in that case.
    std::string reports;
    for (const platform::BoxRecord& box : platform::TakeBoxRecords())
      reports += platform::WideToNarrow(box.text) + "\n";
    // An ASSERT and not an EXPECT: without a compiled program there is nothing to run, so the test
    // returns here.
    ASSERT_TRUE(compiled) << reports;

    // The result is dropped on purpose. Calls made while the interpreter was built and the row
    // compiled are not part of the contract and would otherwise appear in the comparison below.
    engines->TakeCalls();
    // Serves the same end for the trace: its length just before the run marks where the row's own
    // output begins. It has to be read after compiling and before RunProgram.
    const size_t traceSkip = testsupport::ReadFileBytes(tracePath).size();
    // The statement stands in the INIT section, and m_Prologue is the program run for it. A wrong
    // result is noted without stopping, so the calls and the trace are still compared and help to
    // explain it.
    EXPECT_EQ(interp.RunProgram(interp.GetScope(c.level).m_Prologue), CInterp::kDone);
    // The file is still open here, and only the part beyond the earlier length is kept, so
    // messages from compiling cannot satisfy or upset the log checks.
    const std::string trace = testsupport::ReadFileBytes(tracePath).substr(traceSkip);

    if (engines->Records()) {
      // Number, order and spelling of the calls all count: EVT.ENABLE(8) with a scripted event
      // must give A.GetEvent(8) and then A.Event8.Enable(true), with nothing before, between or
      // after.
      EXPECT_EQ(engines->TakeCalls(), Split(row.calls, c.level));
      EXPECT_EQ(trace, Traced(row.log));  // the recording engines trace nothing
    } else {
      // These engines may write messages of their own, so each log entry only has to occur
      // somewhere in the trace. Split has removed the final newline, so the search does not depend
      // on how lines end, and an empty log column checks nothing.
      for (const std::string& line : Split(row.log, c.level))
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    }
    // Only the variable form assigns r. For a command it would still hold the declared 0 and say
    // nothing about the call.
    if (row.form == kValue) {
      // Filled in by FindVar, which looks r up in the scope of the case's level. The lookup is
      // asserted because the 0 set here could otherwise pass for the index of some other variable.
      uint32_t index = 0;
      ASSERT_TRUE(interp.FindVar("r", c.level, index));
      // Values are compared as unsigned 32-bit numbers, so the undefined marker expected from
      // EVT.SUBSEL on an absent event is checked like any other value.
      EXPECT_EQ(interp.GetVar(index), row.value);
    }
    // The first character is read directly, so effects must not be null. An empty column means
    // that the row claims nothing about effects, whereas "-" is an entry of its own and is put to
    // the engines like the rest.
    if (engines->Observes() && *row.effects) {
      const std::vector<std::string> expected = Split(row.effects, c.level);
      // Check gives back a list that must equal the expected one, so a failure prints both and
      // shows which entries differ. It also receives the trace of the run, because effects
      // beginning with "log" quote traced text.
      EXPECT_EQ(engines->Check(expected, trace), expected);
    }
  }
  // Closed by hand before the locals are destroyed, since the file lies in the temporary directory
  // that ends with this function.
  TraceFile.Close();
}

}  // namespace contract
