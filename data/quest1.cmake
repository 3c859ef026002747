# Quest 1 of the sample game and its place, the court (the hall and its store room): the files
# of its entities, items and sounds, built like the rest of the sample (included by
# data/CMakeLists.txt, with its variables: sample_src, sample_dir).
set(quest1_outputs)

# The colours of every figure of the sample (both quests): an atlas of plain cells beside the
# meshes, which each of their materials names.
wendrik_asset_cells(quest1_outputs ${sample_dir}/Objets/MESH/figures.tga
  ${sample_src}/Objets/textures/figures.txt "Sample game: the figures' colours" --grid 4x4
  --size 64x64)

# The hero: his mesh, his two animations and his automaton.
sample_model(quest1_outputs hero hstand "the hero")
sample_poses(quest1_outputs "the hero" herowalk:hwalk herorun:hrun)
sample_automaton(quest1_outputs hero "the hero")

# The steward of the hall: his mesh, his standing animation and his automaton.
sample_model(quest1_outputs steward sstand "the steward")
sample_automaton(quest1_outputs steward "the steward")

# The objects of the place (the lantern, the lamp post, the store room's barrel): each text gives
# the mesh and the still pose.
foreach(object lanterne potence tonneau)
  sample_model(quest1_outputs ${object} ${object} ${object})
endforeach()

# The drip of water in the store room (a 3D sound of the quest): wavgen notes.
add_custom_command(OUTPUT ${sample_dir}/Sound/goutte.wav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Sound
  COMMAND wavgen ${sample_dir}/Sound/goutte.wav --rate 22050 "E7/30/60 B6/40/40 r/900"
  DEPENDS wavgen
  COMMENT "Sample game: the drip of the store room"
  VERBATIM)
list(APPEND quest1_outputs ${sample_dir}/Sound/goutte.wav)

# The hall's draught, the place's ambient sound (its AASND line, which its modules' ASND lines
# switch on: looped in the hall, softer in the store room), in the decor's sounds folder: a low
# wavering hum over a steady 190 Hz, pitches that neither the quest's theme nor the drip has.
wendrik_asset_wave(quest1_outputs ${sample_dir}/DECOR/Sound/HallVent.wav
  "Sample game: the hall's draught" --rate 22050 "71/600/24 74/400/20 | 190/1000/10")

# Chapter 2 of quest 1: its script, its dialogue script (checked by din against its catalog)
# and its catalog.
wendrik_asset_copy(quest1_outputs ${sample_src}/Scenario/Q01C02_C.snr
  ${sample_dir}/Scenario/Q01C02_C.snr "Sample game: chapter 2 of quest 1")
wendrik_asset_dialogue(quest1_outputs ${sample_src}/Scenario/Q01C02_C.din
  ${sample_src}/Locale/english/Catalogs/Q01C02_C.cat ${sample_dir}/Scenario/Q01C02_C.din
  ${sample_dir}/LOCALE/english/Catalogs/Q01C02_C.cat
  "Sample game: chapter 2 of quest 1, its dialogue script and catalog")

add_custom_target(sample_quest1 ALL DEPENDS ${quest1_outputs})
add_dependencies(sample sample_quest1)
