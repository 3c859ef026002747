/*
 * Holds the ordered list of drawing records that SelectRoutine searches, and an index telling it
 * where to start for each processor class. A record ties a class word and feature flags to a
 * triangle, a step and a span routine; many spans share one triangle and step pair. Order is part
 * of the data: the first match wins, record 0 is the fallback, and DrawTriangle steps back one
 * record from a perspective row to its Linear twin. A row placed between such a pair, or ahead of
 * its group, would change what is drawn.
 */
#include <mutex>

#include "raster/RasterRoutines.h"
#include "raster/mmx_p2/K6Routines.h"
#include "raster/mmx_p2/MxRoutines.h"

// Portable textured rows: the portable set-up and walk with the row's own span.
#define RASTER_TEXTURED_C(flags, name) {0x601, flags, DrawTriangleC, WalkEdges, name, #name},
// K6-3D rows: the group's triangle and step routines, a span of their own named as the row.
#define RASTER_K6(flags, group, name) \
  { 0x610, flags, Triangle##group##K63D, Step##group##K63D, name, #name }

// MMX-class rows with their own routines.
#define RASTER_MX(flags, group, name) \
  { 0x604, flags, Triangle##group##MX, Step##group##MX, name, #name }

// Pentium II/III rows: their own set-up and stepping, the span of the MMX row of the same stem.
#define RASTER_II(flags, group, stem) \
  { 0x628, flags, Triangle##group##II, Step##group##II, stem##MX, #stem "II" }

// clang-format off
const RasterRoutine RasterRoutineTable[RasterRoutineCount] = {
    {0x601, 0x40000, DrawWireframe, nullptr, nullptr, "wireframe"},
    {0x601, 0x806, DrawTriangleC, WalkEdges, Zi32b15C, "Zi32b15C"},
    {0x601, 0x106, DrawTriangleC, WalkEdges, Zi32b32C, "Zi32b32C"},
    {0x601, 0x107, DrawTriangleC, WalkEdges, Zi32FlatC, "Zi32FlatC"},
    {0x601, 0x1, DrawTriangleC, WalkEdges, FlatC, "FlatC"},
    {0x2001, 0x10117, DrawTriangleC, WalkEdges, ShadowFlatC, "ShadowFlatC"},
    RASTER_TEXTURED_ROWS(RASTER_TEXTURED_C)
    {0x610, 0x806, TriangleZOnlyK63D, StepZOnlyK63D, Zi32b15K63D, "Zi32b15AsmMMX3"},  // 102
    {0x610, 0x106, TriangleZOnlyK63D, StepZOnlyK63D, Zi32b32K63D, "Zi32b32AsmMMX3"},  // 103
    {0x2010, 0x10117, TriangleShadowK63D, StepShadowK63D, ShadowFlatK63D, "ShadowFlatK63D"},  // 104
    RASTER_K6(0x10810e, Zi32LinearGouraud, Zi32Texture8LinearGouraudmono1516K63D),  // 105
    RASTER_K6(0x4030810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveGouraudmono1516K63D),  // 106
    RASTER_K6(0x50810e, Zi32LinearGouraud, Zi32Texture8LinearOpacityGouraudmono1516K63D),  // 107
    RASTER_K6(0x4070810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D),  // 108
    RASTER_K6(0x200810e, Zi32Linear, Zi32Texture8LinearAddTransparency1516K63D),  // 109
    RASTER_K6(0x4220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddTransparency1516K63D),  // 110
    RASTER_K6(0x1010810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyGouraudmono1516K63D),  // 111
    RASTER_K6(0x5030810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D),  // 112
    RASTER_K6(0x1050810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D),  // 113
    RASTER_K6(0x5070810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6),  // 114
    RASTER_K6(0x810e, Zi32Linear, Zi32Texture8Linear1516K63D),  // 115
    RASTER_K6(0x4020810e, Zi32FastPerspective, Zi32Texture8FastPerspective1516K63D),  // 116
    RASTER_K6(0x40810e, Zi32Linear, Zi32Texture8LinearOpacity1516K63D),  // 117
    RASTER_K6(0x4060810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveOpacity1516K63D),  // 118
    RASTER_K6(0x210810e, Zi32LinearGouraud, Zi32Texture8LinearAddTransparencyGouraudmono1516K63D),  // 119
    RASTER_K6(0x4230810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D),  // 120
    RASTER_K6(0x400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestTransparency1516K63D),  // 121
    RASTER_K6(0x4420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D),  // 122
    RASTER_K6(0x800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcTransparency1516K63D),  // 123
    RASTER_K6(0x4820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D),  // 124
    RASTER_K6(0x1200810e, Zi32Linear, Zi32Texture8LinearAddVarTransparency1516K63D),  // 125
    RASTER_K6(0x5220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddVarTransparency1516K63D),  // 126
    RASTER_K6(0x1400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestVarTransparency1516K63D),  // 127
    RASTER_K6(0x5420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II),  // 128
    RASTER_K6(0x1800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcVarTransparency1516K63D),  // 129
    RASTER_K6(0x5820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II),  // 130
    RASTER_K6(0x12008008, Linear, Texture8LinearAddVarTransparency1516K63D),  // 131
    RASTER_K6(0x5220800a, FastPerspective, Texture8FastPerspectiveAddVarTransparency1516K63D),  // 132
    RASTER_K6(0x14008008, Linear, Texture8LinearSrcSubDestVarTransparency1516K63D),  // 133
    RASTER_K6(0x5420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D),  // 134
    RASTER_K6(0x18008008, Linear, Texture8LinearDestSubSrcVarTransparency1516K63D),  // 135
    RASTER_K6(0x5820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D),  // 136
    RASTER_K6(0x108008, LinearGouraud, Texture8LinearGouraudmono1516K63D),  // 137
    RASTER_K6(0x4030800a, FastPerspectiveGouraud, Texture8FastPerspectiveGouraudmono1516K63D),  // 138
    RASTER_K6(0x508008, LinearGouraud, Texture8LinearGouraudmonoOpacity1516K63D),  // 139
    RASTER_K6(0x4070800a, FastPerspectiveGouraud, Texture8FastPerspectiveOpacityGouraudmono1516K63D),  // 140
    RASTER_K6(0x2008008, Linear, Texture8LinearAddTransparency1516K63D),  // 141
    RASTER_K6(0x4220800a, FastPerspective, Texture8FastPerspectiveAddTransparency1516K63D),  // 142
    RASTER_K6(0x10108008, LinearGouraud, Texture8LinearVarTransparencyGouraudmono1516K63D),  // 143
    RASTER_K6(0x5030800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D),  // 144
    RASTER_K6(0x10508008, LinearGouraud, Texture8LinearVarTransparencyOpacityGouraudmono1516K63D),  // 145
    RASTER_K6(0x5070800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D),  // 146
    RASTER_K6(0x8008, Linear, Texture8Linear1516K63D),  // 147
    RASTER_K6(0x4020800a, FastPerspective, Texture8FastPerspective1516K63D),  // 148
    RASTER_K6(0x408008, Linear, Texture8LinearOpacity1516K63D),  // 149
    RASTER_K6(0x4060800a, FastPerspective, Texture8FastPerspectiveOpacity1516K63D),  // 150
    RASTER_K6(0x2108008, LinearGouraud, Texture8LinearAddTransparencyGouraudmono1516K63D),  // 151
    RASTER_K6(0x4230800a, FastPerspectiveGouraud, Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D),  // 152
    RASTER_K6(0x4008008, Linear, Texture8LinearSrcSubDestTransparency1516K63D),  // 153
    RASTER_K6(0x4420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestTransparency1516K63D),  // 154
    RASTER_K6(0x8008008, Linear, Texture8LinearDestSubSrcTransparency1516K63D),  // 155
    RASTER_K6(0x4820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcTransparency1516K63D),  // 156
    RASTER_K6(0x10010e, Zi32LinearGouraud, Zi32Texture16LinearGouraudmono1516K63D),  // 157
    RASTER_K6(0x4030010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveGouraudmono1516K63D),  // 158
    RASTER_K6(0x50010e, Zi32LinearGouraud, Zi32Texture16LinearOpacityGouraudmono1516K63D),  // 159
    RASTER_K6(0x4070010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D),  // 160
    RASTER_K6(0x200010e, Zi32Linear, Zi32Texture16LinearAddTransparency1516K63D),  // 161
    RASTER_K6(0x4220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddTransparency1516K63D),  // 162
    RASTER_K6(0x1010010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyGouraudmono1516K63D),  // 163
    RASTER_K6(0x5030010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D),  // 164
    RASTER_K6(0x1050010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II),  // 165
    RASTER_K6(0x5070010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6),  // 166
    RASTER_K6(0x10e, Zi32Linear, Zi32Texture16Linear1516K63D),  // 167
    RASTER_K6(0x4020010e, Zi32FastPerspective, Zi32Texture16FastPerspective1516K63D),  // 168
    RASTER_K6(0x40010e, Zi32Linear, Zi32Texture16LinearOpacity1516K63D),  // 169
    RASTER_K6(0x4060010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveOpacity1516K63D),  // 170
    RASTER_K6(0x210010e, Zi32LinearGouraud, Zi32Texture16LinearAddTransparencyGouraudmono1516K63D),  // 171
    RASTER_K6(0x4230010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II),  // 172
    RASTER_K6(0x400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestTransparency1516K63D),  // 173
    RASTER_K6(0x4420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D),  // 174
    RASTER_K6(0x800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcTransparency1516K63D),  // 175
    RASTER_K6(0x4820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D),  // 176
    RASTER_K6(0x1200010e, Zi32Linear, Zi32Texture16LinearAddVarTransparency1516K63D),  // 177
    RASTER_K6(0x5220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddVarTransparency1516K63D),  // 178
    RASTER_K6(0x1400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestVarTransparency1516K63D),  // 179
    RASTER_K6(0x5420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6),  // 180
    RASTER_K6(0x1800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcVarTransparency1516K63D),  // 181
    RASTER_K6(0x5820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6),  // 182
    RASTER_K6(0x12000008, Linear, Texture16LinearAddVarTransparency1516K63D),  // 183
    RASTER_K6(0x5220000a, FastPerspective, Texture16FastPerspectiveAddVarTransparency1516K63D),  // 184
    RASTER_K6(0x14000008, Linear, Texture16LinearSrcSubDestVarTransparency1516K63D),  // 185
    RASTER_K6(0x5420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D),  // 186
    RASTER_K6(0x18000008, Linear, Texture16LinearDestSubSrcVarTransparency1516K63D),  // 187
    RASTER_K6(0x5820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D),  // 188
    RASTER_K6(0x100008, LinearGouraud, Texture16LinearGouraudmono1516K63D),  // 189
    RASTER_K6(0x4030000a, FastPerspectiveGouraud, Texture16FastPerspectiveGouraudmono1516K63D),  // 190
    RASTER_K6(0x500008, LinearGouraud, Texture16LinearGouraudmonoOpacity1516K63D),  // 191
    RASTER_K6(0x4070000a, FastPerspectiveGouraud, Texture16FastPerspectiveOpacityGouraudmono1516K63D),  // 192
    RASTER_K6(0x2000008, Linear, Texture16LinearAddTransparency1516K63D),  // 193
    RASTER_K6(0x4220000a, FastPerspective, Texture16FastPerspectiveAddTransparency1516K63D),  // 194
    RASTER_K6(0x10100008, LinearGouraud, Texture16LinearVarTransparencyGouraudmono1516K63D),  // 195
    RASTER_K6(0x5030000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D),  // 196
    RASTER_K6(0x10500008, LinearGouraud, Texture16LinearVarTransparencyOpacityGouraudmono1516K63D),  // 197
    RASTER_K6(0x5070000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D),  // 198
    RASTER_K6(0x8, Linear, Texture16Linear1516K63D),  // 199
    RASTER_K6(0x4020000a, FastPerspective, Texture16FastPerspective1516K63D),  // 200
    RASTER_K6(0x400008, Linear, Texture16LinearOpacity1516K63D),  // 201
    RASTER_K6(0x4060000a, FastPerspective, Texture16FastPerspectiveOpacity1516K63D),  // 202
    RASTER_K6(0x2100008, LinearGouraud, Texture16LinearAddTransparencyGouraudmono1516K63D),  // 203
    RASTER_K6(0x4230000a, FastPerspectiveGouraud, Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D),  // 204
    RASTER_K6(0x4000008, Linear, Texture16LinearSrcSubDestTransparency1516K63D),  // 205
    RASTER_K6(0x4420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestTransparency1516K63D),  // 206
    RASTER_K6(0x8000008, Linear, Texture16LinearDestSubSrcTransparency1516K63D),  // 207
    RASTER_K6(0x4820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcTransparency1516K63D),  // 208
    {0x2020, 0x10117, TriangleShadowII, StepShadowII, ShadowFlatP3, "ShadowFlatP!!!"},  // 209
    {0x628, 0x806, TriangleZOnlyII, StepZOnlyII, Zi32b15AsmMMX3, "Zi32b15AsmMMX3"},  // 210
    {0x628, 0x106, TriangleZOnlyII, StepZOnlyII, Zi32b32AsmMMX3, "Zi32b32AsmMMX3"},  // 211
    {0x2008, 0x10117, TriangleShadowII, StepShadowII, ShadowFlatPII, "ShadowFlatPII"},  // 212
    RASTER_II(0x10810e, Zi32LinearGouraud, Zi32Texture8LinearGouraudmono1516),  // 213
    RASTER_II(0x4030810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveGouraudmono1516),  // 214
    RASTER_II(0x50810e, Zi32LinearGouraud, Zi32Texture8LinearOpacityGouraudmono1516),  // 215
    RASTER_II(0x4070810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveOpacityGouraudmono1516),  // 216
    RASTER_II(0x200810e, Zi32Linear, Zi32Texture8LinearAddTransparency1516),  // 217
    RASTER_II(0x4220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddTransparency1516),  // 218
    RASTER_II(0x1010810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyGouraudmono1516),  // 219
    RASTER_II(0x5030810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516),  // 220
    RASTER_II(0x1050810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516),  // 221
    RASTER_II(0x5070810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156),  // 222
    RASTER_II(0x810e, Zi32Linear, Zi32Texture8Linear1516),  // 223
    RASTER_II(0x4020810e, Zi32FastPerspective, Zi32Texture8FastPerspective1516),  // 224
    RASTER_II(0x40810e, Zi32Linear, Zi32Texture8LinearOpacity1516),  // 225
    RASTER_II(0x4060810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveOpacity1516),  // 226
    RASTER_II(0x210810e, Zi32LinearGouraud, Zi32Texture8LinearAddTransparencyGouraudmono1516),  // 227
    RASTER_II(0x4230810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516),  // 228
    RASTER_II(0x400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestTransparency1516),  // 229
    RASTER_II(0x4420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516),  // 230
    RASTER_II(0x800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcTransparency1516),  // 231
    RASTER_II(0x4820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516),  // 232
    RASTER_II(0x1200810e, Zi32Linear, Zi32Texture8LinearAddVarTransparency1516),  // 233
    RASTER_II(0x5220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddVarTransparency1516),  // 234
    RASTER_II(0x1400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestVarTransparency1516),  // 235
    RASTER_II(0x5420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516),  // 236
    RASTER_II(0x1800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcVarTransparency1516),  // 237
    RASTER_II(0x5820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516),  // 238
    RASTER_II(0x12008008, Linear, Texture8LinearAddVarTransparency1516),  // 239
    RASTER_II(0x5220800a, FastPerspective, Texture8FastPerspectiveAddVarTransparency1516),  // 240
    RASTER_II(0x14008008, Linear, Texture8LinearSrcSubDestVarTransparency1516),  // 241
    RASTER_II(0x5420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestVarTransparency1516),  // 242
    RASTER_II(0x18008008, Linear, Texture8LinearDestSubSrcVarTransparency1516),  // 243
    RASTER_II(0x5820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcVarTransparency1516),  // 244
    RASTER_II(0x108008, LinearGouraud, Texture8LinearGouraudmono1516),  // 245
    RASTER_II(0x4030800a, FastPerspectiveGouraud, Texture8FastPerspectiveGouraudmono1516),  // 246
    RASTER_II(0x508008, LinearGouraud, Texture8LinearGouraudmonoOpacity1516),  // 247
    RASTER_II(0x4070800a, FastPerspectiveGouraud, Texture8FastPerspectiveOpacityGouraudmono1516),  // 248
    RASTER_II(0x2008008, Linear, Texture8LinearAddTransparency1516),  // 249
    RASTER_II(0x4220800a, FastPerspective, Texture8FastPerspectiveAddTransparency1516),  // 250
    RASTER_II(0x10108008, LinearGouraud, Texture8LinearVarTransparencyGouraudmono1516),  // 251
    RASTER_II(0x5030800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyGouraudmono1516),  // 252
    RASTER_II(0x10508008, LinearGouraud, Texture8LinearVarTransparencyOpacityGouraudmono1516),  // 253
    RASTER_II(0x5070800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyOpacityGourdmon5),  // 254
    RASTER_II(0x8008, Linear, Texture8Linear1516),  // 255
    RASTER_II(0x4020800a, FastPerspective, Texture8FastPerspective1516),  // 256
    RASTER_II(0x408008, Linear, Texture8LinearOpacity1516),  // 257
    RASTER_II(0x4060800a, FastPerspective, Texture8FastPerspectiveOpacity1516),  // 258
    RASTER_II(0x2108008, LinearGouraud, Texture8LinearAddTransparencyGouraudmono1516),  // 259
    RASTER_II(0x4230800a, FastPerspectiveGouraud, Texture8FastPerspectiveAddTransparencyGouraudmono1516),  // 260
    RASTER_II(0x4008008, Linear, Texture8LinearSrcSubDestTransparency1516),  // 261
    RASTER_II(0x4420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestTransparency1516),  // 262
    RASTER_II(0x8008008, Linear, Texture8LinearDestSubSrcTransparency1516),  // 263
    RASTER_II(0x4820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcTransparency1516),  // 264
    RASTER_II(0x10010e, Zi32LinearGouraud, Zi32Texture16LinearGouraudmono1516),  // 265
    RASTER_II(0x4030010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveGouraudmono1516),  // 266
    RASTER_II(0x50010e, Zi32LinearGouraud, Zi32Texture16LinearOpacityGouraudmono1516),  // 267
    RASTER_II(0x4070010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveOpacityGouraudmono1516),  // 268
    RASTER_II(0x200010e, Zi32Linear, Zi32Texture16LinearAddTransparency1516),  // 269
    RASTER_II(0x4220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddTransparency1516),  // 270
    RASTER_II(0x1010010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyGouraudmono1516),  // 271
    RASTER_II(0x5030010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516),  // 272
    RASTER_II(0x1050010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516),  // 273
    RASTER_II(0x5070010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156),  // 274
    RASTER_II(0x10e, Zi32Linear, Zi32Texture16Linear1516),  // 275
    RASTER_II(0x4020010e, Zi32FastPerspective, Zi32Texture16FastPerspective1516),  // 276
    RASTER_II(0x40010e, Zi32Linear, Zi32Texture16LinearOpacity1516),  // 277
    RASTER_II(0x4060010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveOpacity1516),  // 278
    RASTER_II(0x210010e, Zi32LinearGouraud, Zi32Texture16LinearAddTransparencyGouraudmono1516),  // 279
    RASTER_II(0x4230010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516),  // 280
    RASTER_II(0x400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestTransparency1516),  // 281
    RASTER_II(0x4420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestTransparency1516),  // 282
    RASTER_II(0x800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcTransparency1516),  // 283
    RASTER_II(0x4820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcTransparency1516),  // 284
    RASTER_II(0x1200010e, Zi32Linear, Zi32Texture16LinearAddVarTransparency1516),  // 285
    RASTER_II(0x5220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddVarTransparency1516),  // 286
    RASTER_II(0x1400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestVarTransparency1516),  // 287
    RASTER_II(0x5420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516),  // 288
    RASTER_II(0x1800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcVarTransparency1516),  // 289
    RASTER_II(0x5820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516),  // 290
    RASTER_II(0x12000008, Linear, Texture16LinearAddVarTransparency1516),  // 291
    RASTER_II(0x5220000a, FastPerspective, Texture16FastPerspectiveAddVarTransparency1516),  // 292
    RASTER_II(0x14000008, Linear, Texture16LinearSrcSubDestVarTransparency1516),  // 293
    RASTER_II(0x5420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestVarTransparency1516),  // 294
    RASTER_II(0x18000008, Linear, Texture16LinearDestSubSrcVarTransparency1516),  // 295
    RASTER_II(0x5820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcVarTransparency1516),  // 296
    RASTER_II(0x100008, LinearGouraud, Texture16LinearGouraudmono1516),  // 297
    RASTER_II(0x4030000a, FastPerspectiveGouraud, Texture16FastPerspectiveGouraudmono1516),  // 298
    RASTER_II(0x500008, LinearGouraud, Texture16LinearGouraudmonoOpacity1516),  // 299
    RASTER_II(0x4070000a, FastPerspectiveGouraud, Texture16FastPerspectiveOpacityGouraudmono1516),  // 300
    RASTER_II(0x2000008, Linear, Texture16LinearAddTransparency1516),  // 301
    RASTER_II(0x4220000a, FastPerspective, Texture16FastPerspectiveAddTransparency1516),  // 302
    RASTER_II(0x10100008, LinearGouraud, Texture16LinearVarTransparencyGouraudmono1516),  // 303
    RASTER_II(0x5030000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyGouraudmono1516),  // 304
    RASTER_II(0x10500008, LinearGouraud, Texture16LinearVarTransparencyOpacityGouraudmono1516),  // 305
    RASTER_II(0x5070000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyOpacityGourdmon5),  // 306
    RASTER_II(0x8, Linear, Texture16Linear1516),  // 307
    RASTER_II(0x4020000a, FastPerspective, Texture16FastPerspective1516),  // 308
    RASTER_II(0x400008, Linear, Texture16LinearOpacity1516),  // 309
    RASTER_II(0x4060000a, FastPerspective, Texture16FastPerspectiveOpacity1516),  // 310
    RASTER_II(0x2100008, LinearGouraud, Texture16LinearAddTransparencyGouraudmono1516),  // 311
    RASTER_II(0x4230000a, FastPerspectiveGouraud, Texture16FastPerspectiveAddTransparencyGouraudmono1516),  // 312
    RASTER_II(0x4000008, Linear, Texture16LinearSrcSubDestTransparency1516),  // 313
    RASTER_II(0x4420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestTransparency1516),  // 314
    RASTER_II(0x8000008, Linear, Texture16LinearDestSubSrcTransparency1516),  // 315
    RASTER_II(0x4820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcTransparency1516),  // 316
    {0x604, 0x806, TriangleZOnlyMX, StepZOnlyMX, Zi32b15AsmMMX3, "Zi32b15AsmMMX3"},  // 317
    RASTER_MX(0x10810e, Zi32LinearGouraud, Zi32Texture8LinearGouraudmono1516MX),  // 318
    RASTER_MX(0x4030810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveGouraudmono1516MX),  // 319
    RASTER_MX(0x50810e, Zi32LinearGouraud, Zi32Texture8LinearOpacityGouraudmono1516MX),  // 320
    RASTER_MX(0x4070810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX),  // 321
    RASTER_MX(0x200810e, Zi32Linear, Zi32Texture8LinearAddTransparency1516MX),  // 322
    RASTER_MX(0x4220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddTransparency1516MX),  // 323
    RASTER_MX(0x1010810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyGouraudmono1516MX),  // 324
    RASTER_MX(0x5030810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX),  // 325
    RASTER_MX(0x1050810e, Zi32LinearGouraud, Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX),  // 326
    RASTER_MX(0x5070810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX),  // 327
    RASTER_MX(0x810e, Zi32Linear, Zi32Texture8Linear1516MX),  // 328
    RASTER_MX(0x4020810e, Zi32FastPerspective, Zi32Texture8FastPerspective1516MX),  // 329
    RASTER_MX(0x40810e, Zi32Linear, Zi32Texture8LinearOpacity1516MX),  // 330
    RASTER_MX(0x4060810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveOpacity1516MX),  // 331
    RASTER_MX(0x210810e, Zi32LinearGouraud, Zi32Texture8LinearAddTransparencyGouraudmono1516MX),  // 332
    RASTER_MX(0x4230810e, Zi32FastPerspectiveGouraud, Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX),  // 333
    RASTER_MX(0x400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestTransparency1516MX),  // 334
    RASTER_MX(0x4420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX),  // 335
    RASTER_MX(0x800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcTransparency1516MX),  // 336
    RASTER_MX(0x4820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX),  // 337
    RASTER_MX(0x1200810e, Zi32Linear, Zi32Texture8LinearAddVarTransparency1516MX),  // 338
    RASTER_MX(0x5220810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveAddVarTransparency1516MX),  // 339
    RASTER_MX(0x1400810e, Zi32Linear, Zi32Texture8LinearSrcSubDestVarTransparency1516MX),  // 340
    RASTER_MX(0x5420810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX),  // 341
    RASTER_MX(0x1800810e, Zi32Linear, Zi32Texture8LinearDestSubSrcVarTransparency1516MX),  // 342
    RASTER_MX(0x5820810e, Zi32FastPerspective, Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX),  // 343
    RASTER_MX(0x12008008, Linear, Texture8LinearAddVarTransparency1516MX),  // 344
    RASTER_MX(0x5220800a, FastPerspective, Texture8FastPerspectiveAddVarTransparency1516MX),  // 345
    RASTER_MX(0x14008008, Linear, Texture8LinearSrcSubDestVarTransparency1516MX),  // 346
    RASTER_MX(0x5420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestVarTransparency1516MX),  // 347
    RASTER_MX(0x18008008, Linear, Texture8LinearDestSubSrcVarTransparency1516MX),  // 348
    RASTER_MX(0x5820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcVarTransparency1516MX),  // 349
    RASTER_MX(0x108008, LinearGouraud, Texture8LinearGouraudmono1516MX),  // 350
    RASTER_MX(0x4030800a, FastPerspectiveGouraud, Texture8FastPerspectiveGouraudmono1516MX),  // 351
    RASTER_MX(0x508008, LinearGouraud, Texture8LinearGouraudmonoOpacity1516MX),  // 352
    RASTER_MX(0x4070800a, FastPerspectiveGouraud, Texture8FastPerspectiveOpacityGouraudmono1516MX),  // 353
    RASTER_MX(0x2008008, Linear, Texture8LinearAddTransparency1516MX),  // 354
    RASTER_MX(0x4220800a, FastPerspective, Texture8FastPerspectiveAddTransparency1516MX),  // 355
    RASTER_MX(0x10108008, LinearGouraud, Texture8LinearVarTransparencyGouraudmono1516MX),  // 356
    RASTER_MX(0x5030800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyGouraudmono1516MX),  // 357
    RASTER_MX(0x10508008, LinearGouraud, Texture8LinearVarTransparencyOpacityGouraudmono1516MX),  // 358
    RASTER_MX(0x5070800a, FastPerspectiveGouraud, Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX),  // 359
    RASTER_MX(0x8008, Linear, Texture8Linear1516MX),  // 360
    RASTER_MX(0x4020800a, FastPerspective, Texture8FastPerspective1516MX),  // 361
    RASTER_MX(0x408008, Linear, Texture8LinearOpacity1516MX),  // 362
    RASTER_MX(0x4060800a, FastPerspective, Texture8FastPerspectiveOpacity1516MX),  // 363
    RASTER_MX(0x2108008, LinearGouraud, Texture8LinearAddTransparencyGouraudmono1516MX),  // 364
    RASTER_MX(0x4230800a, FastPerspectiveGouraud, Texture8FastPerspectiveAddTransparencyGouraudmono1516MX),  // 365
    RASTER_MX(0x4008008, Linear, Texture8LinearSrcSubDestTransparency1516MX),  // 366
    RASTER_MX(0x4420800a, FastPerspective, Texture8FastPerspectiveSrcSubDestTransparency1516MX),  // 367
    RASTER_MX(0x8008008, Linear, Texture8LinearDestSubSrcTransparency1516MX),  // 368
    RASTER_MX(0x4820800a, FastPerspective, Texture8FastPerspectiveDestSubSrcTransparency1516MX),  // 369
    RASTER_MX(0x10010e, Zi32LinearGouraud, Zi32Texture16LinearGouraudmono1516MX),  // 370
    RASTER_MX(0x4030010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveGouraudmono1516MX),  // 371
    RASTER_MX(0x50010e, Zi32LinearGouraud, Zi32Texture16LinearOpacityGouraudmono1516MX),  // 372
    RASTER_MX(0x4070010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX),  // 373
    RASTER_MX(0x200010e, Zi32Linear, Zi32Texture16LinearAddTransparency1516MX),  // 374
    RASTER_MX(0x4220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddTransparency1516MX),  // 375
    RASTER_MX(0x1010010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyGouraudmono1516MX),  // 376
    RASTER_MX(0x5030010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX),  // 377
    RASTER_MX(0x1050010e, Zi32LinearGouraud, Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX),  // 378
    RASTER_MX(0x5070010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX),  // 379
    RASTER_MX(0x10e, Zi32Linear, Zi32Texture16Linear1516MX),  // 380
    RASTER_MX(0x4020010e, Zi32FastPerspective, Zi32Texture16FastPerspective1516MX),  // 381
    RASTER_MX(0x40010e, Zi32Linear, Zi32Texture16LinearOpacity1516MX),  // 382
    RASTER_MX(0x4060010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveOpacity1516MX),  // 383
    RASTER_MX(0x210010e, Zi32LinearGouraud, Zi32Texture16LinearAddTransparencyGouraudmono1516MX),  // 384
    RASTER_MX(0x4230010e, Zi32FastPerspectiveGouraud, Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX),  // 385
    RASTER_MX(0x400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestTransparency1516MX),  // 386
    RASTER_MX(0x4420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX),  // 387
    RASTER_MX(0x800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcTransparency1516MX),  // 388
    RASTER_MX(0x4820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX),  // 389
    RASTER_MX(0x1200010e, Zi32Linear, Zi32Texture16LinearAddVarTransparency1516MX),  // 390
    RASTER_MX(0x5220010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveAddVarTransparency1516MX),  // 391
    RASTER_MX(0x1400010e, Zi32Linear, Zi32Texture16LinearSrcSubDestVarTransparency1516MX),  // 392
    RASTER_MX(0x5420010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX),  // 393
    RASTER_MX(0x1800010e, Zi32Linear, Zi32Texture16LinearDestSubSrcVarTransparency1516MX),  // 394
    RASTER_MX(0x5820010e, Zi32FastPerspective, Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX),  // 395
    RASTER_MX(0x12000008, Linear, Texture16LinearAddVarTransparency1516MX),  // 396
    RASTER_MX(0x5220000a, FastPerspective, Texture16FastPerspectiveAddVarTransparency1516MX),  // 397
    RASTER_MX(0x14000008, Linear, Texture16LinearSrcSubDestVarTransparency1516MX),  // 398
    RASTER_MX(0x5420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestVarTransparency1516MX),  // 399
    RASTER_MX(0x18000008, Linear, Texture16LinearDestSubSrcVarTransparency1516MX),  // 400
    RASTER_MX(0x5820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcVarTransparency1516MX),  // 401
    RASTER_MX(0x100008, LinearGouraud, Texture16LinearGouraudmono1516MX),  // 402
    RASTER_MX(0x4030000a, FastPerspectiveGouraud, Texture16FastPerspectiveGouraudmono1516MX),  // 403
    RASTER_MX(0x500008, LinearGouraud, Texture16LinearGouraudmonoOpacity1516MX),  // 404
    RASTER_MX(0x4070000a, FastPerspectiveGouraud, Texture16FastPerspectiveOpacityGouraudmono1516MX),  // 405
    RASTER_MX(0x2000008, Linear, Texture16LinearAddTransparency1516MX),  // 406
    RASTER_MX(0x4220000a, FastPerspective, Texture16FastPerspectiveAddTransparency1516MX),  // 407
    RASTER_MX(0x10100008, LinearGouraud, Texture16LinearVarTransparencyGouraudmono1516MX),  // 408
    RASTER_MX(0x5030000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyGouraudmono1516MX),  // 409
    RASTER_MX(0x10500008, LinearGouraud, Texture16LinearVarTransparencyOpacityGouraudmono1516MX),  // 410
    RASTER_MX(0x5070000a, FastPerspectiveGouraud, Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX),  // 411
    RASTER_MX(0x8, Linear, Texture16Linear1516MX),  // 412
    RASTER_MX(0x4020000a, FastPerspective, Texture16FastPerspective1516MX),  // 413
    RASTER_MX(0x400008, Linear, Texture16LinearOpacity1516MX),  // 414
    RASTER_MX(0x4060000a, FastPerspective, Texture16FastPerspectiveOpacity1516MX),  // 415
    RASTER_MX(0x2100008, LinearGouraud, Texture16LinearAddTransparencyGouraudmono1516MX),  // 416
    RASTER_MX(0x4230000a, FastPerspectiveGouraud, Texture16FastPerspectiveAddTransparencyGouraudmono1516MX),  // 417
    RASTER_MX(0x4000008, Linear, Texture16LinearSrcSubDestTransparency1516MX),  // 418
    RASTER_MX(0x4420000a, FastPerspective, Texture16FastPerspectiveSrcSubDestTransparency1516MX),  // 419
    RASTER_MX(0x8000008, Linear, Texture16LinearDestSubSrcTransparency1516MX),  // 420
    RASTER_MX(0x4820000a, FastPerspective, Texture16FastPerspectiveDestSubSrcTransparency1516MX),  // 421
};
// clang-format on

const RasterRoutine* const* RasterClassIndex() {
  // One entry for each value of a class word's low byte, so a byte masked with 0xff cannot run
  // outside the array. The entries point into the constant table and own nothing. Being static,
  // the array outlives the call, and the address returned stays valid for the rest of the program.
  static const RasterRoutine* index[256];
  // Makes the first callers agree on a single build: a thread that arrives while another is
  // filling the array waits for it to finish, and so cannot see a half-filled index. Later calls
  // only find the flag already set.
  static std::once_flag built;
  // The lambda captures nothing because the array is static. The build reads just the constant
  // table, so it does not depend on any RasterState or on the processor found, and it gives the
  // same index whichever caller comes first.
  std::call_once(built, [] {
    // The end of the table stands for "no records". The search in SelectRoutine stops when it
    // reaches that address, so starting there makes it return at once with nothing found, and the
    // portable search follows. A null entry would not do: it differs from the end, so the loop
    // would go on to read through it.
    for (auto& entry : index) entry = RasterRoutineTableEnd();
    // The walk goes upwards, which makes an entry the lowest matching position. Since a search
    // runs from there to the end, records of the same class lying further down are still reached,
    // even with other groups in between: a search for 0x10 starting at the row marked 102 passes
    // the shadow row marked 104 and goes on through the K6-3D rows after it. Rows ahead of the
    // starting point are not visited.
    for (const RasterRoutine& record : RasterRoutineTable) {
      // The whole low byte is the key, not its single bits. A 0x628 row is therefore filed under
      // 0x28 and not under 0x20 or 0x08, although it serves both. Searches for those two start at
      // the shadow rows 0x2020 and 0x2008, and reach the 0x628 rows behind them. Those two rows
      // must stay ahead of the textured 0x628 rows; otherwise the search would begin too late to
      // find them. The upper byte is ignored here, as the search compares it itself. The reference
      // makes the assignment below write into the array.
      const RasterRoutine*& entry = index[record.classWord & 0xff];
      // An entry still holding the end has not been claimed, so only the first record of a byte is
      // stored. Going by the numbers beside the rows: 0x01 gets record 0, 0x10 gets 102, 0x20 gets
      // 209, 0x28 gets 210, 0x08 gets 212 and 0x04 gets 317. The 0x2010 row at 104 has the same
      // low byte as 102 and leaves that entry unchanged.
      if (entry == RasterRoutineTableEnd()) entry = &record;
    }
    // A zero processor byte asks for no processor, and the containment test in the search would
    // then accept a record of any class: 0x610 & 0x200 equals 0x200, for example. Pointing entry 0
    // at the end prevents that, and SelectRoutine moves on to the portable class. This also covers
    // a table with fewer rows than RasterRoutineCount, whose remaining records would be
    // zero-filled and would claim this entry in the loop above.
    index[0] = RasterRoutineTableEnd();
  });
  // The array is returned as a pointer to its first entry, without its length, so callers mask the
  // class word with 0xff before indexing, as SelectRoutine does. Both the entries and the records
  // are read-only through this pointer. An entry may be the end of the table, so it has to be
  // compared with RasterRoutineTableEnd before it is read.
  return index;
}
