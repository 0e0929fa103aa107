# The raw-copy encoder's GLSL text, embedded as it stands: it is compiled at run time through the
# SPIR-V cache.
set(_encode_shader ${CMAKE_CURRENT_SOURCE_DIR}/copies/pica_framebuffer_encode.comp)
set(_encode_shader_source ${CMAKE_CURRENT_BINARY_DIR}/embedded/pica_framebuffer_encode_text.cpp)
add_custom_command(OUTPUT ${_encode_shader_source}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_encode_shader} -DOUTPUT=${_encode_shader_source} -DNAMESPACE=Fast
          -DSYMBOL=PicaFramebufferEncodeText -P ${PROJECT_SOURCE_DIR}/src/vorn/frontend/EmbedFile.cmake
  DEPENDS ${_encode_shader} ${PROJECT_SOURCE_DIR}/src/vorn/frontend/EmbedFile.cmake
  COMMENT "Embedding the raw-copy encode shader" VERBATIM)
target_sources(fast_backends_vulkan PRIVATE ${_encode_shader_source})
