# The flags Debian builds its packages with (dpkg-buildflags with every hardening feature:
# fortified functions, stack protector, read-only relocations bound at start), for the
# editor the package ships and for what the tests run, so the two are the same program.
# Sanitizer and fuzzing builds keep their own flags: fortified functions hide accesses
# from the sanitizers.
set(ZoFlagsDefault OFF)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS AND NOT TRELIO_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    set(ZoFlagsDefault ON)
endif()
option(TRELIO_DPKG_BUILDFLAGS "Build with the hardening flags of dpkg-buildflags" ${ZoFlagsDefault})

if(TRELIO_DPKG_BUILDFLAGS)
    if(NOT DPKG_BUILDFLAGS)
        message(FATAL_ERROR "TRELIO_DPKG_BUILDFLAGS needs dpkg-buildflags (package dpkg-dev)")
    endif()
    foreach(Kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DPKG_BUILDFLAGS} --get ${Kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE Flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(Flags UNIX_COMMAND "${Flags}")
        # The build type chooses optimisation and debug information.
        list(FILTER Flags EXCLUDE REGEX "^-(O[0-9s]?|g)$")
        list(JOIN Flags " " Flags)
        set(ZoDpkg${Kind} " ${Flags}")
    endforeach()
    string(APPEND CMAKE_CXX_FLAGS "${ZoDpkgCPPFLAGS}${ZoDpkgCXXFLAGS}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS "${ZoDpkgLDFLAGS}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS "${ZoDpkgLDFLAGS}")
    string(APPEND CMAKE_MODULE_LINKER_FLAGS "${ZoDpkgLDFLAGS}")
endif()
