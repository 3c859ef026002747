SCRIPT_DECOR
// Quest 1's decor: place 1 with the single module "PROBE", its camera C01 and its position
// box 1 (frame P001).
SECTION IN
[def,1]
ID 0
AREA 0 1
SECTION END

SECTION ZINTER
[def,1]
ID 1
NAME "Probe"
[mod,1]
FILE "PROBE"
IN 1 1 0
PBOX 1 1 0
SECTION END
