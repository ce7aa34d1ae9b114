# `cmake --install` into a fresh prefix, and the installed game played from there.
if(TARGET selkora_icon)
  add_test(NAME install_prefix
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_check.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_SOURCE_DIR}/data/menus.replay)
  set_tests_properties(install_prefix PROPERTIES TIMEOUT 300 LABELS build)
endif()
