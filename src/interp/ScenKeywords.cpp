/*
 * Turns a keyword code back into its spelling by indexing a table laid out in the order of the
 * enumeration in the header, so the two must be changed together.
 */
#include "interp/ScenKeywords.h"

namespace scenkw {

namespace {
// clang-format off
constexpr const char* kNames[COUNT] = {
  "IF", "NOT", "ENDIF", "SECTION", "SET", "ADD", "SUB", "MUL", "DIV", "DIALOG",
  "PRIMTRIG", "SECTRIG", "STAND", "RETOUR", "FIN", "SUJET", "GIVE", "GIVEM", "USE", "USEM",
  "ACTION", "SAVE", "RET_ACT_N", "RET_ACT_P", "ACTOBJ", "RET_AOB_N", "RET_AOB_P", "RET_TC_N",
  "RET_TC_P", "TALK",
  "ITEM", "EXPLORE", "PICK", "COMMENT", "SOUND", "TRIGGER", "DIST", "ORIENT", "ENTITE", "ID",
  "ATTACK", "FIGHT", "TEST", "BASEDOC", "BASEJEU", "BREAK", "STATUS", "CAMERA", "AREA", "PERSIST",
  "RANDOM", "DELAY", "HEIGHT", "ANIM", "ONEVENT", "ONEXIT", "ONCONF", "ONPUZZLE", "ONDIALOG",
  "LWEAPON",
  "RWEAPON", "LIST", "BOX", "TARGET", "ONFIGHT", "CTR", "PROG", "SYNCSTATE", "SYNCFX", "SYNCTIME",
  "SYNCPULSE", "SYNCFIGHT", "SYNCGOTO", "SYNCORIENT", "SYNCCOMM", "RUN", "ENDC", "OVER", "CPC",
  "ACCESS",
  "OPPONENT", "PICK_CAD", "PAUSE", "DEAD", "AATARGET", "FX", "FXFRAME", "FXSYNC", "SYNC", "TIR",
  "CURSEUR", "CONF", "ACTIVATE", "ENDCONF", "VITESSE", "REACTIF", "CHARGE", "FPS", "PERSO", "MECA",
  "PIC", "LANCE", "VIE", "TIMER", "PUZZLE", "AAUTO", "ANIMTIR",
};
// clang-format on
}  // namespace

// Valid codes run from 0 to COUNT - 1, that is 0 to 106. For example ID is 39 and gives "ID",
// while -1 and 107 give null, which callers must allow for.
const char* Name(int32_t code) { return code >= 0 && code < COUNT ? kNames[code] : nullptr; }

}  // namespace scenkw
