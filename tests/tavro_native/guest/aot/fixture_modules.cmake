# Title code modules for the binding and dispatch tests, one shared library per descriptor variant.
# Included by the guest test folder.
set(_aot_dir ${CMAKE_CURRENT_LIST_DIR})
set(_aot_bin ${CMAKE_CURRENT_BINARY_DIR}/aot)
set(_tavro_aot_fixtures
  whole_valid:1:0
  whole_visibility2:2:1
  whole_size37:3:0
  whole_unsorted:4:0
  whole_duplicate:5:1
  whole_null_function:6:0
  whole_layout_other:7:1
  direct_only:0:1
  direct_bad_index:0:2)
# A module cannot see the executable's symbols (it is loaded with local binding), so the dynamic
# type checks that would need the executable's MemoryBus type information stay off (source options
# come after the sanitizer options of the build settings).
set_source_files_properties(${_aot_dir}/title_aot_fixture_module.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
set(TAVRO_AOT_FIXTURE_TARGETS "")
foreach(_fixture ${_tavro_aot_fixtures})
  string(REPLACE ":" ";" _parts ${_fixture})
  list(GET _parts 0 _name)
  list(GET _parts 1 _whole)
  list(GET _parts 2 _direct)
  set(_target title_aot_fixture_${_name})
  add_library(${_target} SHARED ${_aot_dir}/title_aot_fixture_module.cpp)
  set_target_properties(${_target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${_aot_bin}/modules)
  target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${_target} PRIVATE FIXTURE_WHOLE=${_whole} FIXTURE_DIRECT=${_direct})
  target_link_libraries(${_target} PRIVATE tavro_build_settings tavro_title_module_settings)
  list(APPEND TAVRO_AOT_FIXTURE_TARGETS ${_target})
endforeach()
set(TAVRO_AOT_FIXTURE_TARGETS ${TAVRO_AOT_FIXTURE_TARGETS})
set(TAVRO_AOT_FIXTURE_DIR ${_aot_bin}/modules)

add_executable(title_aot_probe ${_aot_dir}/title_aot_probe_main.cpp)
target_link_libraries(title_aot_probe PRIVATE tavro_build_settings tavro_native_guest)
set(TAVRO_AOT_PROBE $<TARGET_FILE:title_aot_probe>)
