# Quest 1 of the sample game and its place, the court (the hall and its store room): the files
# of its entities, items and sounds, built like the rest of the sample (included by
# data/CMakeLists.txt, with its variables: sample_src, sample_dir).
set(quest1_outputs)

# The hero: his mesh, his two animations and his automaton.
set(hero_outputs ${sample_dir}/Objets/MESH/hero.db ${sample_dir}/Objets/ANIM/hstand.db
  ${sample_dir}/Objets/ANIM/hwalk.db ${sample_dir}/Objets/AUT/hero.aut)
add_custom_command(OUTPUT ${hero_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Objets/MESH ${sample_dir}/Objets/ANIM
    ${sample_dir}/Objets/AUT
  COMMAND dbtool build ${sample_src}/Objets/models/hero.txt ${sample_dir}/Objets/MESH/hero.db
  COMMAND dbtool build ${sample_src}/Objets/models/hero.txt ${sample_dir}/Objets/ANIM/hstand.db
  COMMAND dbtool build ${sample_src}/Objets/models/herowalk.txt ${sample_dir}/Objets/ANIM/hwalk.db
  COMMAND ${CMAKE_COMMAND} -E copy ${sample_src}/Objets/AUT/hero.aut ${sample_dir}/Objets/AUT/hero.aut
  DEPENDS dbtool ${sample_src}/Objets/models/hero.txt ${sample_src}/Objets/models/herowalk.txt
    ${sample_src}/Objets/AUT/hero.aut
  COMMENT "Sample game: the hero")
list(APPEND quest1_outputs ${hero_outputs})

# The steward of the hall: his mesh, his standing animation and his automaton.
set(steward_outputs ${sample_dir}/Objets/MESH/steward.db ${sample_dir}/Objets/ANIM/sstand.db
  ${sample_dir}/Objets/AUT/steward.aut)
add_custom_command(OUTPUT ${steward_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Objets/MESH ${sample_dir}/Objets/ANIM
    ${sample_dir}/Objets/AUT
  COMMAND dbtool build ${sample_src}/Objets/models/steward.txt ${sample_dir}/Objets/MESH/steward.db
  COMMAND dbtool build ${sample_src}/Objets/models/steward.txt ${sample_dir}/Objets/ANIM/sstand.db
  COMMAND ${CMAKE_COMMAND} -E copy ${sample_src}/Objets/AUT/steward.aut
    ${sample_dir}/Objets/AUT/steward.aut
  DEPENDS dbtool ${sample_src}/Objets/models/steward.txt ${sample_src}/Objets/AUT/steward.aut
  COMMENT "Sample game: the steward")
list(APPEND quest1_outputs ${steward_outputs})

# The objects of the place (the lantern, the lamp post): each text gives the mesh and the still
# pose.
foreach(object lanterne potence)
  add_custom_command(OUTPUT ${sample_dir}/Objets/MESH/${object}.db
      ${sample_dir}/Objets/ANIM/${object}.db
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Objets/MESH ${sample_dir}/Objets/ANIM
    COMMAND dbtool build ${sample_src}/Objets/models/${object}.txt
      ${sample_dir}/Objets/MESH/${object}.db
    COMMAND dbtool build ${sample_src}/Objets/models/${object}.txt
      ${sample_dir}/Objets/ANIM/${object}.db
    DEPENDS dbtool ${sample_src}/Objets/models/${object}.txt
    COMMENT "Sample game: the mesh and still pose of ${object}")
  list(APPEND quest1_outputs ${sample_dir}/Objets/MESH/${object}.db
    ${sample_dir}/Objets/ANIM/${object}.db)
endforeach()

# The drip of water in the store room (a 3D sound of the quest): wavgen notes.
add_custom_command(OUTPUT ${sample_dir}/Sound/goutte.wav
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Sound
  COMMAND wavgen ${sample_dir}/Sound/goutte.wav --rate 22050 "E7/30/60 B6/40/40 r/900"
  DEPENDS wavgen
  COMMENT "Sample game: the drip of the store room"
  VERBATIM)
list(APPEND quest1_outputs ${sample_dir}/Sound/goutte.wav)

# Chapter 2 of quest 1: its script, its dialogue script (checked by din against its catalog)
# and its catalog.
set(quest1_catalogs ${sample_src}/Locale/english/Catalogs)
add_custom_command(OUTPUT ${sample_dir}/Scenario/Q01C02_C.snr ${sample_dir}/Scenario/Q01C02_C.din
    ${sample_dir}/LOCALE/english/Catalogs/Q01C02_C.cat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sample_dir}/Scenario
    ${sample_dir}/LOCALE/english/Catalogs
  COMMAND din check ${sample_src}/Scenario/Q01C02_C.din ${quest1_catalogs}/Q01C02_C.cat
  COMMAND ${CMAKE_COMMAND} -E copy ${sample_src}/Scenario/Q01C02_C.snr
    ${sample_src}/Scenario/Q01C02_C.din ${sample_dir}/Scenario
  COMMAND ${CMAKE_COMMAND} -E copy ${quest1_catalogs}/Q01C02_C.cat
    ${sample_dir}/LOCALE/english/Catalogs/Q01C02_C.cat
  DEPENDS din ${sample_src}/Scenario/Q01C02_C.snr ${sample_src}/Scenario/Q01C02_C.din
    ${quest1_catalogs}/Q01C02_C.cat
  COMMENT "Sample game: chapter 2 of quest 1")
list(APPEND quest1_outputs ${sample_dir}/Scenario/Q01C02_C.snr
  ${sample_dir}/Scenario/Q01C02_C.din ${sample_dir}/LOCALE/english/Catalogs/Q01C02_C.cat)

add_custom_target(sample_quest1 ALL DEPENDS ${quest1_outputs})
add_dependencies(sample sample_quest1)
