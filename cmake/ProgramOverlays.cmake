# Empties the program tests' overlay folders (OVERLAYS, separated by "|"), then gives those of
# GAME_FIRST a settings file: GAME_FIRST_INI with the home screen turned off, so that the program
# starts the game at once.
string(REPLACE "|" ";" overlays "${OVERLAYS}")
string(REPLACE "|" ";" game_first "${GAME_FIRST}")
foreach(overlay IN LISTS overlays)
  file(REMOVE_RECURSE "${overlay}")
endforeach()
if(game_first)
  file(READ "${GAME_FIRST_INI}" settings)
  string(REGEX REPLACE "Accueil=1" "Accueil=0" settings "${settings}")
  foreach(overlay IN LISTS game_first)
    file(WRITE "${overlay}/c/System/WENDRIK.INI" "${settings}")
  endforeach()
endif()
