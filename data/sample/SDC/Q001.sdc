SCRIPT_DECOR
// The decor of the sample game's quest 1: one place, the hall (module 1, one camera) and the
// store room beside it (module 2, one camera). Each module's scene is DECOR\<FILE>.db. The
// hall's box P001 is its entry box 1 and its position box 1, where the quest's scenario loads
// the hero; the exit volume T01 before its back doorway (exit 10) leads to the store room's
// entry box 2 (its P001), and the store room's T01 (exit 11) back to the hall's entry box 3
// (its P002, before the doorway). Exit values: id, volume, target box, keep the position, value,
// linked, active. The quest puts the lantern (entity 110) on the hall's position box 4 (P003),
// the lamp post (entity 111) on the store room's position box 5 (P002) and the old barrel
// (entity 113) on its box 7 (P004); the steward (entity 120) stands on the hall's position box
// 120 (P120). Chapter 2 hangs the lantern (entity 112) on the store room's box 6 (P003).
SECTION IN
[def,1]
ID 0
AREA 0 1
SECTION END

SECTION ZINTER
[def,1]
ID 1
NAME "Hall"
// The place's ambient sound: a draught (DECOR\Sound\HallVent.wav), sound 1 of the place.
AASND 1 "HallVent"
[mod,1]
FILE "HALL"
// The draught in the hall, looped (values: unused, volume, probability, delay, enabled, sound).
ASND 0 100 100 0 1 1
// Sound distances (SNDDIST with a 3D sound device, SNDDIST_E otherwise): the entities' and
// effects' 3D sounds are heard at full volume within 200 units (1/32 of the 6400 given) and
// fade as 200 / distance beyond, so they carry across rooms hundreds of units wide.
SNDDIST 200 6400
SNDDIST_E 200 6400
// Lamps: the decor's own white ambient light (8888), which shows the figures in their colours,
// and L01 under the ceiling, the light-map lamp that lights a figure only out of the shade map's
// shade; the cameras see 10,000 units far (ZFAR in hundredths, times 1.7).
ALIGHT 0 8888
SLIGHT 1 1
ZFAR 588236
IN 1 1 0
IN 3 2 0
PBOX 1 1 0
PBOX 4 3 0
PBOX 120 120 0
TODEC 10 1 2 0 0 0 1
[mod,2]
FILE "ANNEX"
// The hall's draught heard softer from the store room.
ASND 0 40 100 0 1 1
SNDDIST 200 6400
SNDDIST_E 200 6400
ALIGHT 0 8888
SLIGHT 1 1
ZFAR 588236
IN 2 1 0
PBOX 5 2 0
// Box 6 (P003): the lantern hung from the post's arm; box 7 (P004): the old barrel.
PBOX 6 3 0
PBOX 7 4 0
TODEC 11 1 3 0 0 0 1
SECTION END
