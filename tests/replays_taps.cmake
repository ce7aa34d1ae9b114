# The whole game played by the real binary with taps alone, after a grown-up
# switched tap to place and gentle help on in the corner.
if(TARGET selkora)
  add_test(NAME replay_taps_whole_game
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/replay_check.sh $<TARGET_FILE:selkora>
            ${CMAKE_CURRENT_SOURCE_DIR}/data/taps_whole_game.replay
            "Get_Current_Level=6" "Get_Level=5" "Tweet=true"
            "Setting_Tap_To_Place=true" "Setting_Gentle_Help=true")
  set_tests_properties(replay_taps_whole_game PROPERTIES TIMEOUT 300 LABELS replays)
endif()
