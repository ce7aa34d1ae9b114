# The seeded child's play over each level's replay, in the test binary.
target_sources(selkora_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/monkey_play.cpp)
