# Whole levels played by the real binary from their replays; their screenshots
# are compared with the reference pictures in reference/ (picture_check.cpp;
# tools/refresh-references makes them anew).
add_executable(selkora_picture_check ${CMAKE_CURRENT_SOURCE_DIR}/picture_check.cpp)
target_link_libraries(selkora_picture_check PRIVATE PkgConfig::SDL2)
# The levels come from the game's level table; each finished level moves the
# progress on by one, except the dress-up, which keeps it and asks to share.
file(STRINGS ${CMAKE_SOURCE_DIR}/game/shell/levels.h level_count_line REGEX "constexpr int kLevelCount = [0-9]+")
string(REGEX MATCH "kLevelCount = ([0-9]+)" level_count_line "${level_count_line}")
set(selkora_level_count ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/shell/levels.h)
set(level_replays menus)
set(expect_menus "Get_Current_Level=1" "Get_Level=0" "isRunMoreThanOnce=true")
foreach(n RANGE 1 ${selkora_level_count})
  math(EXPR next "${n} + 1")
  list(APPEND level_replays level${n})
  set(expect_level${n} "Get_Current_Level=${next}" "Get_Level=${n}")
endforeach()
math(EXPR before_last "${selkora_level_count} - 1")
set(expect_level${selkora_level_count} "Get_Level=${before_last}" "Tweet=true")
foreach(r ${level_replays})
  add_test(NAME replay_${r}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/replay_check.sh $<TARGET_FILE:selkora>
            ${CMAKE_CURRENT_SOURCE_DIR}/data/${r}.replay ${expect_${r}})
  set_tests_properties(replay_${r} PROPERTIES TIMEOUT 300 LABELS replays ENVIRONMENT
    "SELKORA_PICTURE_CHECK=$<TARGET_FILE:selkora_picture_check>;SELKORA_REFERENCES=${CMAKE_CURRENT_SOURCE_DIR}/reference")
endforeach()
