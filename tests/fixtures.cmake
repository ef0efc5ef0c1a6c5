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
