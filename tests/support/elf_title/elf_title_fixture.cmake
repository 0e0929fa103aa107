# tavro_add_elf_title_fixture(<name> SOURCES <ARM sources...> LINKER_SCRIPT <script> LAYOUT <layout.json>
#                             ROMFS <image> [DEPENDS <files...>] [ARM_FLAGS <flags...>])
# Builds a freestanding ARM11 (VFPv2) program with arm-none-eabi-gcc, converts the ELF into code.bin,
# process_manifest.json and <name>_symbols.json in ${CMAKE_CURRENT_BINARY_DIR}/<name>, and builds the
# title code module <name>_module (whole-program and block-level interfaces) over it, with a
# second module <name>_block_module that offers only the block-level interface.
# ARM_FLAGS come after the default compiler options (-O2 there wins over the default -Os).
# Sets <name>_FIXTURE_DIR in the caller's scope.

set(_tavro_elf_title_dir ${CMAKE_CURRENT_LIST_DIR})

function(tavro_add_elf_title_fixture name)
  cmake_parse_arguments(ARG "" "LINKER_SCRIPT;LAYOUT;ROMFS" "SOURCES;DEPENDS;ARM_FLAGS" ${ARGN})
  find_program(TAVRO_ARM_GCC arm-none-eabi-gcc REQUIRED)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(_elf ${_out}/${name}.elf)
  set(_program ${_out}/${name}_program.inc)
  set(_arm_flags -mcpu=arm1176jzf-s -marm -mfpu=vfp -mfloat-abi=hard -Os -ffreestanding -fno-builtin
      -fno-jump-tables -fno-tree-loop-distribute-patterns -fno-pic -fno-stack-protector -fno-unwind-tables
      -fno-asynchronous-unwind-tables -Wall -Wextra -Werror -nostdlib ${ARG_ARM_FLAGS})
  add_custom_command(OUTPUT ${_elf}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
    COMMAND ${TAVRO_ARM_GCC} ${_arm_flags} -T ${ARG_LINKER_SCRIPT} -o ${_elf} ${ARG_SOURCES}
    DEPENDS ${ARG_SOURCES} ${ARG_LINKER_SCRIPT} ${ARG_DEPENDS}
    COMMENT "Building the ${name} guest program" VERBATIM)
  add_custom_command(OUTPUT ${_out}/code.bin ${_out}/process_manifest.json ${_program} ${_out}/${name}_symbols.json
    COMMAND ${TAVRO_PYTHON3} ${_tavro_elf_title_dir}/convert_elf_title.py --elf ${_elf} --layout ${ARG_LAYOUT}
            --romfs ${ARG_ROMFS} --out-dir ${_out} --name ${name}
    DEPENDS ${_elf} ${ARG_LAYOUT} ${ARG_ROMFS} ${_tavro_elf_title_dir}/convert_elf_title.py
            ${_tavro_elf_title_dir}/packed_op_classes.py
    COMMENT "Converting the ${name} guest program" VERBATIM)

  # The executor is compiled into the modules (once for all fixtures): a module reaches nothing of
  # the executable but the lent memory's bus interface and its inline page-table accessors. It sees
  # the memory class, so it takes the modules' options against devirtualised bus calls. Without the
  # executable's type information the dynamic type checks stay off (source options come after the
  # sanitizer options).
  if(NOT TARGET tavro_elf_title_executor)
    file(GLOB _executor_sources ${PROJECT_SOURCE_DIR}/src/tavro_native/guest/a32/*.cpp)
    add_library(tavro_elf_title_executor OBJECT ${_executor_sources})
    set_target_properties(tavro_elf_title_executor PROPERTIES POSITION_INDEPENDENT_CODE ON
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(tavro_elf_title_executor PRIVATE ${PROJECT_SOURCE_DIR}/src)
    set_source_files_properties(${_executor_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
    target_link_libraries(tavro_elf_title_executor PRIVATE tavro_build_settings tavro_title_module_settings)
  endif()
  foreach(_variant module:1 block_module:0)
    string(REPLACE ":" ";" _parts ${_variant})
    list(GET _parts 0 _suffix)
    list(GET _parts 1 _whole)
    set(_target ${name}_${_suffix})
    add_library(${_target} SHARED ${_tavro_elf_title_dir}/module/elf_title_module.cpp ${_program}
                $<TARGET_OBJECTS:tavro_elf_title_executor>)
    set_source_files_properties(${_program} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
    set_source_files_properties(${_tavro_elf_title_dir}/module/elf_title_module.cpp PROPERTIES
                                COMPILE_OPTIONS -fno-sanitize=vptr)
    set_target_properties(${_target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${_out}
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # The program is named by file name through an include folder, so the definition is the same in
    # every clone and the compiler cache can share the module object.
    get_filename_component(_program_dir ${_program} DIRECTORY)
    get_filename_component(_program_name ${_program} NAME)
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${_program_dir})
    target_compile_definitions(${_target} PRIVATE ELF_TITLE_PROGRAM="${_program_name}" ELF_TITLE_WHOLE=${_whole})
    target_link_libraries(${_target} PRIVATE tavro_build_settings tavro_title_module_settings)
  endforeach()
  add_custom_target(${name}_image DEPENDS ${_out}/code.bin ${_out}/process_manifest.json ${_out}/${name}_symbols.json)
  add_dependencies(${name}_module ${name}_image)
  set(${name}_FIXTURE_DIR ${_out} PARENT_SCOPE)
endfunction()
