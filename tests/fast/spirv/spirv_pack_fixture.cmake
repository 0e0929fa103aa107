# The fixture pack of the pack reader's tests: fixture shaders compiled at build time, then written and
# embedded by the build's own pack writer, as the renderer's packs are.
set(_spvk_texts ${CMAKE_CURRENT_LIST_DIR}/fixtures)
set(_spvk_out ${CMAKE_CURRENT_BINARY_DIR}/spirv_pack_fixture)
set(_spvk_writer ${PROJECT_SOURCE_DIR}/tools/shader_packs/write_spvk_pack.py)

set(_spvk_modules)
function(_spvk_fixture_module name source)
  add_custom_command(OUTPUT ${_spvk_out}/${name}.spv
    COMMAND ${TAVRO_GLSLANG_VALIDATOR} --quiet -V ${ARGN} -o ${_spvk_out}/${name}.spv ${_spvk_texts}/${source}
    DEPENDS ${_spvk_texts}/${source}
    VERBATIM)
  set(_spvk_modules ${_spvk_modules} ${_spvk_out}/${name}.spv PARENT_SCOPE)
endfunction()
_spvk_fixture_module(tint_vulkan10 tint.frag --target-env vulkan1.0)
_spvk_fixture_module(tint_vulkan11 tint.frag --target-env vulkan1.1)
_spvk_fixture_module(triangle triangle.vert --target-env vulkan1.1)
_spvk_fixture_module(blur_radius2 blur_pass.comp --target-env vulkan1.1 -DBLUR_RADIUS=2 -DBLUR_STEP=1)
_spvk_fixture_module(blur_radius3 blur_pass.comp --target-env vulkan1.1 -DBLUR_STEP=1 -DBLUR_RADIUS=3)

configure_file(${_spvk_texts}/pack/fixture_pack.json.in ${_spvk_out}/fixture_pack.json @ONLY)

add_custom_command(OUTPUT ${_spvk_out}/fixture_pack.spvk ${_spvk_out}/fixture_pack.cpp
  COMMAND ${TAVRO_PYTHON3} ${_spvk_writer} ${_spvk_out}/fixture_pack.json --pack ${_spvk_out}/fixture_pack.spvk
          --cpp ${_spvk_out}/fixture_pack.cpp --function fast_test::FixtureSpirvPack
          --include spirv/spirv_pack_fixture.h
  DEPENDS ${_spvk_writer} ${_spvk_out}/fixture_pack.json ${_spvk_modules} ${_spvk_texts}/tint.frag
          ${_spvk_texts}/triangle.vert ${_spvk_texts}/blur_pass.comp
  VERBATIM)
target_sources(fast_tests PRIVATE ${_spvk_out}/fixture_pack.cpp)
target_compile_definitions(fast_tests PRIVATE
  TAVRO_SPVK_WRITER="${_spvk_writer}"
  TAVRO_SPVK_FIXTURE_DIR="${_spvk_out}")
