# velmora_add_test(<name> LABEL <subsystem> SOURCES <files...> [LIBS <targets...>]
#                  [MAIN core|gui] [TIMEOUT <seconds>])
# One GoogleTest binary per subsystem, registered with CTest under its label.
# MAIN core (the default) runs the tests inside a QCoreApplication, gui inside a
# QApplication on the offscreen platform.
function(velmora_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;MAIN" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_MAIN)
        set(ARG_MAIN core)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE velmora_test_support velmora_test_main_${ARG_MAIN}
        ${ARG_LIBS} GTest::gtest)
    add_test(NAME ${name} COMMAND ${name})
    set(environment "QT_QPA_PLATFORM=offscreen")
    if(VELMORA_SANITIZE STREQUAL "thread")
        set(suppressions qt-thread-sanitizer.supp)
        if(ARG_MAIN STREQUAL "gui")
            set(suppressions qt-gui-thread-sanitizer.supp)
        endif()
        # die_after_fork=0: tests that start helper processes (a private bus,
        # the command line) fork from a threaded process; the child execs at once.
        list(APPEND environment
            "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/${suppressions}:die_after_fork=0")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${environment}")
endfunction()
