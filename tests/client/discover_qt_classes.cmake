# Run after a Qt test program is linked: asks the program for its registered classes and writes
# the CTest file that makes each class a test of its own ("client.<Class>"), run offscreen.
# Variables: PROGRAM (the test program), OUTPUT (the file to write), TIMEOUT (seconds per class).

execute_process(
  COMMAND "${PROGRAM}" --list-classes
  OUTPUT_VARIABLE listed
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --list-classes failed (${result}): ${errors}")
endif()

string(REPLACE "\n" ";" classes "${listed}")
set(tests "")
foreach(class IN LISTS classes)
  if(class STREQUAL "")
    continue()
  endif()
  string(APPEND tests
         "add_test([==[client.${class}]==] [==[${PROGRAM}]==] [==[${class}]==])\n"
         "set_tests_properties([==[client.${class}]==] PROPERTIES TIMEOUT ${TIMEOUT} "
         "ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
endforeach()
if(tests STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} registers no Qt Test class")
endif()
file(WRITE "${OUTPUT}" "${tests}")
