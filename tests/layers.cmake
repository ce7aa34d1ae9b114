# No dependency arrow runs up between the layers (layers_check.py), and the
# core's own tests need no SDL library at run time either.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND AND CMAKE_NM)
  add_test(NAME layers COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/layers_check.py
    ${CMAKE_SOURCE_DIR} ${CMAKE_NM}
    engine/core=$<TARGET_FILE:selkora_engine_core> engine/platform=$<TARGET_FILE:selkora_platform>
    game/shell=$<TARGET_FILE:selkora_shell> game/popups=$<TARGET_FILE:selkora_popups>
    game/levels=$<TARGET_FILE:selkora_levels> game/dressup=$<TARGET_FILE:selkora_dressup>
    game/menus=$<TARGET_FILE:selkora_menus> game/app=$<TARGET_FILE:selkora_app>)
  set_tests_properties(layers PROPERTIES LABELS build)
endif()
if(CMAKE_OBJDUMP)
  add_test(NAME core_tests_without_sdl COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/no_sdl_check.sh ${CMAKE_OBJDUMP}
    $<TARGET_FILE:selkora_core_tests>)
  set_tests_properties(core_tests_without_sdl PROPERTIES LABELS build)
endif()
