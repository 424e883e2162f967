# chengyan_add_test(NAME SOURCES ... [WIDGETS] [LABELS ...])
# Builds one test executable from its sources, links the core library (and the
# widgets library when WIDGETS is given) and registers it with CTest. Every test
# runs offscreen and gets its own temporary HOME so that nothing leaks between runs.
# The label "threads" marks tests that run work on worker threads; the
# ThreadSanitizer run of scripts/test --sanitize takes those. Every test is
# also labelled with its folder under tests/ (data, forms, printing, ...), and
# the target tests_FOLDER builds the tests of one folder.
function(chengyan_test_area out)
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(${out} ${area} PARENT_SCOPE)
endfunction()

function(chengyan_add_test name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE chengyan_testsupport Qt6::Test)
  if(T_WIDGETS)
    target_link_libraries(${name} PRIVATE chengyan_widgets Qt6::Widgets)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  chengyan_test_area(area)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT 120
    LABELS "${area};${T_LABELS}")
  if(NOT TARGET tests_${area})
    add_custom_target(tests_${area})
  endif()
  add_dependencies(tests_${area} ${name})
endfunction()

# chengyan_add_backend_test(NAME SOURCES ... [WIDGETS] [LABELS ...])
# A test of behaviour that touches the database: registered twice, as NAME on
# SQLite (label "sqlite") and as NAME_pg on PostgreSQL (label "postgresql"),
# whose server comes from CHENGYAN_TEST_PG (scripts/test starts one). Without
# a server the PostgreSQL run is reported as skipped.
function(chengyan_add_backend_test name)
  cmake_parse_arguments(T "WIDGETS" "" "SOURCES;LABELS" ${ARGN})
  set(widgets)
  if(T_WIDGETS)
    set(widgets WIDGETS)
  endif()
  chengyan_add_test(${name} SOURCES ${T_SOURCES} ${widgets} LABELS sqlite ${T_LABELS})
  add_test(NAME ${name}_pg COMMAND ${name})
  chengyan_test_area(area)
  set_tests_properties(${name}_pg PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;CHENGYAN_TEST_BACKEND=postgresql"
    SKIP_RETURN_CODE 77
    TIMEOUT 120
    LABELS "postgresql;${area};${T_LABELS}")
endfunction()
