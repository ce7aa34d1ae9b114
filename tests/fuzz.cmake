# The fuzzer's corpus and the particle fixtures, run once through the fuzz
# target in every build, so they stay green where there is no clang.
add_executable(plist_corpus_check
  ${CMAKE_SOURCE_DIR}/tools/fuzz/corpus_check.cpp
  ${CMAKE_SOURCE_DIR}/tools/fuzz/plist_fuzz.cpp)
target_link_libraries(plist_corpus_check PRIVATE selkora_engine)
add_test(NAME plist_fuzz_corpus
  COMMAND plist_corpus_check ${CMAKE_SOURCE_DIR}/tools/fuzz/corpus ${CMAKE_CURRENT_SOURCE_DIR}/data/particles)
set_tests_properties(plist_fuzz_corpus PROPERTIES LABELS build)
