# Shared compile settings and the helpers every subsystem folder uses.

add_library(tavro_build_settings INTERFACE)
# Guest arithmetic must round exactly like the guest: no fused multiply-add contraction.
target_compile_options(tavro_build_settings INTERFACE -Wall -Wextra -ffp-contract=off)
if(TAVRO_WERROR)
  target_compile_options(tavro_build_settings INTERFACE -Werror)
endif()
if(TAVRO_SANITIZE)
  set(_tavro_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(tavro_build_settings INTERFACE ${_tavro_san})
  target_link_options(tavro_build_settings INTERFACE ${_tavro_san})
endif()

# tavro_add_subsystem(<target> [DEPENDS <targets>...])
# One static library per subsystem folder, from every source file below it.
function(tavro_add_subsystem target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC tavro_build_settings ${ARG_DEPENDS})
endfunction()

# tavro_add_test_program(<target> [LIBS <targets>...] [PROPERTIES <ctest properties>...])
# One GoogleTest program per subsystem, from every test source below the calling folder.
function(tavro_add_test_program target)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${target} ${_srcs})
  target_link_libraries(${target} PRIVATE tavro_build_settings tavro_test_support ${ARG_LIBS}
                        GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${ARG_PROPERTIES})
endfunction()
