# Shared compile settings and the helpers every subsystem folder uses.

add_library(tavro_build_settings INTERFACE)
# Guest arithmetic must round exactly like the guest: no fused multiply-add contraction.
target_compile_options(tavro_build_settings INTERFACE -Wall -Wextra -ffp-contract=off)
if(TAVRO_WERROR)
  target_compile_options(tavro_build_settings INTERFACE -Werror)
endif()
if(TAVRO_SANITIZE)
  set(_tavro_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  target_compile_options(tavro_build_settings INTERFACE ${_tavro_san})
  target_link_options(tavro_build_settings INTERFACE ${_tavro_san})
endif()
if(TAVRO_TSAN)
  if(TAVRO_SANITIZE)
    message(FATAL_ERROR "TAVRO_TSAN cannot be combined with TAVRO_SANITIZE")
  endif()
  # GCC warns that TSan does not model the guest's explicit fences; they stay as they are.
  target_compile_options(tavro_build_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  target_link_options(tavro_build_settings INTERFACE -fsanitize=thread)
endif()
if(TAVRO_FUZZ)
  # Coverage for libFuzzer in every library; only the fuzz programs link its driver.
  target_compile_options(tavro_build_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Title code modules reach the lent guest memory only through its virtual bus interface. Seeing the
# executable's memory class, the optimiser would call its functions directly (speculatively from -O2
# on), and a module loaded with local binding cannot resolve them: the module would not load.
add_library(tavro_title_module_settings INTERFACE)
target_compile_options(tavro_title_module_settings INTERFACE -fno-devirtualize -fno-devirtualize-speculatively)

# tavro_glob_sources(<out-var> <patterns>...)
# The files matching the patterns below the calling folder, leaving out every sub-folder that has a
# CMakeLists.txt of its own (that folder is another target).
function(tavro_glob_sources out)
  set(_globs)
  foreach(_pattern ${ARGN})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_pattern})
  endforeach()
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_globs})
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_list ${_lists})
    get_filename_component(_dir ${_list} DIRECTORY)
    list(FILTER _files EXCLUDE REGEX "^${_dir}/")
  endforeach()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# tavro_add_subsystem(<target> [DEPENDS <targets>...] [EXCLUDE <sub-folders>...])
# One static library per subsystem folder, from every source file below it (sub-folders that are
# targets of their own excepted, and the EXCLUDE sub-folders: planned targets without a CMakeLists.txt yet).
function(tavro_add_subsystem target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  tavro_glob_sources(_srcs *.cpp *.c)
  foreach(_excluded ${ARG_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_excluded}/")
  endforeach()
  # C++ sources compile in batches like the test programs' (tavro_batch_sources); C sources one by one.
  set(_cpp_srcs ${_srcs})
  list(FILTER _cpp_srcs INCLUDE REGEX "\\.cpp$")
  list(FILTER _srcs EXCLUDE REGEX "\\.cpp$")
  tavro_batch_sources(${target} _cpp_srcs ${_cpp_srcs})
  add_library(${target} STATIC ${_cpp_srcs} ${_srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC tavro_build_settings ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY TAVRO_SUBSYSTEM_TARGETS ${target})
endfunction()

# tavro_layer_folders(<out-var>)
# The target folders of cmake/layers.txt in layering order.
function(tavro_layer_folders out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt _lines REGEX "^[ \t]*[0-9]")
  set(_folders)
  foreach(_line ${_lines})
    string(REGEX REPLACE "^[ \t]*[0-9]+[ \t]+([^ \t]+).*$" "\\1" _folder "${_line}")
    list(APPEND _folders ${_folder})
  endforeach()
  set(${out} ${_folders} PARENT_SCOPE)
endfunction()

# tavro_add_suite_tests(<target> [PREFIX <prefix>] [PROPERTIES <ctest properties>...])
# One ctest test "<prefix><suite>.*" per test suite of a GoogleTest program, found when ctest starts (the
# program's list of tests is read again whenever the program is newer than the list).
set(TAVRO_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TavroSuiteTestsDiscover.cmake)
function(tavro_add_suite_tests target)
  cmake_parse_arguments(ARG "" "PREFIX" "PROPERTIES" ${ARGN})
  get_property(_emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(_tests_file "${_base}_suites.cmake")
  set(_properties)
  foreach(_word IN LISTS ARG_PROPERTIES)
    string(APPEND _properties " [==[${_word}]==]")
  endforeach()
  string(CONCAT _content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${_tests_file}\" OR\n"
    "     NOT \"${_tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${_tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include(\"${TAVRO_SUITE_TESTS_SCRIPT}\")\n"
    "    tavro_write_suite_tests(EXECUTABLE [==[$<TARGET_FILE:${target}>]==] EXECUTOR [==[${_emulator}]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==] CTEST_FILE [==[${_tests_file}]==]\n"
    "      PREFIX [==[${ARG_PREFIX}]==] PROPERTIES${_properties})\n"
    "  endif()\n"
    "  include(\"${_tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_base}_suites_include.cmake" CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_suites_include.cmake")
endfunction()

# tavro_batch_sources(<target> <out-var> <sources>...)
# Groups the sources into batches of TAVRO_BATCH_SIZE files, each compiled as one translation unit
# that includes its files: the headers, templates and inline code they share are compiled once a
# batch instead of once a file. A batch names its files relative to itself, so a clone in another
# folder hits the compiler cache entries an earlier build left. Files of one batch share a
# translation unit: their internal names must differ.
function(tavro_batch_sources target out)
  set(_sources)
  foreach(_source ${ARGN})
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND _sources ${_source})
  endforeach()
  list(LENGTH _sources _count)
  if(TAVRO_BATCH_SIZE LESS_EQUAL 1 OR _count LESS_EQUAL 1)
    set(${out} ${_sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT _sources)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(_batches)
  set(_index 0)
  while(_count GREATER 0)
    set(_content "// Generated by the build: one compile of several sources.\n")
    set(_taken 0)
    while(_taken LESS TAVRO_BATCH_SIZE AND _count GREATER 0)
      list(POP_FRONT _sources _source)
      file(RELATIVE_PATH _relative ${_dir} ${_source})
      string(APPEND _content "#include \"${_relative}\"\n")
      math(EXPR _taken "${_taken} + 1")
      math(EXPR _count "${_count} - 1")
    endwhile()
    set(_batch ${_dir}/batch_${_index}.cpp)
    # Written only when its list changes, so an unchanged batch is not compiled again.
    file(CONFIGURE OUTPUT ${_batch} CONTENT "${_content}" @ONLY)
    list(APPEND _batches ${_batch})
    math(EXPR _index "${_index} + 1")
  endwhile()
  set(${out} ${_batches} PARENT_SCOPE)
endfunction()

# tavro_add_test_program(<target> [LIBS <targets>...] [PROPERTIES <ctest properties>...]
#                        [ONE_PROCESS_PER_TEST])
# One GoogleTest program per subsystem, from every test source below the calling folder. Its tests run
# one process per suite; ONE_PROCESS_PER_TEST gives every test its own process (programs whose tests
# each drive a device or a whole run for many seconds, where a start costs nothing beside them and a
# long suite would be the run's last job).
function(tavro_add_test_program target)
  cmake_parse_arguments(ARG "ONE_PROCESS_PER_TEST" "" "LIBS;PROPERTIES" ${ARGN})
  tavro_glob_sources(_srcs *_test.cpp)
  # Test batches are larger than a library's (TAVRO_TEST_BATCH_SIZE).
  if(TAVRO_BATCH_SIZE GREATER 1)
    set(TAVRO_BATCH_SIZE ${TAVRO_TEST_BATCH_SIZE})
  endif()
  tavro_batch_sources(${target} _srcs ${_srcs})
  add_executable(${target} ${_srcs})
  target_link_libraries(${target} PRIVATE tavro_build_settings tavro_test_support ${ARG_LIBS}
                        GTest::gtest_main GTest::gmock)
  # Test programs run over the real built-in fragment packs.
  set_property(TARGET ${target} PROPERTY TAVRO_BUILT_IN_PICA_PACKS ON)
  if(TAVRO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp>)
  endif()
  # One SPIR-V store per build tree for the whole run (tests/support/tavro_test/shared_spirv_store.h):
  # a text one test process compiled is read back by the others.
  list(APPEND ARG_PROPERTIES ENVIRONMENT_MODIFICATION
       "TAVRO_TEST_SPIRV_STORE=set:${PROJECT_BINARY_DIR}/Testing/spirv-store")
  if(ARG_ONE_PROCESS_PER_TEST)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ${ARG_PROPERTIES})
  else()
    tavro_add_suite_tests(${target} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# A test program run under ThreadSanitizer. TSan cannot share a build with the checked build's
# sanitizers, so the program compiles the sources it tests itself (SOURCES) rather than linking their
# libraries; LIBS are outside libraries only. Its tests carry the prefix "tsan.".
function(tavro_add_tsan_test_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  # The machine-scaled waits are the one piece of test support such a program compiles too.
  tavro_batch_sources(${target} _srcs ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/machine_wait.cpp)
  add_executable(${target} ${_srcs})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include
                             ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_options(${target} PRIVATE -Wall -Wextra -fsanitize=thread)
  if(TAVRO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_link_options(${target} PRIVATE -fsanitize=thread)
  target_link_libraries(${target} PRIVATE GTest::gtest_main Threads::Threads ${ARG_LIBS})
  tavro_add_suite_tests(${target} PREFIX "tsan." PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endfunction()
