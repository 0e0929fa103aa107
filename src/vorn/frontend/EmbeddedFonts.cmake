# The interface and icon fonts are taken from Debian's installed packages (fonts-liberation,
# fonts-font-awesome) and compiled into the framework; they are never kept in the repository.
set(VORN_INTERFACE_FONT /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf CACHE FILEPATH "Regular interface face")
set(VORN_INTERFACE_BOLD_FONT /usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf CACHE FILEPATH "Bold interface face")
set(VORN_ICON_FONT /usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf CACHE FILEPATH "Font Awesome 4 icon face")

function(vorn_embed_file target input namespace symbol)
  if(NOT EXISTS "${input}")
    message(FATAL_ERROR "${input} is missing: install the font package named in scripts/packages.txt")
  endif()
  set(_output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(OUTPUT ${_output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${_output} -DNAMESPACE=${namespace} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/frontend/EmbedFile.cmake
    DEPENDS ${input} ${CMAKE_CURRENT_SOURCE_DIR}/frontend/EmbedFile.cmake
    COMMENT "Embedding ${input}" VERBATIM)
  target_sources(${target} PRIVATE ${_output})
endfunction()

vorn_embed_file(vorn ${VORN_INTERFACE_FONT} SondrelFrontend InterfaceFont)
vorn_embed_file(vorn ${VORN_INTERFACE_BOLD_FONT} SondrelFrontend InterfaceBold)
vorn_embed_file(vorn ${VORN_ICON_FONT} Vorn IconFont)
