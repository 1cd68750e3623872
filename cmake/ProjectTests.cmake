# project_test(NAME SOURCES... LIBS ... [LABEL label])
# One GoogleTest executable; every test case runs as its own CTest test, in its own process,
# with the home and XDG folders pointed into the build tree so that no test reaches the real
# home. Tests that need a folder of their own make one below TMPDIR. TMPDIR and the runtime
# folder hold Unix sockets, whose paths may not exceed 107 bytes, so they live in a short
# folder of this build tree's own below /tmp rather than in a build tree of any depth.
set(PROJECT_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
string(SHA1 _build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_build_hash}" 0 10 _build_hash)
set(PROJECT_TEST_SHORT /tmp/tessel-test-${_build_hash})
file(MAKE_DIRECTORY ${PROJECT_TEST_HOME} ${PROJECT_TEST_SHORT}/runtime ${PROJECT_TEST_SHORT}/tmp)
file(CHMOD ${PROJECT_TEST_SHORT} ${PROJECT_TEST_SHORT}/runtime ${PROJECT_TEST_SHORT}/tmp
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The shared sample database (chinook.sqlite): ../shared beside the repository, or beside the
# folder of several work trees. Tests copy it before anything may write to it.
set(_chinook "")
foreach(_candidate ${PROJECT_SOURCE_DIR}/../shared/data/chinook.sqlite
                   ${PROJECT_SOURCE_DIR}/../../shared/data/chinook.sqlite)
    if(NOT _chinook AND EXISTS ${_candidate})
        get_filename_component(_chinook ${_candidate} REALPATH)
    endif()
endforeach()
set(PROJECT_CHINOOK_DB "${_chinook}" CACHE FILEPATH "The chinook.sqlite sample database for the tests")

function(project_test name)
    cmake_parse_arguments(PT "" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${PT_SOURCES})
    target_link_libraries(${name} PRIVATE ${PT_LIBS} GTest::gtest GTest::gtest_main)
    project_warnings(${name})
    # Discovered tests cannot carry a list in their ENVIRONMENT property (the generated script
    # splits it), so every test command starts through env with the variables instead.
    find_program(ENV_PROGRAM env REQUIRED)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
        "${ENV_PROGRAM};HOME=${PROJECT_TEST_HOME};XDG_RUNTIME_DIR=${PROJECT_TEST_SHORT}/runtime;XDG_DATA_HOME=${PROJECT_TEST_HOME}/data;XDG_CONFIG_HOME=${PROJECT_TEST_HOME}/config;XDG_CACHE_HOME=${PROJECT_TEST_HOME}/cache;TMPDIR=${PROJECT_TEST_SHORT}/tmp;QT_QPA_PLATFORM=offscreen")
    # A label marks the tests that a quick run may leave out (ctest -LE long). Those drive a
    # batch of child processes and get more time: under the sanitizers they run several times
    # slower, and each child keeps its own limit against hangs.
    set(_properties TIMEOUT 120)
    if(PT_LABEL)
        set(_properties TIMEOUT 600 LABELS ${PT_LABEL})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${_properties})
endfunction()
