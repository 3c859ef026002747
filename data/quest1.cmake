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

add_custom_target(sample_quest1 ALL DEPENDS ${quest1_outputs})
add_dependencies(sample sample_quest1)
