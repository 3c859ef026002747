# Build rules for the files of a game installation, made from text sources by the project's
# tools (dbtool, bgbake, tgawrite, spr, din). Each function adds one rule that makes the output's
# folder first, and appends what the rule makes to the list variable named first (the caller's
# list of outputs for its target). COMMENT is the line the build prints.

# One entry of a list of display sizes, "WxH" or "WxH:FOLDER" (FOLDER: where the installation
# keeps what is made at that size, ending in '/'; none for the installation's own size): sets
# SIZE_VAR to WxH and FOLDER_VAR to the folder, empty when the entry names none.
function(wendrik_display_size entry size_var folder_var)
  if(NOT entry MATCHES "^([0-9]+x[0-9]+)(:(.*))?$")
    message(FATAL_ERROR "display size \"${entry}\": expected WxH or WxH:FOLDER")
  endif()
  set(${size_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${folder_var} "${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

# A file copied as it is.
function(wendrik_asset_copy list source destination comment)
  get_filename_component(folder ${destination} DIRECTORY)
  add_custom_command(OUTPUT ${destination}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${destination}
    DEPENDS ${source}
    COMMENT "${comment}")
  set(${list} ${${list}} ${destination} PARENT_SCOPE)
endfunction()

# A database (scene, module, mesh, animation, board) built by dbtool from its text.
function(wendrik_asset_db list text db comment)
  get_filename_component(folder ${db} DIRECTORY)
  add_custom_command(OUTPUT ${db}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND dbtool build ${text} ${db}
    DEPENDS ${text} dbtool
    COMMENT "${comment}")
  set(${list} ${${list}} ${db} PARENT_SCOPE)
endfunction()

# A pre-rendered background: the scene database seen through one of its cameras, baked by bgbake
# into BASE.tgp (the picture) and BASE.zbf3 (its packed depth) at SIZE (WxH). Further arguments
# go to bgbake (--tga also writes BASE.tga).
function(wendrik_asset_background list db camera base size comment)
  get_filename_component(folder ${base} DIRECTORY)
  add_custom_command(OUTPUT ${base}.tgp ${base}.zbf3
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND bgbake ${db} ${camera} ${base} --size ${size} ${ARGN}
    DEPENDS ${db} bgbake
    COMMENT "${comment}")
  set(${list} ${${list}} ${base}.tgp ${base}.zbf3 PARENT_SCOPE)
endfunction()

# A decor module's shade map BASE.smc: the cells (CELLS, WxH) of the scene's floor that a drawn
# face hides from its shadow lamp, cast by bgbake.
function(wendrik_asset_shade list db base cells comment)
  get_filename_component(folder ${base} DIRECTORY)
  add_custom_command(OUTPUT ${base}.smc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND bgbake --shade ${db} ${base} --cells ${cells}
    DEPENDS ${db} bgbake
    COMMENT "${comment}")
  set(${list} ${${list}} ${base}.smc PARENT_SCOPE)
endfunction()

# A picture drawn by tgawrite: the arguments after COMMENT go to tgawrite after the picture's
# name; SOURCE is the file tgawrite reads from them (NONE when it reads none), so that the picture
# is drawn again when it changes. The kinds below are this rule with their own arguments.
function(wendrik_asset_tgawrite list tga source comment)
  get_filename_component(folder ${tga} DIRECTORY)
  set(depends tgawrite)
  if(NOT source STREQUAL "NONE")
    set(depends ${source} tgawrite)
  endif()
  add_custom_command(OUTPUT ${tga}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND tgawrite ${tga} ${ARGN}
    DEPENDS ${depends}
    COMMENT "${comment}")
  set(${list} ${${list}} ${tga} PARENT_SCOPE)
endfunction()

# A picture drawn by tgawrite from a text picture (one character a pixel).
macro(wendrik_asset_art list tga art comment)
  wendrik_asset_tgawrite(${list} ${tga} ${art} "${comment}" --art ${art})
endmacro()

# A texture of plain colour cells drawn by tgawrite from a list of colours (CELLS, one RRGGBB a
# cell); further arguments go to tgawrite (--grid, --size).
macro(wendrik_asset_cells list tga cells comment)
  wendrik_asset_tgawrite(${list} ${tga} ${cells} "${comment}" --cells ${cells} ${ARGN})
endmacro()

# A picture tgawrite makes from its options alone (test bands of --size, a --radial disc, ...).
macro(wendrik_asset_picture list tga comment)
  wendrik_asset_tgawrite(${list} ${tga} NONE "${comment}" ${ARGN})
endmacro()

# A plain picture (a title card, a cover) with the text picture ART drawn centred on it: further
# arguments go to tgawrite (--fill, --frame, --size, --scale).
macro(wendrik_asset_card list tga art comment)
  wendrik_asset_tgawrite(${list} ${tga} ${art} "${comment}" --over ${art} ${ARGN})
endmacro()

# A sprite bank packed by spr from its frames (TGA pictures, in order), every frame with the hot
# spot HOT ("x,y").
function(wendrik_asset_sprites list bank hot comment)
  get_filename_component(folder ${bank} DIRECTORY)
  add_custom_command(OUTPUT ${bank}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND spr pack ${bank} ${ARGN} --hot ${hot}
    DEPENDS ${ARGN} spr
    COMMENT "${comment}")
  set(${list} ${${list}} ${bank} PARENT_SCOPE)
endfunction()

# A dialogue script checked by din against its catalog, then both copied into the installation.
function(wendrik_asset_dialogue list din catalog din_out catalog_out comment)
  get_filename_component(din_folder ${din_out} DIRECTORY)
  get_filename_component(catalog_folder ${catalog_out} DIRECTORY)
  add_custom_command(OUTPUT ${catalog_out} ${din_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${catalog_folder} ${din_folder}
    COMMAND din check ${din} ${catalog}
    COMMAND ${CMAKE_COMMAND} -E copy ${catalog} ${catalog_out}
    COMMAND ${CMAKE_COMMAND} -E copy ${din} ${din_out}
    DEPENDS ${din} ${catalog} din
    COMMENT "${comment}")
  set(${list} ${${list}} ${catalog_out} ${din_out} PARENT_SCOPE)
endfunction()

# A sound rendered by wavgen: further arguments are wavgen's options and its score.
function(wendrik_asset_wave list wav comment)
  get_filename_component(folder ${wav} DIRECTORY)
  add_custom_command(OUTPUT ${wav}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND wavgen ${wav} ${ARGN}
    DEPENDS wavgen
    COMMENT "${comment}"
    VERBATIM)
  set(${list} ${${list}} ${wav} PARENT_SCOPE)
endfunction()

# One frame of a video: the scene database seen through one of its cameras, baked by bgbake into
# the picture TGA (its .tgp and .zbf3 beside it are by-products) at SIZE (WxH).
function(wendrik_asset_frame list db camera tga size comment)
  get_filename_component(folder ${tga} DIRECTORY)
  get_filename_component(name ${tga} NAME_WE)
  set(base ${folder}/${name})
  add_custom_command(OUTPUT ${tga}
    BYPRODUCTS ${base}.tgp ${base}.zbf3
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND bgbake ${db} ${camera} ${base} --size ${size} --tga
    DEPENDS ${db} bgbake
    COMMENT "${comment}")
  set(${list} ${${list}} ${tga} PARENT_SCOPE)
endfunction()

# A video made by vid from its frames (TGA pictures, in order, the further arguments) shown FPS a
# second at SIZE (WxH), with the sound WAV (NONE: a silent video). FADE_TO_WHITE N blends its last
# N frames into white.
function(wendrik_asset_video list bik size fps wav comment)
  cmake_parse_arguments(PARSE_ARGV 6 video "" "FADE_TO_WHITE" "")
  get_filename_component(folder ${bik} DIRECTORY)
  set(sound --wav ${wav})
  if(wav STREQUAL "NONE")
    set(sound "")
    set(wav "")
  endif()
  set(fade "")
  if(DEFINED video_FADE_TO_WHITE)
    set(fade --fade-to-white ${video_FADE_TO_WHITE})
  endif()
  add_custom_command(OUTPUT ${bik}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND vid make ${bik} --size ${size} --fps ${fps} --tga ${video_UNPARSED_ARGUMENTS} ${sound}
      ${fade}
    DEPENDS ${video_UNPARSED_ARGUMENTS} ${wav} vid
    COMMENT "${comment}")
  set(${list} ${${list}} ${bik} PARENT_SCOPE)
endfunction()
