# The asset plan's checks of the manifests against the sources.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  add_test(NAME asset_plan COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/asset_plan_test.py)
  set_tests_properties(asset_plan PROPERTIES LABELS build)
endif()
