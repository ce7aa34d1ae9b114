# The JNI host bridge, tested against a real JVM with small Java host classes.
find_package(JNI)
find_package(Java COMPONENTS Development)
if(NOT JNI_FOUND OR NOT Java_Development_FOUND)
  message(FATAL_ERROR "The tests need a JDK (tools/install-deps test); "
                      "configure with -DSELKORA_TESTS=OFF to build only the game.")
endif()

set(java_src ${CMAKE_CURRENT_SOURCE_DIR}/java/org/selkora/test)
set(java_out ${CMAKE_CURRENT_BINARY_DIR}/java)
set(java_sources ${java_src}/Host.java ${java_src}/EmptyHost.java ${java_src}/ThrowingHost.java)
add_custom_command(
  OUTPUT ${java_out}/org/selkora/test/Host.class
  COMMAND ${Java_JAVAC_EXECUTABLE} -d ${java_out} ${java_sources}
  DEPENDS ${java_sources}
  COMMENT "Compiling the Java test hosts")
add_custom_target(jni_test_classes DEPENDS ${java_out}/org/selkora/test/Host.class)

add_executable(jni_bridge_test ${CMAKE_CURRENT_SOURCE_DIR}/jni_bridge.cpp ${CMAKE_SOURCE_DIR}/game/shell/jni_host.cpp)
target_include_directories(jni_bridge_test PRIVATE ${CMAKE_SOURCE_DIR} ${JNI_INCLUDE_DIRS})
target_link_libraries(jni_bridge_test PRIVATE selkora_shell GTest::gtest GTest::gtest_main ${JNI_LIBRARIES})
target_compile_definitions(jni_bridge_test PRIVATE SELKORA_JAVA_CLASSES="${java_out}")
add_dependencies(jni_bridge_test jni_test_classes)
# The JVM's own signal handling trips the address sanitizer; the bridge's
# logic is covered there by the other tests.
if(NOT SELKORA_SANITIZE)
  gtest_discover_tests(jni_bridge_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS bridge)
endif()
