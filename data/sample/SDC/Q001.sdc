SCRIPT_DECOR
// The decor of the sample game's quest 1: one place, the hall (module 1, two cameras) and the
// store room beside it (module 2, one camera). Each module's scene is DECOR\<FILE>.db; its
// entry box is the scene's box P001, which is also the hall's position box 1, where the quest's
// scenario loads the hero.
SECTION IN
[def,1]
ID 0
AREA 0 1
SECTION END

SECTION ZINTER
[def,1]
ID 1
NAME "Hall"
[mod,1]
FILE "HALL"
IN 1 1 0
PBOX 1 1 0
[mod,2]
FILE "ANNEX"
IN 2 1 0
SECTION END
