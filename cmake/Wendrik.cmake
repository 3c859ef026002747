# Shared build settings and helpers for the modules, tools, tests, benchmarks and fuzz targets.

# Unity build: every target made after this compiles its sources in batches of
# WENDRIK_UNITY_BATCH, each batch one compiler run, so the headers a module's sources share are
# read and their inline code generated once a batch instead of once a file. Names with internal
# linkage must therefore be unique within a target. A source with its own compile options (the
# directed-rounding routines) is compiled alone. -DWENDRIK_UNITY=OFF compiles file by file.
if(WENDRIK_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${WENDRIK_UNITY_BATCH})
endif()

add_library(wendrik_options INTERFACE)
target_compile_options(wendrik_options INTERFACE
  -Wall -Wextra
  # Floating point stays IEEE: no contraction into fused multiply-adds, no fast-math.
  -ffp-contract=off -fno-fast-math
  # Source names in assertion reports are relative to src/ ("common/Strn.cpp").
  # gcc applies the last matching map and clang the first: give the longer prefix both places.
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/src/=
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/src/=)
target_include_directories(wendrik_options INTERFACE ${CMAKE_SOURCE_DIR}/src)
if(WENDRIK_WERROR)
  target_compile_options(wendrik_options INTERFACE -Werror)
endif()
if(WENDRIK_SANITIZE)
  target_compile_options(wendrik_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wendrik_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Coverage for the fuzz targets: the libraries they link (the modules, the tools' libraries)
    # are instrumented too. Executables and the test code are not: no fuzz target links them, and
    # the instrumentation would only slow their compiling and their runs.
    target_compile_options(wendrik_options INTERFACE
      $<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY>,$<NOT:$<BOOL:$<TARGET_PROPERTY:WENDRIK_TEST_CODE>>>>:-fsanitize=fuzzer-no-link>)
  endif()
endif()
if(WENDRIK_THREAD_SANITIZE)
  target_compile_options(wendrik_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(wendrik_options INTERFACE -fsanitize=thread)
endif()
find_package(Threads REQUIRED)
target_link_libraries(wendrik_options INTERFACE Threads::Threads)
# Each program loads only the shared libraries it calls: the video decoder's library alone brings
# over a hundred, and loading them was most of a short test's run time.
target_link_options(wendrik_options INTERFACE LINKER:--as-needed)

# wendrik_test_compile_settings(MODULES m1 ... [WHOLE_FILES m1 ...]): after the test folders are
# read. The test executables share one precompiled header (the test framework and the standard
# headers nearly every test includes), made once by the test support library: a precompiled
# header holds the macros it was made with, and no test target gives those another value. The
# test executables of the modules named after WHOLE_FILES still compile file by file: their
# sources share names with internal linkage.
function(wendrik_test_compile_settings)
  cmake_parse_arguments(ARG "" "" "MODULES;WHOLE_FILES" ${ARGN})
  # The tests' own code (checks, fixtures, the test framework's templates) compiles without
  # optimisation: it is a third of what the sanitizer build compiles and optimising it took
  # three times as long, while the code under test keeps the build's optimisation.
  set(test_targets wendrik_testsupport)
  foreach(module IN LISTS ARG_MODULES)
    if(TARGET test_${module})
      list(APPEND test_targets test_${module})
    endif()
  endforeach()
  set_target_properties(${test_targets} PROPERTIES WENDRIK_TEST_CODE ON)
  foreach(target IN LISTS test_targets)
    target_compile_options(${target} PRIVATE -O0)
  endforeach()
  target_precompile_headers(wendrik_testsupport PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <cmath> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
    <set> <stdexcept> <string> <utility> <vector>)
  foreach(module IN LISTS ARG_MODULES)
    if(TARGET test_${module})
      target_precompile_headers(test_${module} REUSE_FROM wendrik_testsupport)
      if(module IN_LIST ARG_WHOLE_FILES)
        set_target_properties(test_${module} PROPERTIES UNITY_BUILD OFF)
      endif()
    endif()
  endforeach()
endfunction()

# wendrik_module(NAME DEPENDS m1 m2 ...): the static library wendrik_NAME made of every source
# under src/NAME (subfolders included), linking the modules it depends on.
function(wendrik_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # Backend folders are added explicitly by the module that owns them.
  list(FILTER sources EXCLUDE REGEX "/backend/sdl/")
  # A module with no source yet is an interface library, so its dependents still link.
  if(sources)
    add_library(wendrik_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(wendrik_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(wendrik_${name} ${scope} wendrik_options)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(wendrik_${name} ${scope} wendrik_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(wendrik_${name} ${scope} ${ARG_LIBS})
  endif()
endfunction()

# wendrik_test(NAME DEPENDS m1 ...): the GoogleTest executable test_NAME made of every .cpp in the
# current folder, registered suite by suite with ctest. Tests run in their own temporary folder.
function(wendrik_test name)
  # A build of the program's tests alone (WENDRIK_PROGRAM_TESTS) reads the folder for them only.
  if(NOT WENDRIK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(test_${name} PRIVATE wendrik_options GTest::gtest GTest::gmock
    wendrik_testsupport)
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(test_${name} PRIVATE wendrik_${dep})
  endforeach()
  # One ctest test per suite, "NAME.Suite" (ctest -R Suite runs it, -L NAME the module), its
  # cases in one process: the list is read from the executable each time it is linked (listing
  # runs the test program, which a loaded build machine can hold up well beyond a minute). The
  # environment holds one variable: leak detection stays on for the unit tests.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites.cmake)
  add_custom_command(TARGET test_${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTEST_EXECUTABLE=$<TARGET_FILE:test_${name}>
      -DCTEST_FILE=${ctest_file} -DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -DLABEL=${name}
      -DENVIRONMENT=WENDRIK_TEST=1 -DDISCOVERY_TIMEOUT=300
      -P ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake
    VERBATIM)
  # Before the executable is built, ctest shows one failing test in place of its suites.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test(${name}.NOT_BUILT test_${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# wendrik_fuzz(NAME SOURCES f.cpp ... DEPENDS m1 ... [SEED_COMMAND cmd ... [COMMAND cmd ...]]
#   [SEED_DEPENDS file-or-target ...] [RUNS N]): a fuzz target that defines LLVMFuzzerTestOneInput.
# With clang it is a libFuzzer binary; with another compiler it is linked to our replay driver,
# which mutates the seeds deterministically. Either way ctest runs it for WENDRIK_FUZZ_RUNS inputs,
# or RUNS N for a target whose every input costs far more than a small reader's (a whole game, a
# whole puzzle grid, a file read back dozens of times): such a seed run keeps to about ten seconds
# of the sanitizer build, like the others. The seeds are what SEED_COMMAND writes at build time
# (run in the target's seed folder; further steps after COMMAND, e.g. copying checked-in finds),
# made again when a SEED_DEPENDS file or target changes.
function(wendrik_fuzz name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;DEPENDS;SEED_COMMAND;SEED_DEPENDS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS ${WENDRIK_FUZZ_RUNS})
  endif()
  add_executable(fuzz_${name} ${ARG_SOURCES})
  # A module's source compiled into the target again (for the fuzzer's coverage) must stay its
  # own object in the module's library: inside a unity batch it would be linked twice.
  set(own_reader OFF)
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "^${CMAKE_SOURCE_DIR}/src/([^/]+)/")
      set_source_files_properties(${source} DIRECTORY ${CMAKE_SOURCE_DIR}/src/${CMAKE_MATCH_1}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      set(own_reader ON)
    endif()
  endforeach()
  target_link_libraries(fuzz_${name} PRIVATE wendrik_options)
  # The fuzz target's own code only hands the input over: no optimisation, unless the target
  # compiles the reader itself, which then keeps the build's.
  if(NOT own_reader)
    target_compile_options(fuzz_${name} PRIVATE -O0)
  endif()
  foreach(dep IN LISTS ARG_DEPENDS)
    target_link_libraries(fuzz_${name} PRIVATE wendrik_${dep})
  endforeach()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(fuzz_${name} PRIVATE wendrik_fuzzdriver)
  endif()
  set(seed_dir ${CMAKE_CURRENT_BINARY_DIR}/seeds_${name})
  if(ARG_SEED_COMMAND)
    add_custom_command(OUTPUT ${seed_dir}/.made
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seed_dir}
      COMMAND ${ARG_SEED_COMMAND}
      COMMAND ${CMAKE_COMMAND} -E touch ${seed_dir}/.made
      WORKING_DIRECTORY ${seed_dir}
      DEPENDS ${ARG_SEED_DEPENDS}
      VERBATIM)
    add_custom_target(fuzz_${name}_seeds ALL DEPENDS ${seed_dir}/.made)
    add_dependencies(fuzz_${name} fuzz_${name}_seeds)
  else()
    file(MAKE_DIRECTORY ${seed_dir})
  endif()
  # libFuzzer writes new inputs into the first folder: give it a scratch one, seeds second.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/scratch_${name})
  add_test(NAME fuzz.${name}
    COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\"" fuzz
      ${scratch} ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      $<TARGET_FILE:fuzz_${name}> -runs=${ARG_RUNS} -seed=1 -max_len=65536
      ${scratch} ${seed_dir})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endfunction()

# Every run of the program marks itself so that a second copy refuses to start, and writes its
# settings into the overlay folder: each program test of this folder gets its own runtime folder
# for that mark and its own overlay, emptied before the tests run, so tests run side by side (and
# other runs on the machine) never take one another for a second copy nor read one another's
# settings. They run without the start-up videos (WENDRIK_NO_LOGOS=1), whose input passes would
# take the first steps of their input scripts; a test about the videos drops the variable.
# The tests named after GAME_FIRST start the game at once: their overlay gets the settings file
# GAME_FIRST_INI with the home screen turned off ([Debug] Accueil=0).
# The tests named after PLAIN_GAME start the game at once as well, on the sample installation
# without its intro cinematic (a folder of links to the sample's files, made with the overlays):
# the program's own frames then follow the passes of their input scripts one for one, which the
# cinematic's frames (played inside the game's first frame) would not.
# Every program test runs as a Pentium II class processor (WENDRIK_CPU=pentium2, the x87 vertex
# pipeline the references were drawn with) unless it names its own class, so that what it draws
# does not depend on the machine running it.
# Stages: the program tests belong to the release stage (label "release"), which runs them
# against the optimised program players run; those named after SANITIZED run in the sanitizer
# build's stage instead, where memory faults on the program's path show (the release build runs
# them as well). Every program test also carries the label "program".
function(wendrik_private_program_runs)
  cmake_parse_arguments(ARG "" "GAME_FIRST_INI" "GAME_FIRST;PLAIN_GAME;SANITIZED" ${ARGN})
  get_property(tests DIRECTORY PROPERTY TESTS)
  set(overlays "")
  set(game_first "")
  set(plain_dir "")
  if(ARG_PLAIN_GAME)
    set(plain_dir "${CMAKE_CURRENT_BINARY_DIR}/sample-plain-game")
    if(NOT ARG_GAME_FIRST_INI)
      set(ARG_GAME_FIRST_INI "${WENDRIK_SAMPLE_DIR}/System/WENDRIK.INI")
    endif()
  endif()
  foreach(test IN LISTS tests)
    if(test MATCHES "^program\\.")
      set(overlay "${CMAKE_CURRENT_BINARY_DIR}/home-${test}")
      list(APPEND overlays "${overlay}")
      if(test IN_LIST ARG_GAME_FIRST OR test IN_LIST ARG_PLAIN_GAME)
        list(APPEND game_first "${overlay}")
      endif()
      if(test IN_LIST ARG_PLAIN_GAME)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "WENDRIK_DATA_DIR=${plain_dir}")
      endif()
      # The program plays the sample game unless the test names another installation.
      get_property(env TEST ${test} PROPERTY ENVIRONMENT)
      if(NOT env MATCHES "WENDRIK_DATA_DIR=")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
          "WENDRIK_DATA_DIR=${WENDRIK_SAMPLE_DIR}")
      endif()
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
        "WENDRIK_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/run-${test}"
        "WENDRIK_DATA_HOME=${overlay}" "WENDRIK_NO_LOGOS=1")
      if(NOT env MATCHES "WENDRIK_CPU=")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "WENDRIK_CPU=pentium2")
      endif()
      set_property(TEST ${test} APPEND PROPERTY LABELS program)
      if(NOT WENDRIK_SANITIZE OR NOT test IN_LIST ARG_SANITIZED)
        set_property(TEST ${test} APPEND PROPERTY LABELS release)
      endif()
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED
        "overlays_${CMAKE_CURRENT_BINARY_DIR}")
    endif()
  endforeach()
  if(overlays)
    file(RELATIVE_PATH key "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}")
    string(REPLACE "/" "_" key "${key}")
    string(REPLACE ";" "|" overlays "${overlays}")
    string(REPLACE ";" "|" game_first "${game_first}")
    add_test(NAME program_overlays.${key} COMMAND ${CMAKE_COMMAND} "-DOVERLAYS=${overlays}"
      "-DGAME_FIRST=${game_first}" "-DGAME_FIRST_INI=${ARG_GAME_FIRST_INI}"
      "-DSAMPLE_DIR=${WENDRIK_SAMPLE_DIR}" "-DPLAIN_GAME_DIR=${plain_dir}"
      -P ${PROJECT_SOURCE_DIR}/cmake/ProgramOverlays.cmake)
    set_tests_properties(program_overlays.${key} PROPERTIES
      FIXTURES_SETUP "overlays_${CMAKE_CURRENT_BINARY_DIR}")
  endif()
endfunction()
