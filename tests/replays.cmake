# Whole levels played by the real binary from their replays; their screenshots
# are compared with the reference pictures in reference/ (picture_check.cpp;
# tools/refresh-references makes them anew).
add_executable(selkora_picture_check ${CMAKE_CURRENT_SOURCE_DIR}/picture_check.cpp)
target_link_libraries(selkora_picture_check PRIVATE PkgConfig::SDL2)
foreach(r menus level1 level2 level3 level4 level5 level6)
  set(expect_menus "Get_Current_Level=1" "Get_Level=0" "isRunMoreThanOnce=true")
  set(expect_level1 "Get_Current_Level=2" "Get_Level=1")
  set(expect_level2 "Get_Current_Level=3" "Get_Level=2")
  set(expect_level3 "Get_Current_Level=4" "Get_Level=3")
  set(expect_level4 "Get_Current_Level=5" "Get_Level=4")
  set(expect_level5 "Get_Current_Level=6" "Get_Level=5")
  set(expect_level6 "Get_Level=5" "Tweet=true")
  add_test(NAME replay_${r}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/replay_check.sh $<TARGET_FILE:selkora>
            ${CMAKE_CURRENT_SOURCE_DIR}/data/${r}.replay ${expect_${r}})
  set_tests_properties(replay_${r} PROPERTIES TIMEOUT 300 ENVIRONMENT
    "SELKORA_PICTURE_CHECK=$<TARGET_FILE:selkora_picture_check>;SELKORA_REFERENCES=${CMAKE_CURRENT_SOURCE_DIR}/reference")
endforeach()
