# Packs the probe's picture over the depth of the room without the wall: BGBAKE, WORK (holding
# PROBE01.tga and the raw depth OPEN.zbf#) give WORK/ALONE.tgp and ALONE.zbf3. A script, since the
# raw depth's name does not survive a build rule's command line.
execute_process(
  COMMAND "${BGBAKE}" --picture "${WORK}/PROBE01.tga" --depth "${WORK}/OPEN.zbf#" "${WORK}/ALONE"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bgbake --picture failed: ${result}")
endif()
