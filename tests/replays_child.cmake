# Levels played by the real binary with a child's gestures at the mended
# moments. Included after replays.cmake: the same saved state is expected,
# from its expect_<replay> lists, for the levels it lists.
if(TARGET selkora)
  # Every level that has a child's replay (level 1 has none).
  foreach(r ${level_replays})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/data/child_${r}.replay)
      continue()
    endif()
    add_test(NAME replay_child_${r}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/replay_check.sh $<TARGET_FILE:selkora>
              ${CMAKE_CURRENT_SOURCE_DIR}/data/child_${r}.replay ${expect_${r}})
    set_tests_properties(replay_child_${r} PROPERTIES TIMEOUT 300 LABELS replays)
  endforeach()
endif()
