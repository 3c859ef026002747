#pragma once
// The fixed tables of the narrative scripts: the 107 instruction keywords, the six prefix
// characters, the section names and the comparison operators. Codes are table indexes and are
// stored in the parse tree (sub-kinds of statements, kinds of events and dialogue steps), so the
// order of every table is part of the contract with the interpreter.
#include <cstdint>

namespace scenkw {

// Keyword codes, in table order. The enumerator is the keyword's own spelling.
// clang-format off
enum : int32_t {
  IF, NOT, ENDIF, SECTION, SET, ADD, SUB, MUL, DIV, DIALOG,                                  // 0
  PRIMTRIG, SECTRIG, STAND, RETOUR, FIN, SUJET, GIVE, GIVEM, USE, USEM,                      // 10
  ACTION, SAVE, RET_ACT_N, RET_ACT_P, ACTOBJ, RET_AOB_N, RET_AOB_P, RET_TC_N, RET_TC_P, TALK,  // 20
  ITEM, EXPLORE, PICK, COMMENT, SOUND, TRIGGER, DIST, ORIENT, ENTITE, ID,                    // 30
  ATTACK, FIGHT, TEST, BASEDOC, BASEJEU, BREAK, STATUS, CAMERA, AREA, PERSIST,               // 40
  RANDOM, DELAY, HEIGHT, ANIM, ONEVENT, ONEXIT, ONCONF, ONPUZZLE, ONDIALOG, LWEAPON,         // 50
  RWEAPON, LIST, BOX, TARGET, ONFIGHT, CTR, PROG, SYNCSTATE, SYNCFX, SYNCTIME,               // 60
  SYNCPULSE, SYNCFIGHT, SYNCGOTO, SYNCORIENT, SYNCCOMM, RUN, ENDC, OVER, CPC, ACCESS,        // 70
  OPPONENT, PICK_CAD, PAUSE, DEAD, AATARGET, FX, FXFRAME, FXSYNC, SYNC, TIR,                 // 80
  CURSEUR, CONF, ACTIVATE, ENDCONF, VITESSE, REACTIF, CHARGE, FPS, PERSO, MECA,              // 90
  PIC, LANCE, VIE, TIMER, PUZZLE, AAUTO, ANIMTIR,                                            // 100
  COUNT
};
// clang-format on

// The keyword's spelling (upper case), or null for a code outside the table.
const char* Name(int32_t code);

}  // namespace scenkw

// Prefix codes: the index of the character in "#@$_/%".
namespace scenprefix {
enum : int32_t { EXTCALL = 0, EXTVALUE = 1, VARIABLE = 2, CONSTANT = 3, SLASH = 4, PERCENT = 5 };
}

// Section codes: the index of the name in the section table. CONFRONT is the empty name, which
// every name not matched before it reaches.
namespace scensection {
enum : int32_t { END, DECLARE, MACRO, INIT, LOOP, EXIT, DIALOG, EVENTS, COMBATS, CTR, CONFRONT };
}

// Operator codes: the index in the operator table plus one. Codes 7 and 8 are the connectors.
namespace scenop {
enum : int32_t { EQ = 1, NE, GT, LT, GE, LE, AND, OR };
}
