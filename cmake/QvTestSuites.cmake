# Lists the test suites of a GoogleTest executable and writes one ctest entry per
# suite. Run by ctest before it reads its tests (the file written by
# qv_add_test_suites in QvTargets.cmake includes this one), and again only when
# the executable is newer than the list it wrote.
# In: QV_EXE, QV_OUT (the ctest file to write), QV_LABEL, QV_TIMEOUT, QV_DIR
# (the tests' working folder), QV_DISCOVERY_TIMEOUT, QV_OWN_DISPLAY (the launcher
# that gives a display suite an X server of its own).
execute_process(COMMAND "${QV_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${QV_DIR}"
                TIMEOUT ${QV_DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # A listing that fails is a failing test of its own, with the reason in its name
  # and its output, rather than an executable that silently contributes nothing.
  get_filename_component(exe_name "${QV_EXE}" NAME)
  file(WRITE "${QV_OUT}"
       "add_test([==[${exe_name}.ListingFailed]==] \"${CMAKE_COMMAND}\" -E echo [==[${QV_EXE} --gtest_list_tests: ${result}\n${errors}]==])\n"
       "set_tests_properties([==[${exe_name}.ListingFailed]==] PROPERTIES LABELS [==[${QV_LABEL}]==] WILL_FAIL TRUE)\n")
  return()
endif()

# The listing: a suite line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
# then one line per test, indented ("  Test" or "  Test/1  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
set(enabled FALSE)
set(content "")
macro(close_suite)
  # A suite of only disabled tests would run nothing; it is left out as
  # GoogleTest leaves it out of a whole run.
  # The entry is named <label>.<suite>: two executables may have suites of the
  # same name, and ctest needs one name per entry.
  if(suite AND enabled)
    set(name "${QV_LABEL}.${suite}")
    # The display suites (named Display...) drive a real X display with
    # synthetic keys and clicks and find the program's windows by their titles.
    # Each runs on a virtual server of its own (tools/own_display), so several
    # can run at once without taking each other's input or windows.
    # (No regular expression here: a match would overwrite CMAKE_MATCH_1, which
    # the caller reads after this macro.)
    string(FIND "${suite}" "Display" display_at)
    set(launcher "")
    if(display_at EQUAL 0 AND QV_OWN_DISPLAY)
      set(launcher "[==[${QV_OWN_DISPLAY}]==] ")
    endif()
    # A menu walk (a display suite named ...Walk) chooses every item of every menu of
    # several windows, one at a time, each waited on: it is given three times
    # the time of a suite of single tests.
    set(timeout ${QV_TIMEOUT})
    string(LENGTH "${suite}" suite_length)
    string(FIND "${suite}" "Walk" walk_at REVERSE)
    math(EXPR walk_end "${walk_at} + 4")
    set(labels "${QV_LABEL}")
    set(cost 0)
    if(display_at EQUAL 0 AND walk_at GREATER_EQUAL 0 AND walk_end EQUAL suite_length)
      math(EXPR timeout "${QV_TIMEOUT} * 3")
      # The walks take minutes each, the other suites seconds: they are
      # started first, so that the run does not end waiting for a walk
      # begun last (ctest has no timings yet in a fresh build).
      set(cost 1000)
      # A whole walk (a suite named ...LongWalk) takes longer than CI gives
      # it: it is labelled long as well and runs only when asked for
      # (tools/test with QV_LONG=1, or ctest -L long).
      string(FIND "${suite}" "LongWalk" long_at REVERSE)
      math(EXPR long_end "${long_at} + 8")
      if(long_at GREATER_EQUAL 0 AND long_end EQUAL suite_length)
        math(EXPR timeout "${QV_TIMEOUT} * 6")
        set(labels "${QV_LABEL};long")
      endif()
    endif()
    string(APPEND content
      "add_test([==[${name}]==] ${launcher}[==[${QV_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==] "
      "TIMEOUT ${timeout} COST ${cost} WORKING_DIRECTORY [==[${QV_DIR}]==])\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^ ")
    string(STRIP "${line}" test)
    if(NOT test MATCHES "^DISABLED_")
      set(enabled TRUE)
    endif()
  elseif(line MATCHES "^(.+)\\.$")
    close_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(enabled FALSE)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()
close_suite()
file(WRITE "${QV_OUT}" "${content}")
