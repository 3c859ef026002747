SCRIPT_DECOR
SECTION IN
[def,1]
ID 0
AREA 0 1
SECTION END
SECTION ZINTER
[def,1]
ID 1
NAME "Cour"
[mod,1]
FILE "COUR"
// Sound distances (SNDDIST with a 3D sound device, SNDDIST_E otherwise): the entities' and
// effects' 3D sounds are heard at full volume within 200 units (1/32 of the 6400 given) and
// fade as 200 / distance beyond, so they carry across rooms hundreds of units wide.
SNDDIST 200 6400
SNDDIST_E 200 6400
IN 1 1 0
PBOX 11 1 0
PBOX 12 2 0
PBOX 13 3 0
PBOX 14 4 0
TODEC 20 1 2 0 1 1 1
TODEC 30 2 21 0 0 0 1
DOOR 1 "Porte1" 14 0 0 0 0
[mod,2]
FILE "ANNEXE"
SNDDIST 200 6400
SNDDIST_E 200 6400
IN 2 4 0
IN 21 1 0
PBOX 22 4 0
SECTION END
// Place 2, the tower of quest 2: its foot (module 1), the study above it (module 2) and the
// armoury, a side room off its foot (module 3). The exit
// T001 of each module leads to the other: the stair up to the study's entry box 2, the trapdoor
// down to the tower's entry box 3 beside the stair (the quest starts on entry box 1). Position
// box 4 stands before the study's desk and its chest; position box 5 (P005 of the tower) is where
// the tower's guardian stands.
SECTION ZINTER
[def,1]
ID 2
NAME "Tower"
[mod,1]
FILE "TOWER"
SNDDIST 200 6400
SNDDIST_E 200 6400
// The decor's own white ambient light (8888) and L01, the light-map lamp that lights a figure
// only out of the shade map's shade; the cameras see 10,000 units far (ZFAR in hundredths,
// times 1.7).
ALIGHT 0 8888
SLIGHT 1 1
// L02, the torch before the guardian (lamp 2): flags 3, a lamp that flickers (2) and fades (1)
// from its full colour within 150 units of a figure to nothing at 800.
LIGHT 2 2 3 0 150 800
ZFAR 588236
// The torch's crackle, a 3D sound at the guardian's box 5 (DECOR\Sound\Torche.wav): sound 1,
// box 5, volume, probability, delay (100 and 0: looped), enabled. BSND serves a device with 3D
// hardware, BSND_E the others.
BSND 1 5 100 100 0 1 "Torche"
BSND_E 1 5 100 100 0 1 "Torche"
IN 1 1 0
IN 3 2 0
PBOX 1 1 0
PBOX 5 5 0
// The stair's door (door 1, entity "PorteTour" on box 6, locked until the player uses its key)
// stands before the exit to the study: the exit names it, so a character on the exit waits for
// it to open. Box 7, before the guardian, is where he drops the key.
PBOX 6 6 0
PBOX 7 7 0
// Box 8, at the back between the guardian and the stair's door, is his training dummy's.
PBOX 8 8 0
// Game trigger 170 (the volume T002, before the entry box): a lost trial of the guardian starts
// over when the hero comes back there.
TRIG 170 2 1
DOOR 1 "PorteTour" 6 0 0 1 0
TODEC 1 1 2 0 1 0 1
// Exit 3 (the volume T003 at the back right) leads to the armoury's entry box 9; the armoury's
// exit 4 comes back to the tower's entry box 10 (its P003).
IN 10 3 0
TODEC 3 3 9 0 0 0 1
// Game trigger 211 (the volume T004, over the exit volume T003): while the guardian's trial runs
// the chapter shuts that exit, and there the hero says he will not leave the trial half fought.
TRIG 211 4 1
[mod,2]
FILE "STUDY"
SNDDIST 200 6400
SNDDIST_E 200 6400
// The decor's own white ambient light (8888) and L01, the light-map lamp that lights a figure
// only out of the shade map's shade; the cameras see 10,000 units far (ZFAR in hundredths,
// times 1.7).
ALIGHT 0 8888
SLIGHT 1 1
ZFAR 588236
IN 2 1 0
PBOX 4 2 0
TODEC 2 1 3 0 0 0 1
// Module 3, the armoury off the tower (quest 2's side room): its sentry on box 9 (P002), the three
// target shields on boxes 10 to 12 (P003 to P005), and game trigger 171 (the volume T002), where
// the sentry throws at the hero.
[mod,3]
FILE "ARMORY"
SNDDIST 200 6400
SNDDIST_E 200 6400
ALIGHT 0 8888
SLIGHT 1 1
ZFAR 588236
IN 9 1 0
PBOX 9 2 0
PBOX 10 3 0
PBOX 11 4 0
PBOX 12 5 0
TRIG 171 2 1
// Its training ram on box 13 (P006) and the ram's pen, box 600 (P007) at the left wall, with game
// trigger 201 (the volume T003) before the pen's mouth.
PBOX 13 6 0
PBOX 600 7 0
TRIG 201 3 1
// Game trigger 210 (the volume T004) lies over the way back (exit 4): while a trial runs, the
// chapter shuts that exit, and there the hero says he will not leave it half fought.
TRIG 210 4 1
// The drill (the third visit): its targets' boxes 3010 to 3013 (P010 to P013), its spear racks'
// boxes 3014 to 3017 (P014 to P017), its master's box 3018 (P018), the spikes' resting box 3019
// (P019), and the floor's two rows of zones before the sentry: game triggers 3020 to 3024 (T010
// to T014, the left row) and 3025 to 3029 (T015 to T019, the right row), each left to right.
PBOX 3010 10 0
PBOX 3011 11 0
PBOX 3012 12 0
PBOX 3013 13 0
PBOX 3014 14 0
PBOX 3015 15 0
PBOX 3016 16 0
PBOX 3017 17 0
PBOX 3018 18 0
PBOX 3019 19 0
TRIG 3020 10 1
TRIG 3021 11 1
TRIG 3022 12 1
TRIG 3023 13 1
TRIG 3024 14 1
TRIG 3025 15 1
TRIG 3026 16 1
TRIG 3027 17 1
TRIG 3028 18 1
TRIG 3029 19 1

// The clockwork thrower's six targets on boxes 5200 to 5205 (P020 to P025) and the thrower on
// box 5206 (P026); box 5207 (P027) is the place of its claw rack on its head.
PBOX 5200 20 0
PBOX 5201 21 0
PBOX 5202 22 0
PBOX 5203 23 0
PBOX 5204 24 0
PBOX 5205 25 0
PBOX 5206 26 0
PBOX 5207 27 0

// The three hanging cages on boxes 201, 202 and 204 (P030 to P032), with their ropes, crystals
// and the ones they hold; their warden on box 205 (P033); the boxes it shoots from, before the
// left, back and right cage: 207, 203 and 208 (P034 to P036).
PBOX 201 30 0
PBOX 202 31 0
PBOX 204 32 0
PBOX 205 33 0
PBOX 207 34 0
PBOX 203 35 0
PBOX 208 36 0

TODEC 4 1 10 0 0 0 1
SECTION END
