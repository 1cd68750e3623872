# project_test(NAME SOURCES... LIBS ...)
# One GoogleTest executable; every test case runs as its own CTest test, in its own process,
# with the home and XDG folders pointed into the build tree so that no test reaches the real
# home. Tests that need a folder of their own make one below TMPDIR.
set(PROJECT_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
file(MAKE_DIRECTORY ${PROJECT_TEST_HOME}/runtime ${PROJECT_TEST_HOME}/tmp)
file(CHMOD ${PROJECT_TEST_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(project_test name)
    cmake_parse_arguments(PT "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PT_SOURCES})
    target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest GTest::gtest_main)
    project_warnings(${name})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            TIMEOUT 120
            ENVIRONMENT "HOME=${PROJECT_TEST_HOME};XDG_RUNTIME_DIR=${PROJECT_TEST_HOME}/runtime;XDG_DATA_HOME=${PROJECT_TEST_HOME}/data;XDG_CONFIG_HOME=${PROJECT_TEST_HOME}/config;XDG_CACHE_HOME=${PROJECT_TEST_HOME}/cache;TMPDIR=${PROJECT_TEST_HOME}/tmp;QT_QPA_PLATFORM=offscreen")
endfunction()
