# What the Debian package ships besides the editor and the desktop files: the manual page,
# the copyright and changelog, and the AppStream metadata with its screenshot. debian/changelog
# is the one place of the package's version: its first entry must be the editor's version
# with a Debian revision.

# The AppStream component: reverse-DNS, stable across releases.
set(TRELIO_APPSTREAM_ID ru.trelio.cover)
set(TRELIO_APPSTREAM_ID ${TRELIO_APPSTREAM_ID} PARENT_SCOPE)
set(TRELIO_SCREENSHOT_URL "${TRELIO_WEB_ADDRESS}/screenshots/treliocover.png" CACHE STRING
    "Where software centres fetch the screenshot (build/desktop/treliocover-screenshot.png)")
set(TRELIO_SCREENSHOT_WIDTH 1024)
set(TRELIO_SCREENSHOT_HEIGHT 720)

# The changelog's entries, newest first: "treliocover (VERSION-REVISION) ..." (the oldest,
# from before the package had revisions, "treliocover (VERSION) ...") and the maintainer's
# line with the date, "Wed, 16 Dec 2026 12:00:00 +0000".
file(STRINGS debian/changelog ChangelogLines ENCODING UTF-8)
set(Months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(Releases "")
set(Released "")
set(Upstream "")
foreach(Line IN LISTS ChangelogLines)
    if(Line MATCHES "^treliocover \\(([^)]+)\\)")
        # The upstream version, and the Debian revision after the last hyphen, if any.
        set(Upstream ${CMAKE_MATCH_1})
        set(Revision "")
        if(Upstream MATCHES "^(.+)-([^-]+)$")
            set(Upstream ${CMAKE_MATCH_1})
            set(Revision ${CMAKE_MATCH_2})
        endif()
        if(NOT DEFINED DebianRevision)
            if(Revision STREQUAL "")
                message(FATAL_ERROR "desktop/debian/changelog: the first entry needs a Debian "
                                    "revision, as in ${TrelioCover_VERSION}-1.")
            endif()
            set(DebianRevision ${Revision})
            if(NOT Upstream STREQUAL TrelioCover_VERSION)
                message(FATAL_ERROR "desktop/debian/changelog begins with version ${Upstream}, "
                                    "the editor is ${TrelioCover_VERSION}: add an entry.")
            endif()
        endif()
    elseif(Line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
        set(Day ${CMAKE_MATCH_1})
        set(Year ${CMAKE_MATCH_3})
        list(FIND Months ${CMAKE_MATCH_2} Month)
        math(EXPR Month "${Month} + 1")
        if(Month LESS 10)
            set(Month 0${Month})
        endif()
        string(LENGTH "${Day}" DayDigits)
        if(DayDigits EQUAL 1)
            set(Day 0${Day})
        endif()
        # A new Debian revision of one version is no release of its own.
        if(NOT Upstream IN_LIST Released)
            list(APPEND Released ${Upstream})
            string(APPEND Releases
                "    <release version=\"${Upstream}\" date=\"${Year}-${Month}-${Day}\"/>\n")
        endif()
    endif()
endforeach()
if(NOT DEFINED DebianRevision)
    message(FATAL_ERROR "desktop/debian/changelog has no entry")
endif()
string(STRIP "${Releases}" TRELIO_APPSTREAM_RELEASES)
string(PREPEND TRELIO_APPSTREAM_RELEASES "    ")
set(TRELIO_DEBIAN_REVISION ${DebianRevision} CACHE INTERNAL "From desktop/debian/changelog")

set(MetaInfo ${CMAKE_CURRENT_BINARY_DIR}/${TRELIO_APPSTREAM_ID}.metainfo.xml)
configure_file(treliocover.metainfo.xml.in ${MetaInfo} @ONLY)
configure_file(debian/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

# Compressed as Debian compresses documentation: the most, with no name or time stored.
find_program(GZIP gzip REQUIRED)
set(Changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
add_custom_command(OUTPUT ${Changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${Changelog}
    COMMAND ${GZIP} -9nf ${Changelog}
    DEPENDS debian/changelog
    VERBATIM)

# The build runs the editor and the screenshot program; built with the address sanitizer,
# they must not fail the build over what the libraries they use keep until exit.
set(NoLeakCheck ASAN_OPTIONS=detect_leaks=0)

# The manual page is written from the editor's own --help, so the two say the same;
# debian/treliocover.h2m adds its name line and what --help leaves out.
# Missing help2man stops only this step, so that the editor alone builds without it.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
    set(HELP2MAN ${CMAKE_COMMAND} -E false help2man-is-not-installed)
endif()
set(ManPage ${CMAKE_CURRENT_BINARY_DIR}/treliocover.1)
add_custom_command(OUTPUT ${ManPage}.gz
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${NoLeakCheck}
            TRELIO_EDITOR=$<TARGET_FILE:treliocover>
            ${HELP2MAN} --locale=C.UTF-8 --no-info --section=1
            --version-string=treliocover\ ${TrelioCover_VERSION}
            --source=Trelio\ Cover\ ${TrelioCover_VERSION}
            --include=${CMAKE_CURRENT_SOURCE_DIR}/debian/treliocover.h2m
            --output=${ManPage} ${CMAKE_CURRENT_SOURCE_DIR}/debian/help2man-help.sh
    COMMAND ${GZIP} -9nf ${ManPage}
    DEPENDS treliocover debian/treliocover.h2m debian/help2man-help.sh
    VERBATIM)

# The screenshot: the editor's window with a sample cover, drawn offscreen.
qt_add_executable(treliocovershot zoScreenshot.cpp)
target_link_libraries(treliocovershot PRIVATE zoforms zodesktop)
set(Screenshot ${CMAKE_CURRENT_BINARY_DIR}/treliocover-screenshot.png)
add_custom_command(OUTPUT ${Screenshot}
    COMMAND ${CMAKE_COMMAND} -E env ${NoLeakCheck}
            $<TARGET_FILE:treliocovershot> ${Screenshot}
            ${TRELIO_SCREENSHOT_WIDTH} ${TRELIO_SCREENSHOT_HEIGHT}
    DEPENDS treliocovershot
    VERBATIM)

add_custom_target(treliocover_package_files ALL
    DEPENDS ${Changelog}.gz ${ManPage}.gz ${Screenshot})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${Changelog}.gz
    DESTINATION share/doc/treliocover)
install(FILES ${ManPage}.gz DESTINATION share/man/man1)
install(FILES ${MetaInfo} DESTINATION share/metainfo)
