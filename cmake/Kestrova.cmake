# Helpers that keep every folder's CMakeLists.txt to a few lines.

# kestrova_unity(<target> <batch size>)
# A unity build compiles a target's files in batches, one compiler run per batch: the headers the
# files of a library or a test program share (the standard library, GoogleTest, Qt, the engine's)
# are parsed once a batch instead of once a file. A file that cannot share its batch sets the source
# property SKIP_UNITY_BUILD_INCLUSION; names local to a file (an anonymous namespace, a static
# function) must be unique within its target, as its batch may hold any other file of it.
# KESTROVA_UNITY_BUILD=OFF compiles file by file again.
# The files of a target also share most of what they instantiate (strings, containers, GoogleTest's
# checks), which each batch compiles anew: two batches of eight test files cost about a quarter more
# than one of sixteen, two of four engine files a fifth more than one of eight, and the 29 files of
# test_files_unit about a sixth less in one batch than in two (86 CPU s, not 103). A test program's
# files are spread evenly over as few batches as the size allows (33 files: 17 and 16, not 32 and
# 1); a batch of 32 test files is still no long pole on two cores. The libraries' batch is smaller
# than the test programs': an edit of one engine file recompiles its batch, and that is the cost of
# each iteration. Batches of 16 pay nothing measurable there: the window library's 75 files took
# 174 CPU s in 5 batches against 181 s in 10, within what a loaded machine varies (its Qt headers
# are parsed once a batch, but each batch compiles more instantiations); the other libraries'
# batches of 16 clash on file-local names.
option(KESTROVA_UNITY_BUILD "Compile the libraries and test suites in batches of files (unity build)" ON)
set(KESTROVA_TEST_UNITY_BATCH 32 CACHE STRING "Test files compiled together in one batch, at most")
set(KESTROVA_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library files compiled together in one batch")
function(kestrova_unity target batch)
  if(KESTROVA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # In a batch each file is an included one, and GCC then warns of a file's own classes with
    # members of its anonymous namespace (a test's fixture too) as it would in a header; they stay
    # local to the batch all the same.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# kestrova_library(<target> [FILE_BY_FILE] [DEPS <targets...>] [DIRS <subfolders...>])
# One static library from the *.cpp files of the current folder (or the given
# subfolders). Includes resolve from the project root: #include "support/ULog.h".
# Its files compile in unity batches unless FILE_BY_FILE says the library's batches have not yet
# been checked for file-local names that clash.
function(kestrova_library target)
  cmake_parse_arguments(ARG "FILE_BY_FILE" "" "DEPS;DIRS" ${ARGN})
  set(sources)
  if(ARG_DIRS)
    foreach(dir ${ARG_DIRS})
      file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
      if(NOT dir_sources)
        message(FATAL_ERROR "Library ${target}: folder ${CMAKE_CURRENT_SOURCE_DIR}/${dir} is missing or has no sources")
      endif()
      list(APPEND sources ${dir_sources})
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    message(FATAL_ERROR "Library ${target} has no sources in ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_DIRS}")
  endif()
  add_library(${target} STATIC ${sources})
  if(NOT ARG_FILE_BY_FILE)
    kestrova_unity(${target} ${KESTROVA_LIBRARY_UNITY_BATCH})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# kestrova_test_code_flags(<target>)
# The test programs' own code (the suites, their helpers and the fuzz replays) keeps line tables
# only (-g1): a failing test's backtrace still names files and lines, and a cold build spends about
# a quarter less compiling them. KESTROVA_TEST_FULL_DEBUG=ON gives them full debug information
# again, for stepping through a test's locals in a debugger.
# It is also optimised as for debugging (-Og), not as the engine (-O2): the readers, writers and
# loaders a test runs live in the engine's libraries, which keep -O2, while the suites themselves
# are mostly GoogleTest's expanded checks, whose optimisation was about a third of a cold build's
# CPU for them. KESTROVA_TEST_FULL_OPTIMIZATION=ON compiles them as the engine again.
option(KESTROVA_TEST_FULL_DEBUG "Build the test suites with full debug information" OFF)
option(KESTROVA_TEST_FULL_OPTIMIZATION "Optimise the test suites' own code as the engine's (-O2)" OFF)
function(kestrova_test_code_flags target)
  if(KESTROVA_TEST_FULL_DEBUG)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g>)
  else()
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
  if(NOT KESTROVA_TEST_FULL_OPTIMIZATION)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  endif()
endfunction()

# kestrova_test_flags(<target>)
# A test program's flags (kestrova_test_code_flags). Every test file also sees
# tests/common/TestPaths.h, which names the checkout's and the programs' paths without putting them
# on the compiler's command line (with the precompiled headers, the header is part of their image).
function(kestrova_test_flags target)
  kestrova_test_code_flags(${target})
  if(NOT KESTROVA_PCH)
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/common/TestPaths.h)
  endif()
endfunction()

# kestrova_test_headers(<target>)
# Precompiles GoogleTest and the standard headers most test files include.
function(kestrova_test_headers target)
  target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/TestPaths.h
    <gtest/gtest.h> <gmock/gmock.h> <algorithm> <filesystem> <functional> <map> <memory> <string>
    <vector>)
endfunction()

# kestrova_tests(<folder> DEPS <targets...> [QPA <platform>])
# Every tests/<folder>/*_test.cpp joins one GoogleTest executable per label.
# The label comes from the file name: *_db_test.cpp -> db, *_gui_test.cpp ->
# gui, *_net_test.cpp -> net, *_slow_test.cpp -> slow, anything else -> unit; *_db_slow_test.cpp
# are slow tests that need the stand-in database (label slow, with the db fixture).
# Tests labelled db require the stand-in database fixture; so do the window tests (gui), which log
# on through the main window, and run on Qt's offscreen platform unless QPA names another (the
# real-window suite runs on xcb, on an X server its test program starts).
function(kestrova_tests folder)
  cmake_parse_arguments(ARG "" "QPA" "DEPS" ${ARGN})
  if(NOT ARG_QPA)
    set(ARG_QPA offscreen)
  endif()
  file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(label unit db gui net slow dbslow)
    set(files)
    foreach(f ${all_tests})
      get_filename_component(name ${f} NAME)
      set(file_label unit)
      foreach(candidate db gui net slow)
        if(name MATCHES "_${candidate}_test\\.cpp$")
          set(file_label ${candidate})
        endif()
      endforeach()
      if(name MATCHES "_db_slow_test\\.cpp$")
        set(file_label dbslow)
      endif()
      if(file_label STREQUAL label)
        list(APPEND files ${f})
      endif()
    endforeach()
    if(NOT files)
      continue()
    endif()
    set(exe test_${folder}_${label})
    add_executable(${exe} ${files})
    # As few batches as the batch size allows, of like sizes; a file that compiles alone
    # (SKIP_UNITY_BUILD_INCLUSION) takes no place in them.
    set(batched 0)
    foreach(f ${files})
      get_source_file_property(alone ${f} SKIP_UNITY_BUILD_INCLUSION)
      if(NOT alone)
        math(EXPR batched "${batched} + 1")
      endif()
    endforeach()
    set(batch ${KESTROVA_TEST_UNITY_BATCH})
    if(batched GREATER 0)
      math(EXPR batch "(${batched} + ${batch} - 1) / ${batch}")
      math(EXPR batch "(${batched} + ${batch} - 1) / ${batch}")
    endif()
    kestrova_unity(${exe} ${batch})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} kestrova_testsupport GTest::gtest_main GTest::gmock)
    kestrova_test_flags(${exe})
    # GoogleTest and the standard headers most suites use are parsed once, not once per test file:
    # the suites without Qt share one header image (tests/CMakeLists.txt); the Qt suites, built
    # with other flags, make their own.
    if("kestrova_ui" IN_LIST ARG_DEPS)
      kestrova_test_headers(${exe})
    else()
      target_precompile_headers(${exe} REUSE_FROM kestrova_test_headers)
    endif()
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR})
    set(props LABELS ${label})
    if(label STREQUAL dbslow)
      set(props LABELS slow FIXTURES_REQUIRED kestrova_standin_db)
    endif()
    # A slow test may take minutes on a loaded machine (the 2 GiB inputs); the others keep the
    # command line's timeout.
    if(label STREQUAL slow OR label STREQUAL dbslow)
      list(APPEND props TIMEOUT 600)
    endif()
    if(label STREQUAL db)
      list(APPEND props FIXTURES_REQUIRED kestrova_standin_db)
    endif()
    if(label STREQUAL gui)
      list(APPEND props ENVIRONMENT QT_QPA_PLATFORM=${ARG_QPA} FIXTURES_REQUIRED kestrova_standin_db)
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES ${props})
  endforeach()
endfunction()
