# Build rules shared by every folder.

include_guard(GLOBAL)

# mv_folder_library(<name> [DEPS <targets>...] [LIBS <system libs>...]
#                    [EXCLUDE <files>...])
# One static library per top folder: every .cpp below the calling folder but
# the excluded ones (relative to the folder). DEPS lists the project
# libraries the folder's code uses: only folders below it (see the layering
# test in tests/layering/).
function(mv_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
  endif()
endfunction()

# mv_add_vst_plugin(<name> SOURCES <files>... [LINK <targets>...])
# A VST 2 plug-in shared library: hidden visibility, no undefined symbols,
# and exactly the dynamic exports `main` and `VSTPluginMain`.
function(mv_add_vst_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  set(script ${CMAKE_SOURCE_DIR}/cmake/vst_exports.map)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--version-script=${script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# mv_embed_document(<target> <plugin target> <document file> <output name>)
# A copy of the plug-in that carries the document in its embedded-document
# section, made by tools/mv_embed whenever the plug-in or the document
# changes. A relative output name is taken in the current binary folder.
function(mv_embed_document target plugin document output)
  get_filename_component(doc ${document} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(out ${output} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  add_custom_command(OUTPUT ${out}
                     COMMAND mv_embed $<TARGET_FILE:${plugin}> ${doc} ${out}
                     DEPENDS mv_embed ${plugin} ${doc}
                     COMMENT "Embedding ${document} into ${output}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
