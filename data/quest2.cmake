# Quest 2 of the sample game (its chapter 1, the third of the game) and its place, the tower: included by
# CMakeLists.txt after the sample's other rules, whose folders and targets it uses.

# The tower's two decor modules: each scene is baked through its camera C01 into the module's
# background (the module's name and the camera's number) and copied as the module's scene.
set(quest2_outputs)
foreach(module tower study)
  string(TOUPPER ${module} name)
  set(db ${scene_dir}/${module}.db)
  add_custom_command(OUTPUT ${db}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${scene_dir}
    COMMAND dbtool build ${sample_src}/scenes/${module}.txt ${db}
    DEPENDS ${sample_src}/scenes/${module}.txt dbtool
    COMMENT "Sample game: scene ${module}")
  add_custom_command(OUTPUT ${sample_dir}/WARPS/${name}01.tgp ${sample_dir}/WARPS/${name}01.zbf3
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/WARPS
    COMMAND bgbake ${db} C01 ${sample_dir}/WARPS/${name}01 --size 640x480
    DEPENDS ${db} bgbake
    COMMENT "Sample game: background ${name}01")
  add_custom_command(OUTPUT ${sample_dir}/DECOR/${name}.db
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/DECOR
    COMMAND ${CMAKE_COMMAND} -E copy ${db} ${sample_dir}/DECOR/${name}.db
    DEPENDS ${db}
    COMMENT "Sample game: decor module ${name}")
  list(APPEND quest2_outputs ${sample_dir}/WARPS/${name}01.tgp ${sample_dir}/WARPS/${name}01.zbf3
    ${sample_dir}/DECOR/${name}.db)
endforeach()

# The quest's scripts, and its picture shown while it loads (test bands at both screen sizes).
foreach(file Q02H_C.snr Q02C01_C.snr)
  add_custom_command(OUTPUT ${sample_dir}/Scenario/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Scenario
    COMMAND ${CMAKE_COMMAND} -E copy ${scenario_src}/${file} ${sample_dir}/Scenario/${file}
    DEPENDS ${scenario_src}/${file}
    COMMENT "Sample game: scenario ${file}")
  list(APPEND quest2_outputs ${sample_dir}/Scenario/${file})
endforeach()
foreach(size 640x480 800x600)
  set(out ${sample_dir}/SCREENS/${size}/InterQ02.tga)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/SCREENS/${size}
    COMMAND tgawrite ${out} --size ${size}
    DEPENDS tgawrite
    COMMENT "Sample game: picture of quest 2 at ${size}")
  list(APPEND quest2_outputs ${out})
endforeach()

# The tower's guardian (entity 220: his mesh, standing pose and automaton) and the sling stone the
# hero throws at him (entity 221: mesh and still pose).
set(guardian_outputs ${sample_dir}/Objets/MESH/gardien.db ${sample_dir}/Objets/ANIM/gstand.db
  ${sample_dir}/Objets/AUT/gardien.aut ${sample_dir}/Objets/MESH/pierre.db
  ${sample_dir}/Objets/ANIM/pierre.db)
add_custom_command(OUTPUT ${guardian_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Objets/MESH ${sample_dir}/Objets/ANIM
    ${sample_dir}/Objets/AUT
  COMMAND dbtool build ${sample_src}/Objets/models/gardien.txt ${sample_dir}/Objets/MESH/gardien.db
  COMMAND dbtool build ${sample_src}/Objets/models/gardien.txt ${sample_dir}/Objets/ANIM/gstand.db
  COMMAND ${CMAKE_COMMAND} -E copy ${sample_src}/Objets/AUT/gardien.aut
    ${sample_dir}/Objets/AUT/gardien.aut
  COMMAND dbtool build ${sample_src}/Objets/models/pierre.txt ${sample_dir}/Objets/MESH/pierre.db
  COMMAND dbtool build ${sample_src}/Objets/models/pierre.txt ${sample_dir}/Objets/ANIM/pierre.db
  DEPENDS dbtool ${sample_src}/Objets/models/gardien.txt ${sample_src}/Objets/AUT/gardien.aut
    ${sample_src}/Objets/models/pierre.txt
  COMMENT "Sample game: the tower's guardian and the sling stone")
list(APPEND quest2_outputs ${guardian_outputs})

add_custom_target(sample_quest2 ALL DEPENDS ${quest2_outputs})
add_dependencies(sample sample_quest2)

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
set(master_outputs)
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
      add_custom_command(OUTPUT ${tga}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${master_art}
        COMMAND tgawrite ${tga} --art ${master_src}/${frame}.txt
        DEPENDS ${master_src}/${frame}.txt tgawrite
        COMMENT "Sample game: puzzle picture ${frame}")
    endif()
    list(APPEND tgas ${tga})
  endforeach()
  foreach(resolution 640X480 800X600)
    set(out ${sample_dir}/INTERFACE/${resolution}/${bank}.spr)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/INTERFACE/${resolution}
      COMMAND spr pack ${out} ${tgas} --hot 0,0
      DEPENDS ${tgas} spr
      COMMENT "Sample game: puzzle sprites ${bank} at ${resolution}")
    list(APPEND master_outputs ${out})
  endforeach()
endforeach()
foreach(size 640x480 800x600)
  set(out ${sample_dir}/SCREENS/${size}/Master.tga)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/SCREENS/${size}
    COMMAND tgawrite ${out} --size ${size}
    DEPENDS tgawrite
    COMMENT "Sample game: picture of the code-guessing puzzle at ${size}")
  list(APPEND master_outputs ${out})
endforeach()
# The template (interface/IntMaster.txt) is copied with the in-game interface's.
add_custom_command(OUTPUT ${catalog_dir}/Master.cat ${sample_dir}/Scenario/Master.din
  COMMAND ${CMAKE_COMMAND} -E make_directory ${catalog_dir} ${sample_dir}/Scenario
  COMMAND din check ${scenario_src}/Master.din ${catalog_src}/Master.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${catalog_src}/Master.cat ${catalog_dir}/Master.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${scenario_src}/Master.din ${sample_dir}/Scenario/Master.din
  DEPENDS ${scenario_src}/Master.din ${catalog_src}/Master.cat din
  COMMENT "Sample game: subtitles of the code-guessing puzzle")
list(APPEND master_outputs ${catalog_dir}/Master.cat ${sample_dir}/Scenario/Master.din)
add_custom_target(sample_master ALL DEPENDS ${master_outputs})
add_dependencies(sample sample_master)

# The chapter's lines: its catalog and its dialogue script (checked by din against it).
add_custom_command(OUTPUT ${catalog_dir}/Q02C01_C.cat ${sample_dir}/Scenario/Q02C01_C.din
  COMMAND ${CMAKE_COMMAND} -E make_directory ${catalog_dir} ${sample_dir}/Scenario
  COMMAND din check ${scenario_src}/Q02C01_C.din ${catalog_src}/Q02C01_C.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${catalog_src}/Q02C01_C.cat ${catalog_dir}/Q02C01_C.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${scenario_src}/Q02C01_C.din ${sample_dir}/Scenario/Q02C01_C.din
  DEPENDS ${scenario_src}/Q02C01_C.din ${catalog_src}/Q02C01_C.cat din
  COMMENT "Sample game: lines of quest 2, chapter 1")
add_custom_target(sample_quest2_lines ALL
  DEPENDS ${catalog_dir}/Q02C01_C.cat ${sample_dir}/Scenario/Q02C01_C.din)
add_dependencies(sample sample_quest2_lines)

# The cinematic that closes quest 2 (Movies\Cine03, 800 x 432 like the others): the scene
# scenes/cine03.txt baked through its cameras K01 to K08 into the video's frames, four a
# second, with a tune, and its subtitles (.cat and .tmc).
set(cine03_work ${CMAKE_CURRENT_BINARY_DIR}/movies/cine03)
set(cine03_frames)
set(cine03_commands)
foreach(i RANGE 1 8)
  list(APPEND cine03_frames ${cine03_work}/K0${i}.tga)
  list(APPEND cine03_commands
    COMMAND bgbake ${scene_dir}/cine03.db K0${i} ${cine03_work}/K0${i} --size 800x432 --tga)
endforeach()
add_custom_command(OUTPUT ${movies_dir}/Cine03.bik ${movies_dir}/Cine03.cat ${movies_dir}/Cine03.tmc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${scene_dir} ${cine03_work} ${movies_dir}
  COMMAND dbtool build ${sample_src}/scenes/cine03.txt ${scene_dir}/cine03.db
  ${cine03_commands}
  COMMAND wavgen ${cine03_work}/cine03.wav --stereo "E4/500,G4/500,B4/500,E5/500"
  COMMAND vid make ${movies_dir}/Cine03.bik --size 800x432 --fps 4 --tga ${cine03_frames}
    --wav ${cine03_work}/cine03.wav
  COMMAND ${CMAKE_COMMAND} -E copy ${sample_src}/Movies/Cine03.cat ${sample_src}/Movies/Cine03.tmc
    ${movies_dir}
  DEPENDS dbtool bgbake wavgen vid ${sample_src}/scenes/cine03.txt ${sample_src}/Movies/Cine03.cat
    ${sample_src}/Movies/Cine03.tmc
  COMMENT "Sample game: the cinematic of quest 2")
add_custom_target(sample_cine03 ALL
  DEPENDS ${movies_dir}/Cine03.bik ${movies_dir}/Cine03.cat ${movies_dir}/Cine03.tmc)
add_dependencies(sample sample_cine03)

# The sliding-block puzzle ("Taquin"): its scene and its ending (dbtool texts written from the
# grid, puzzles/taquin), the ending's depth baked through the ending's camera, its picture and
# closing picture at both sizes, its subtitles, its push sound "Trigger", and its screen's
# buttons (the template interface/IntTaquin.txt comes with the in-game interface's), each a
# normal and a lit frame drawn from text pictures.
set(taquin_src ${sample_src}/puzzles/taquin)
set(taquin_art ${CMAKE_CURRENT_BINARY_DIR}/puzzles/taquin)
set(taquin_outputs ${sample_dir}/Objets/Meshes/Taquin.db ${sample_dir}/Objets/Anims/Taquin.db
  ${sample_dir}/WARPS/Taquin.zbf3 ${sample_dir}/INTERFACE/Sounds/Taquin/Trigger.wav)
add_custom_command(OUTPUT ${taquin_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Objets/Meshes ${sample_dir}/Objets/Anims
    ${sample_dir}/WARPS ${sample_dir}/INTERFACE/Sounds/Taquin ${taquin_art}
  COMMAND dbtool build ${taquin_src}/taquin.txt ${sample_dir}/Objets/Meshes/Taquin.db
  COMMAND dbtool build ${taquin_src}/ending.txt ${sample_dir}/Objets/Anims/Taquin.db
  COMMAND bgbake ${sample_dir}/Objets/Anims/Taquin.db Fin ${taquin_art}/Taquin --size 640x480
  COMMAND ${CMAKE_COMMAND} -E copy ${taquin_art}/Taquin.zbf3 ${sample_dir}/WARPS/Taquin.zbf3
  COMMAND wavgen ${sample_dir}/INTERFACE/Sounds/Taquin/Trigger.wav --rate 22050 "C3/60 G2/90"
  DEPENDS dbtool bgbake wavgen ${taquin_src}/taquin.txt ${taquin_src}/ending.txt
  COMMENT "Sample game: the sliding-block puzzle's scenes, depth and sound"
  VERBATIM)
foreach(size 640x480 800x600)
  foreach(picture Taquin TaquinF)
    set(out ${sample_dir}/SCREENS/${size}/${picture}.tga)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/SCREENS/${size}
      COMMAND tgawrite ${out} --size ${size}
      DEPENDS tgawrite
      COMMENT "Sample game: picture ${picture} at ${size}")
    list(APPEND taquin_outputs ${out})
  endforeach()
endforeach()
foreach(pair TqBas:bas TqHaut:haut TqReset:reset TqSortie:sortie TqGauche:gauche TqDroite:droite)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 bank)
  list(GET pair 1 art)
  add_custom_command(OUTPUT ${taquin_art}/${art}.tga ${taquin_art}/${art}l.tga
    COMMAND ${CMAKE_COMMAND} -E make_directory ${taquin_art}
    COMMAND tgawrite ${taquin_art}/${art}.tga --art ${taquin_src}/${art}.txt
    COMMAND tgawrite ${taquin_art}/${art}l.tga --art ${taquin_src}/${art}l.txt
    DEPENDS ${taquin_src}/${art}.txt ${taquin_src}/${art}l.txt tgawrite
    COMMENT "Sample game: puzzle pictures ${art}")
  foreach(resolution 640X480 800X600)
    set(out ${sample_dir}/INTERFACE/${resolution}/${bank}.spr)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/INTERFACE/${resolution}
      COMMAND spr pack ${out} ${taquin_art}/${art}.tga ${taquin_art}/${art}l.tga --hot 0,0
      DEPENDS ${taquin_art}/${art}.tga ${taquin_art}/${art}l.tga spr
      COMMENT "Sample game: puzzle sprites ${bank} at ${resolution}")
    list(APPEND taquin_outputs ${out})
  endforeach()
endforeach()
add_custom_command(OUTPUT ${catalog_dir}/Taquin.cat ${sample_dir}/Scenario/Taquin.din
  COMMAND ${CMAKE_COMMAND} -E make_directory ${catalog_dir} ${sample_dir}/Scenario
  COMMAND din check ${scenario_src}/Taquin.din ${catalog_src}/Taquin.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${catalog_src}/Taquin.cat ${catalog_dir}/Taquin.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${scenario_src}/Taquin.din ${sample_dir}/Scenario/Taquin.din
  DEPENDS ${scenario_src}/Taquin.din ${catalog_src}/Taquin.cat din
  COMMENT "Sample game: subtitles of the sliding-block puzzle")
list(APPEND taquin_outputs ${catalog_dir}/Taquin.cat ${sample_dir}/Scenario/Taquin.din)
add_custom_target(sample_taquin ALL DEPENDS ${taquin_outputs})
add_dependencies(sample sample_taquin)

# The rune duel ("Runes"): its board (a dbtool text, puzzles/runes), its picture at both sizes,
# its subtitles, its sound "Select", and the cursors of a held rune of each kind for each side
# (s_runes_t_N and s_runes_a_N, drawn from text pictures, at both sizes).
set(runes_src ${sample_src}/puzzles/runes)
set(runes_art ${CMAKE_CURRENT_BINARY_DIR}/puzzles/runes)
set(runes_outputs ${sample_dir}/Objets/Meshes/Runes.db ${sample_dir}/INTERFACE/sounds/Runes/Select.wav)
add_custom_command(OUTPUT ${runes_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Objets/Meshes
    ${sample_dir}/INTERFACE/sounds/Runes
  COMMAND dbtool build ${runes_src}/runes.txt ${sample_dir}/Objets/Meshes/Runes.db
  COMMAND wavgen ${sample_dir}/INTERFACE/sounds/Runes/Select.wav --rate 22050 "A5/60 E6/80"
  DEPENDS dbtool wavgen ${runes_src}/runes.txt
  COMMENT "Sample game: the rune duel's board and sound"
  VERBATIM)
foreach(size 640x480 800x600)
  set(out ${sample_dir}/SCREENS/${size}/Runes.tga)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/SCREENS/${size}
    COMMAND tgawrite ${out} --size ${size}
    DEPENDS tgawrite
    COMMENT "Sample game: picture Runes at ${size}")
  list(APPEND runes_outputs ${out})
endforeach()
foreach(side t a)
  foreach(kind RANGE 0 6)
    set(name s_runes_${side}_${kind})
    add_custom_command(OUTPUT ${runes_art}/${name}.tga
      COMMAND ${CMAKE_COMMAND} -E make_directory ${runes_art}
      COMMAND tgawrite ${runes_art}/${name}.tga --art ${runes_src}/${name}.txt
      DEPENDS ${runes_src}/${name}.txt tgawrite
      COMMENT "Sample game: cursor picture ${name}")
    foreach(resolution 640X480 800X600)
      set(out ${sample_dir}/INTERFACE/${resolution}/${name}.spr)
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/INTERFACE/${resolution}
        COMMAND spr pack ${out} ${runes_art}/${name}.tga --hot 12,12
        DEPENDS ${runes_art}/${name}.tga spr
        COMMENT "Sample game: cursor ${name} at ${resolution}")
      list(APPEND runes_outputs ${out})
    endforeach()
  endforeach()
endforeach()
add_custom_command(OUTPUT ${catalog_dir}/Runes.cat ${sample_dir}/Scenario/Runes.din
  COMMAND ${CMAKE_COMMAND} -E make_directory ${catalog_dir} ${sample_dir}/Scenario
  COMMAND din check ${scenario_src}/Runes.din ${catalog_src}/Runes.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${catalog_src}/Runes.cat ${catalog_dir}/Runes.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${scenario_src}/Runes.din ${sample_dir}/Scenario/Runes.din
  DEPENDS ${scenario_src}/Runes.din ${catalog_src}/Runes.cat din
  COMMENT "Sample game: subtitles of the rune duel")
list(APPEND runes_outputs ${catalog_dir}/Runes.cat ${sample_dir}/Scenario/Runes.din)
add_custom_target(sample_runes ALL DEPENDS ${runes_outputs})
add_dependencies(sample sample_runes)
