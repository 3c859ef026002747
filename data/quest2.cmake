# Quest 2 of the sample game (its chapter 1, the third of the game) and its place, the tower: the
# modules, the quest's scripts and entities, its three puzzles and its closing video, built like
# the rest of the sample (included by data/CMakeLists.txt after the sample's other rules, whose
# folders and targets it uses: sample_src, sample_dir, scene_dir, scenario_src, catalog_src,
# catalog_dir, movies_dir).
set(quest2_outputs)

# The tower's three decor modules (its foot, the study, the armoury): each scene is baked through its camera C01 into the module's
# background (the module's name and the camera's number) and copied as the module's scene; its
# shade map holds the floor's cells that a drawn face hides from the scene's shadow lamp.
foreach(module tower study armory)
  string(TOUPPER ${module} name)
  set(db ${scene_dir}/${module}.db)
  wendrik_asset_db(scene_dbs ${sample_src}/scenes/${module}.txt ${db} "Sample game: scene ${module}")
  foreach(entry IN LISTS sample_warp_sizes)
    wendrik_display_size(${entry} size folder)
    wendrik_asset_background(quest2_outputs ${db} C01 ${sample_dir}/WARPS/${folder}${name}01
      ${size} "Sample game: background ${name}01 at ${size}")
  endforeach()
  wendrik_asset_copy(quest2_outputs ${db} ${sample_dir}/DECOR/${name}.db
    "Sample game: decor module ${name}")
  wendrik_asset_shade(quest2_outputs ${db} ${sample_dir}/DECOR/${name} 64x64
    "Sample game: shade map of ${name}")
endforeach()

# The tower's bell, which rings when the hero first comes to the stair's door (a sound event of
# the chapter, in the sounds folder of the scripts' sounds).
wendrik_asset_wave(quest2_outputs ${sample_dir}/Sound/cloche.wav "Sample game: the tower's bell"
  --rate 22050 "G3/400/50 D4/600/30 r/200")

# The torch before the tower's guardian crackles (a box sound of the tower's module on his box 5,
# looped), in the decor's sounds folder.
wendrik_asset_wave(quest2_outputs ${sample_dir}/DECOR/Sound/Torche.wav
  "Sample game: the tower's torch" --rate 22050
  "C4/60/30 r/140 G3/50/24 r/310 D4/40/28 r/200 A3/70/20 r/130")

# The quest's scripts, and its picture shown while it loads (its number and name over the emblem,
# at both screen sizes).
foreach(file Q02H_C.snr Q02C01_C.snr)
  wendrik_asset_copy(quest2_outputs ${scenario_src}/${file} ${sample_dir}/Scenario/${file}
    "Sample game: scenario ${file}")
endforeach()
sample_quest_card(quest2_outputs 2)

# The chapter's lines: its catalog and its dialogue script (checked by din against it).
wendrik_asset_dialogue(quest2_outputs ${scenario_src}/Q02C01_C.din ${catalog_src}/Q02C01_C.cat
  ${sample_dir}/Scenario/Q02C01_C.din ${catalog_dir}/Q02C01_C.cat
  "Sample game: lines of quest 2, chapter 1")

# The tower's guardian (entity 7: his mesh, standing and greeting poses and automaton), his training dummy
# (entity 2170: his figure, turning on its pivot by its own automaton) and the sling stone the hero
# throws (entity 221: mesh and still pose).
sample_model(quest2_outputs gardien gstand "the guardian")
sample_poses(quest2_outputs "the guardian" gardien_garde:ggarde gardien_tourne:gtourne)
sample_automaton(quest2_outputs gardien "the guardian")
sample_automaton(quest2_outputs mannequin "the training dummy")
# The armoury's sentry (entity 3: its mesh, standing and striking poses, automaton) and its
# three target shields (entities 2101 to 2103: mesh and still pose).
sample_model(quest2_outputs sentinelle senstand "the sentry")
sample_poses(quest2_outputs "the sentry" sentinelle_frappe:senfrappe)
sample_automaton(quest2_outputs sentinelle "the sentry")
# The armoury's training ram (entity 6: its mesh, standing, charging, butting and falling poses,
# automaton).
sample_model(quest2_outputs belier belstand "the ram")
sample_poses(quest2_outputs "the ram" belier_course:belcourse belier_frappe:belfrappe
  belier_tombe:beltombe)
sample_automaton(quest2_outputs belier "the ram")
# The armoury's drill (entity 8, its drill master; its four targets, two beds of spikes and four
# spears): meshes, poses and automata.
sample_model(quest2_outputs maitre mastand "the drill master")
sample_model(quest2_outputs cible cbbas "the drill's target")
sample_model(quest2_outputs pics pcbas "the bed of spikes")
sample_model(quest2_outputs lance lnrepos "the rack's spear")
sample_poses(quest2_outputs "the drill" maitre_signal:masignal cible_leve:cbleve
  cible_haut:cbhaut cible_tombe:cbtombe pics_monte:pcmonte pics_avance:pcavance pics_fin:pcfin
  pics_rentre1:pcrentre1 pics_rentre2:pcrentre2 lance_vol:lnvol)
sample_automaton(quest2_outputs maitre "the drill master")
sample_automaton(quest2_outputs cible "the drill's target")
sample_automaton(quest2_outputs pics "the bed of spikes")
sample_automaton(quest2_outputs lance "the rack's spear")

# The armoury's clockwork thrower (entity 9: its mesh, standing, throwing and run-down poses,
# automaton), the claw rack on its head (entity 5300: mesh, still and spinning poses, automaton),
# its claws (entities 5400, 5401) and its six targets (entities 5100 to 5105: mesh, still pose,
# automaton); the effects of the trial: the bursts' element object (a star of spikes) and the texts.
sample_model(quest2_outputs automate robstand "the clockwork thrower")
sample_poses(quest2_outputs "the clockwork thrower" automate_tir:robtir automate_arret:robarret)
sample_automaton(quest2_outputs automate "the clockwork thrower")
sample_model(quest2_outputs lanceur lanstand "the claw rack")
sample_poses(quest2_outputs "the claw rack" lanceur_arme:lanarme)
sample_automaton(quest2_outputs lanceur "the claw rack")
sample_model(quest2_outputs griffe griffe "the thrower's claw")
sample_model(quest2_outputs rouage cibstand "the clockwork target")
sample_automaton(quest2_outputs rouage "the clockwork target")
foreach(kind MESH ANIM)
  wendrik_asset_db(quest2_outputs ${fx_src}/models/eclat.txt ${fx_dir}/${kind}/eclat.db
    "Sample game: the bursts' element object (${kind})")
endforeach()
wendrik_asset_cells(quest2_outputs ${fx_dir}/MESH/eclat.tga ${fx_src}/textures/eclat.txt
  "Sample game: the bursts' grey" --grid 1x1 --size 16x16)
foreach(file lueurcible.eff lueurcible.ses eclatcible.eff eclatcible.ses charge.eff charge.ses)
  wendrik_asset_copy(quest2_outputs ${fx_src}/${file} ${fx_dir}/${file}
    "Sample game: effect file ${file}")
endforeach()

# The armoury's hanging cages and their warden: the colours of their atlas (cages.tga beside the
# meshes), the warden (entity 15: mesh, standing, walking, shooting and beaten poses, automaton)
# and its arrow (entity 8402), the cages (entities 8008 to 8010: mesh, still, shaken and falling
# poses, automaton), the ones they hold (17, 14, 18), their ropes and their locks' glowing and dull
# crystals, and the effects that show and hide a cage and its parts.
wendrik_asset_cells(quest2_outputs ${sample_dir}/Objets/MESH/cages.tga
  ${sample_src}/Objets/textures/cages.txt "Sample game: the cages' colours" --grid 4x4
  --size 64x64)
sample_model(quest2_outputs archere arcstand "the cages' warden")
sample_poses(quest2_outputs "the cages' warden" archere_marche:arcmarche archere_tir:arctir
  archere_vaincu:arcvaincu)
sample_automaton(quest2_outputs archere "the cages' warden")
sample_model(quest2_outputs fleche fleche "the warden's arrow")
sample_model(quest2_outputs cage cgstand "the hanging cage")
sample_poses(quest2_outputs "the hanging cage" cage_secoue:cgsecoue cage_tombe:cgtombe)
sample_automaton(quest2_outputs cage "the hanging cage")
sample_model(quest2_outputs captif capstand "the one held in a cage")
sample_model(quest2_outputs corde corde "the cage's rope")
sample_model(quest2_outputs cristal cristal "the glowing crystal")
sample_model(quest2_outputs cristalterne cristalterne "the dull crystal")
foreach(file cageparait.eff cageparait.ses cagedisparait.eff cagedisparait.ses)
  wendrik_asset_copy(quest2_outputs ${sample_src}/Objets/EFFETS/${file}
    ${sample_dir}/Objets/EFFETS/${file} "Sample game: effect file ${file}")
endforeach()

sample_model(quest2_outputs bouclier bouclier "the target shield")
sample_model(quest2_outputs voyant voystand "the sentry's warning lamp")
sample_poses(quest2_outputs "the sentry's warning lamp" voyant_eclat:voyeclat)
sample_automaton(quest2_outputs voyant "the sentry's warning lamp")
sample_model(quest2_outputs pierre pierre "the sling stone")
# The hero's bow for the armoury's fights: in his left hand (entity 499), on his back (entity 600),
# and the arrow in his right hand (entity 601): meshes and still poses.
sample_model(quest2_outputs arc arc "the hero's bow")
sample_model(quest2_outputs arcdos arcdos "the hero's bow on his back")
sample_model(quest2_outputs trait trait "the hero's arrow")

# The stair's door of the tower (entity 250: its mesh, its closed pose, its opening, open pose and
# closing, and its automaton) and its iron key (entity 251: mesh and still pose; item 2250, icon
# 10, drawn from a text picture).
sample_model(quest2_outputs portetour pfermee "the stair door")
sample_poses(quest2_outputs "the stair door" portetour_ouvre:pouvre portetour_ouverte:pouverte
  portetour_ferme:pferme)
sample_automaton(quest2_outputs portetour "the stair door")
sample_model(quest2_outputs clefer clefer "the iron key")
set(key_art ${CMAKE_CURRENT_BINARY_DIR}/interface/clefer.tga)
wendrik_asset_art(quest2_art ${key_art} ${sample_src}/interface/art/clefer.txt
  "Sample game: interface picture clefer")
foreach(bank iic0010 iic0010n iic2250001n)
  foreach(resolution ${sample_interface_sizes})
    wendrik_asset_sprites(quest2_outputs ${sample_dir}/INTERFACE/${resolution}/${bank}.spr 0,0
      "Sample game: interface sprite ${bank} at ${resolution}" ${key_art})
  endforeach()
endforeach()

# The code-guessing puzzle ("Master"): its screen template, its picture at both screen sizes, its
# subtitles and dialogue script, and its sprite banks drawn from the text pictures of
# puzzles/master: BANK and its frames (fifteen symbols, each with a lit frame for the pointer; the
# guess places show symbol N at frame N; the marks absent and right; the tries 0 to 5).
set(master_src ${sample_src}/puzzles/master)
set(master_art ${CMAKE_CURRENT_BINARY_DIR}/puzzles/master)
set(master_banks
  "MSlot:sym00 sym01 sym02 sym03 sym04 sym05 sym06 sym07 sym08 sym09 sym10 sym11 sym12 sym13 sym14"
  "MMark:mark0 mark1" "MTries:tries0 tries1 tries2 tries3 tries4 tries5"
  "MGiveUp:giveup giveupl" "MCheck:check checkl")
foreach(i RANGE 0 14)
  string(LENGTH "0${i}" length)
  math(EXPR cut "${length} - 2")
  string(SUBSTRING "0${i}" ${cut} 2 n)
  list(APPEND master_banks "MSym${n}:sym${n} sym${n}l")
endforeach()
foreach(entry IN LISTS master_banks)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 bank)
  list(GET entry 1 frames)
  string(REPLACE " " ";" frames "${frames}")
  set(tgas)
  foreach(frame IN LISTS frames)
    set(tga ${master_art}/${frame}.tga)
    if(NOT made_master_${frame})
      set(made_master_${frame} TRUE)
      wendrik_asset_art(quest2_art ${tga} ${master_src}/${frame}.txt
        "Sample game: puzzle picture ${frame}")
    endif()
    list(APPEND tgas ${tga})
  endforeach()
  foreach(resolution ${sample_interface_sizes})
    wendrik_asset_sprites(quest2_outputs ${sample_dir}/INTERFACE/${resolution}/${bank}.spr 0,0
      "Sample game: puzzle sprites ${bank} at ${resolution}" ${tgas})
  endforeach()
endforeach()
# Its background: a mid-brown wooden panel the black symbol squares stand out on (like every
# puzzle picture, a blend whose colours are multiples of 8 moving alike in red, green and blue, so
# the 16-bit screen shows even bands without a change of hue).
foreach(size 640x480 800x600)
  wendrik_asset_picture(quest2_outputs ${sample_dir}/SCREENS/${size}/Master.tga
    "Sample game: picture of the code-guessing puzzle at ${size}" --size ${size}
    --fill 705030,482808 --frame 6,201008)
endforeach()
# The template (interface/IntMaster.txt) is copied with the in-game interface's.
wendrik_asset_dialogue(quest2_outputs ${scenario_src}/Master.din ${catalog_src}/Master.cat
  ${sample_dir}/Scenario/Master.din ${catalog_dir}/Master.cat
  "Sample game: subtitles of the code-guessing puzzle")

# The cinematic that closes quest 2 (Movies\Cine03, 800 x 432 like the others): the scene
# scenes/cine03.txt baked through its cameras K01 to K08 into the video's frames, four a
# second, with a tune, and its subtitles (.cat and .tmc).
set(cine03_work ${CMAKE_CURRENT_BINARY_DIR}/movies/cine03)
wendrik_asset_db(scene_dbs ${sample_src}/scenes/cine03.txt ${scene_dir}/cine03.db
  "Sample game: scene cine03")
set(cine03_frames)
foreach(i RANGE 1 8)
  wendrik_asset_frame(cine03_frames ${scene_dir}/cine03.db K0${i} ${cine03_work}/K0${i}.tga 800x432
    "Sample game: frame K0${i} of the cinematic of quest 2")
endforeach()
wendrik_asset_wave(cine03_sound ${cine03_work}/cine03.wav "Sample game: tune of Cine03" --stereo
  "E4/500,G4/500,B4/500,E5/500")
wendrik_asset_video(quest2_outputs ${movies_dir}/Cine03.bik 800x432 4 ${cine03_work}/cine03.wav
  "Sample game: the cinematic of quest 2" ${cine03_frames})
wendrik_asset_copy(quest2_outputs ${sample_src}/Movies/Cine03.tmc ${movies_dir}/Cine03.tmc
  "Sample game: subtitle timing of the cinematic of quest 2")
wendrik_asset_copy(quest2_outputs ${catalog_src}/Cine03.cat ${catalog_dir}/Cine03.cat
  "Sample game: subtitles of the cinematic of quest 2")

# The sliding-block puzzle ("Taquin"): its scene and its ending (dbtool texts written from the
# grid, puzzles/taquin), the ending's depth baked through the ending's camera, its picture and
# closing picture at both sizes, its subtitles, its push sound "Trigger", and its screen's
# buttons (the template interface/IntTaquin.txt comes with the in-game interface's), each a
# normal and a lit frame drawn from text pictures.
set(taquin_src ${sample_src}/puzzles/taquin)
set(taquin_art ${CMAKE_CURRENT_BINARY_DIR}/puzzles/taquin)
wendrik_asset_db(quest2_outputs ${taquin_src}/taquin.txt ${sample_dir}/Objets/Meshes/Taquin.db
  "Sample game: the sliding-block puzzle's scene")
# The colours of the blocks and of the ending: an atlas of plain cells in the puzzle's texture
# folder, which the scenes' materials name.
wendrik_asset_cells(quest2_outputs ${sample_dir}/Objets/Textures/Taquin/taquin.tga
  ${taquin_src}/colours.txt "Sample game: the sliding-block puzzle's colours" --grid 4x4
  --size 64x64)
wendrik_asset_db(quest2_outputs ${taquin_src}/ending.txt ${sample_dir}/Objets/Anims/Taquin.db
  "Sample game: the sliding-block puzzle's ending")
foreach(entry IN LISTS sample_warp_sizes)
  wendrik_display_size(${entry} size folder)
  wendrik_asset_background(quest2_art ${sample_dir}/Objets/Anims/Taquin.db Fin
    ${taquin_art}/${size}/Taquin ${size} "Sample game: the sliding-block puzzle's depth at ${size}")
  wendrik_asset_copy(quest2_outputs ${taquin_art}/${size}/Taquin.zbf3
    ${sample_dir}/WARPS/${folder}Taquin.zbf3
    "Sample game: the sliding-block puzzle's depth in WARPS at ${size}")
endforeach()
wendrik_asset_wave(quest2_outputs ${sample_dir}/INTERFACE/Sounds/Taquin/Trigger.wav
  "Sample game: the sliding-block puzzle's push sound" --rate 22050 "C3/60 G2/90")
# Both pictures are a dark wooden panel under the grey blocks and the yellow buttons.
foreach(size 640x480 800x600)
  foreach(picture Taquin TaquinF)
    wendrik_asset_picture(quest2_outputs ${sample_dir}/SCREENS/${size}/${picture}.tga
      "Sample game: picture ${picture} at ${size}" --size ${size}
      --fill 402818,281000 --frame 6,100800)
  endforeach()
endforeach()
foreach(pair TqBas:bas TqHaut:haut TqReset:reset TqSortie:sortie TqGauche:gauche TqDroite:droite)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 bank)
  list(GET pair 1 art)
  foreach(frame ${art} ${art}l)
    wendrik_asset_art(quest2_art ${taquin_art}/${frame}.tga ${taquin_src}/${frame}.txt
      "Sample game: puzzle picture ${frame}")
  endforeach()
  foreach(resolution ${sample_interface_sizes})
    wendrik_asset_sprites(quest2_outputs ${sample_dir}/INTERFACE/${resolution}/${bank}.spr 0,0
      "Sample game: puzzle sprites ${bank} at ${resolution}"
      ${taquin_art}/${art}.tga ${taquin_art}/${art}l.tga)
  endforeach()
endforeach()
wendrik_asset_dialogue(quest2_outputs ${scenario_src}/Taquin.din ${catalog_src}/Taquin.cat
  ${sample_dir}/Scenario/Taquin.din ${catalog_dir}/Taquin.cat
  "Sample game: subtitles of the sliding-block puzzle")

# The rune duel ("Runes"): its board (a dbtool text, puzzles/runes), its picture at both sizes,
# its subtitles, its sound "Select", and the cursors of a held rune of each kind for each side
# (s_runes_t_N and s_runes_a_N, drawn from text pictures, at both sizes).
set(runes_src ${sample_src}/puzzles/runes)
set(runes_art ${CMAKE_CURRENT_BINARY_DIR}/puzzles/runes)
wendrik_asset_db(quest2_outputs ${runes_src}/runes.txt ${sample_dir}/Objets/Meshes/Runes.db
  "Sample game: the rune duel's board")
wendrik_asset_cells(quest2_outputs ${sample_dir}/Objets/Textures/Runes/runes.tga
  ${runes_src}/colours.txt "Sample game: the rune duel's colours" --grid 4x4 --size 64x64)
# (Beside the interface's other sounds: an installation must not hold two folders whose names
# differ only by case, of which the game would see one. Builds before this wrote it to a
# lower-case "sounds" folder: that one goes.)
file(REMOVE_RECURSE ${sample_dir}/INTERFACE/sounds)
wendrik_asset_wave(quest2_outputs ${sample_dir}/INTERFACE/Sounds/Runes/Select.wav
  "Sample game: the rune duel's sound" --rate 22050 "A5/60 E6/80")
# Its picture: dusk over dark stone behind the board.
foreach(size 640x480 800x600)
  wendrik_asset_picture(quest2_outputs ${sample_dir}/SCREENS/${size}/Runes.tga
    "Sample game: picture Runes at ${size}" --size ${size} --fill 404860,182038 --frame 6,101018)
endforeach()
foreach(side t a)
  foreach(kind RANGE 0 6)
    set(name s_runes_${side}_${kind})
    wendrik_asset_art(quest2_art ${runes_art}/${name}.tga ${runes_src}/${name}.txt
      "Sample game: cursor picture ${name}")
    foreach(resolution ${sample_interface_sizes})
      wendrik_asset_sprites(quest2_outputs ${sample_dir}/INTERFACE/${resolution}/${name}.spr 12,12
        "Sample game: cursor ${name} at ${resolution}" ${runes_art}/${name}.tga)
    endforeach()
  endforeach()
endforeach()
wendrik_asset_dialogue(quest2_outputs ${scenario_src}/Runes.din ${catalog_src}/Runes.cat
  ${sample_dir}/Scenario/Runes.din ${catalog_dir}/Runes.cat
  "Sample game: subtitles of the rune duel")

add_custom_target(sample_quest2 ALL DEPENDS ${quest2_outputs})
add_dependencies(sample sample_quest2)
