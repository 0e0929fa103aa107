# The ImGui back end's two shaders, compiled to SPIR-V at build time and embedded as uint32_t arrays.
set(_imgui_shader_dir ${CMAKE_CURRENT_BINARY_DIR}/imgui_shaders)
set(_imgui_shader_headers)
foreach(_stage vert frag)
  set(_source ${CMAKE_CURRENT_SOURCE_DIR}/imgui/shaders/imgui.${_stage})
  set(_header ${_imgui_shader_dir}/imgui_${_stage}_spv.h)
  add_custom_command(
    OUTPUT ${_header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_imgui_shader_dir}
    COMMAND ${TAVRO_GLSLANG_VALIDATOR} -V --quiet --target-env vulkan1.0 --vn kImGui_${_stage}_spv -o ${_header} ${_source}
    DEPENDS ${_source}
    COMMENT "SPIR-V of the ImGui ${_stage} shader"
    VERBATIM)
  list(APPEND _imgui_shader_headers ${_header})
endforeach()
target_sources(fast_backends_vulkan PRIVATE ${_imgui_shader_headers})
target_include_directories(fast_backends_vulkan PRIVATE ${_imgui_shader_dir})
