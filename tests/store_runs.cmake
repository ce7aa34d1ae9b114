# The saved store and the files the game reads, against the real binary:
# kills during a level's save, two instances on one folder, planted files.
if(TARGET selkora)
  add_executable(store_runs ${CMAKE_CURRENT_SOURCE_DIR}/store_runs.cpp)
  target_link_libraries(store_runs PRIVATE selkora_platform GTest::gtest GTest::gtest_main)
  target_include_directories(store_runs PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(store_runs PRIVATE
    SELKORA_BIN="$<TARGET_FILE:selkora>"
    SELKORA_ASSET_DIR="${SELKORA_ASSET_DIR}"
    SELKORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  add_dependencies(store_runs selkora assets)
  gtest_discover_tests(store_runs DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS processes)
endif()
