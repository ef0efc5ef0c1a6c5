# The stand-in database for the tests labelled db: one private cluster per test run, started by the
# fixture "kestrova_standin_db" and stopped by its cleanup even when tests fail. Tests read its
# connection facts from ${KESTROVA_STANDIN_DB_ENV} (tests/common/StandinDb.h).
set(KESTROVA_STANDIN_DB_ENV ${CMAKE_BINARY_DIR}/standin-db.env)
set(KESTROVA_STANDIN_DB_FIXTURE ${CMAKE_CURRENT_SOURCE_DIR}/common/standin_db_fixture.sh)

target_compile_definitions(kestrova_testsupport PRIVATE
  KESTROVA_STANDIN_DB_ENV_FILE="${KESTROVA_STANDIN_DB_ENV}")

add_test(NAME kestrova_standin_db_setup
  COMMAND bash ${KESTROVA_STANDIN_DB_FIXTURE} setup ${KESTROVA_STANDIN_DB_ENV})
set_tests_properties(kestrova_standin_db_setup PROPERTIES
  FIXTURES_SETUP kestrova_standin_db LABELS db TIMEOUT 180)

add_test(NAME kestrova_standin_db_cleanup
  COMMAND bash ${KESTROVA_STANDIN_DB_FIXTURE} cleanup ${KESTROVA_STANDIN_DB_ENV})
set_tests_properties(kestrova_standin_db_cleanup PROPERTIES
  FIXTURES_CLEANUP kestrova_standin_db LABELS db TIMEOUT 120)

# The server tool itself, on a cluster of its own.
add_test(NAME standin_db_script
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/common/standin_db_script_test.sh)
set_tests_properties(standin_db_script PROPERTIES LABELS "db;slow" TIMEOUT 180)

# The rows that stop and start a server share one server of their own, each holding it in turn
# (tests/app/RunEndsAtCommits_db_slow_test.cpp): ctest runs them one at a time, so that none waits
# for the other in a job slot. The names are read once the suite's tests are listed.
set(KESTROVA_RESTART_LOCK_FILE ${CMAKE_CURRENT_BINARY_DIR}/standin_restart_lock.cmake)
file(WRITE ${KESTROVA_RESTART_LOCK_FILE} [=[
foreach(kestrova_test IN LISTS test_app_dbslow_TESTS)
  if(kestrova_test MATCHES "^Ends/RunEndsAtCommitsDbTest\\.[^/]*/ServerRestart_")
    set_tests_properties("${kestrova_test}" PROPERTIES RESOURCE_LOCK kestrova_standin_restart)
  endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${KESTROVA_RESTART_LOCK_FILE})
