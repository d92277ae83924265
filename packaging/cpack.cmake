# The release packages, made from a release build directory: the Debian
# binary package with cpack, the source archive with the dist target. Both
# come out byte for byte the same from any build directory and under any
# umask, dated by NEWS.md's newest entry (packaging/epoch.sh).

set(CPACK_PACKAGE_NAME merge)
set(CPACK_PACKAGE_VENDOR "The merge authors")
set(CPACK_PACKAGE_CONTACT "${MERGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
# Modes as Debian wants them, whatever the packager's umask: the folders in
# the package, and the headers of the package's own members.
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debpost.cmake")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture the program is built for, which in a cross build is not
# the machine's own (dpkg --print-architecture, cpack's default): Debian's
# name for the compiler's target.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine OUTPUT_VARIABLE merge_target
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-architecture -t "${merge_target}" -qDEB_HOST_ARCH OUTPUT_VARIABLE merge_debarch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE merge_noarch)
if(merge_noarch EQUAL 0 AND merge_debarch)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${merge_debarch})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without dpkg-shlibdeps CPack still makes a package, one that declares no
# dependencies at all; packcheck.cmake, run by cpack, stops it instead.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/packcheck.cmake")
set(CPACK_MERGE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_MERGE_DATE "${MERGE_DATE}")
# rcs has its own /usr/bin/merge and merge(1).
set(CPACK_DEBIAN_PACKAGE_CONFLICTS rcs)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "merge reads the whole numbers given as its arguments, sorts them into
ascending order with a top-down merge sort and writes them to standard
output on one line, each followed by a blank. It reports a full disk, a
closed output or exhausted memory with a message and status 1, and runs
under small stack and address-space limits. Its manual page says the rest.")

# The source archive is the dist target's below: CPack's own source config,
# which would pack whatever lies in the tree, build folders and all, goes
# where no package_source target looks for it.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CMakeFiles/CPackSourceConfig.unused.cmake")
include(CPack)

# The source archive: the files MANIFEST lists and nothing else, whatever
# else the source tree holds. The package test holds MANIFEST to what git
# tracks.
add_custom_target(dist
    COMMAND bash "${PROJECT_SOURCE_DIR}/packaging/dist.sh" "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}"
            "merge-${PROJECT_VERSION}" "${MERGE_DATE}"
    COMMENT "Making merge-${PROJECT_VERSION}.tar.xz from MANIFEST"
    VERBATIM)
