# tavro_embed_spirv_pack(<target> FUNCTION <Namespace::Name> INCLUDE <header> [ENTRIES <entry>...])
# Compiles the entries' GLSL texts with glslangValidator (-V, Vulkan 1.1) at build time, writes them
# into an "SPVK" pack with write_spvk_pack.py and adds the C++ source that embeds it to <target>.
# An entry is one "|"-separated text:
#   PROGRAM|plain|<glsl>  or  PROGRAM|nri|<glsl>          a generated fragment program (kind 1)
#   PASS|<vertex|fragment|compute>|<variant>|<glsl>[|NAME=VALUE...]   a pass shader (kind 2)
# Relative GLSL paths are taken from the calling folder. No entries give a valid empty pack.
# The entry count is kept in the global property TAVRO_SPIRV_PACK_ENTRIES_<Name>.

set(TAVRO_SPVK_WRITER ${CMAKE_CURRENT_LIST_DIR}/write_spvk_pack.py)

function(tavro_embed_spirv_pack target)
  cmake_parse_arguments(ARG "" "FUNCTION;INCLUDE" "ENTRIES" ${ARGN})
  string(REPLACE "::" "_" _name "${ARG_FUNCTION}")
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/spirv_packs/${_name})
  set(_json_entries)
  set(_modules)
  set(_texts)
  set(_index 0)
  foreach(_entry ${ARG_ENTRIES})
    string(REPLACE "|" ";" _fields "${_entry}")
    list(GET _fields 0 _kind)
    set(_defines_json)
    set(_define_flags)
    if(_kind STREQUAL "PROGRAM")
      list(GET _fields 1 _form)
      list(GET _fields 2 _source)
      set(_stage frag)
      if(_form STREQUAL "nri")
        set(_ri true)
      elseif(_form STREQUAL "plain")
        set(_ri false)
      else()
        message(FATAL_ERROR "${ARG_FUNCTION}: program form must be plain or nri: ${_entry}")
      endif()
    elseif(_kind STREQUAL "PASS")
      list(GET _fields 1 _pass_stage)
      list(GET _fields 2 _variant)
      list(GET _fields 3 _source)
      if(_pass_stage STREQUAL "vertex")
        set(_stage vert)
      elseif(_pass_stage STREQUAL "fragment")
        set(_stage frag)
      elseif(_pass_stage STREQUAL "compute")
        set(_stage comp)
      else()
        message(FATAL_ERROR "${ARG_FUNCTION}: unknown pass stage: ${_entry}")
      endif()
      set(_defines)
      list(LENGTH _fields _field_count)
      if(_field_count GREATER 4)
        list(SUBLIST _fields 4 -1 _defines)
      endif()
      set(_pairs)
      foreach(_define ${_defines})
        string(FIND "${_define}" "=" _at)
        string(SUBSTRING "${_define}" 0 ${_at} _define_name)
        math(EXPR _value_at "${_at} + 1")
        string(SUBSTRING "${_define}" ${_value_at} -1 _define_value)
        list(APPEND _pairs "[\"${_define_name}\", \"${_define_value}\"]")
        list(APPEND _define_flags "-D${_define}")
      endforeach()
      string(JOIN ", " _defines_json ${_pairs})
    else()
      message(FATAL_ERROR "${ARG_FUNCTION}: entry must start with PROGRAM or PASS: ${_entry}")
    endif()
    get_filename_component(_source ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(_module ${_out}/${_index}.spv)
    add_custom_command(OUTPUT ${_module}
      COMMAND ${TAVRO_GLSLANG_VALIDATOR} --quiet -V --target-env vulkan1.1 -S ${_stage} ${_define_flags}
              -o ${_module} ${_source}
      DEPENDS ${_source}
      VERBATIM)
    if(_kind STREQUAL "PROGRAM")
      list(APPEND _json_entries
        "{\"kind\": 1, \"source\": \"${_source}\", \"spirv\": \"${_module}\", \"render_interface\": ${_ri}}")
    else()
      list(APPEND _json_entries
        "{\"kind\": 2, \"stage\": \"${_pass_stage}\", \"variant\": ${_variant}, \"source\": \"${_source}\", \"defines\": [${_defines_json}], \"spirv\": \"${_module}\"}")
    endif()
    list(APPEND _modules ${_module})
    list(APPEND _texts ${_source})
    math(EXPR _index "${_index} + 1")
  endforeach()
  string(JOIN ",\n  " _json_body ${_json_entries})
  file(CONFIGURE OUTPUT ${_out}/pack.json CONTENT "{\"entries\": [\n  ${_json_body}\n]}\n")
  add_custom_command(OUTPUT ${_out}/pack.spvk ${_out}/pack.cpp
    COMMAND ${TAVRO_PYTHON3} ${TAVRO_SPVK_WRITER} ${_out}/pack.json --pack ${_out}/pack.spvk
            --cpp ${_out}/pack.cpp --function ${ARG_FUNCTION} --include ${ARG_INCLUDE}
    DEPENDS ${TAVRO_SPVK_WRITER} ${_out}/pack.json ${_modules} ${_texts}
    VERBATIM)
  target_sources(${target} PRIVATE ${_out}/pack.cpp)
  set_property(GLOBAL PROPERTY TAVRO_SPIRV_PACK_ENTRIES_${_name} ${_index})
endfunction()

# tavro_embed_generated_spirv_pack(<target> FUNCTION <Namespace::Name> INCLUDE <header> LIST <file>
#                                  COUNT_MACRO <name>)
# The same for an entry list written at build time (see compile_spirv_pack_list.py): every text of
# the list is compiled in one step, which fails naming the corpus entry of a text the compiler
# rejects. The entry count is #defined as <name> in the generated header <Name>_count.h.
set(TAVRO_SPIRV_LIST_COMPILER ${CMAKE_CURRENT_LIST_DIR}/compile_spirv_pack_list.py)

function(tavro_embed_generated_spirv_pack target)
  cmake_parse_arguments(ARG "" "FUNCTION;INCLUDE;LIST;COUNT_MACRO" "" ${ARGN})
  string(REPLACE "::" "_" _name "${ARG_FUNCTION}")
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/spirv_packs/${_name})
  add_custom_command(OUTPUT ${_out}/pack.cpp ${_out}/${_name}_count.h
    BYPRODUCTS ${_out}/pack.spvk
    COMMAND ${TAVRO_PYTHON3} ${TAVRO_SPIRV_LIST_COMPILER} ${ARG_LIST} --glslang ${TAVRO_GLSLANG_VALIDATOR}
            --pack ${_out}/pack.spvk --cpp ${_out}/pack.cpp --function ${ARG_FUNCTION} --include ${ARG_INCLUDE}
            --count-header ${_out}/${_name}_count.h --count-macro ${ARG_COUNT_MACRO}
    DEPENDS ${ARG_LIST} ${TAVRO_SPIRV_LIST_COMPILER} ${TAVRO_SPVK_WRITER}
    COMMENT "Compiling the ${_name} entry list"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out}/pack.cpp)
  target_include_directories(${target} PUBLIC ${_out})
endfunction()
