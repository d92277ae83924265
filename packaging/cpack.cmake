# The release packages, made with cpack from a release build directory: a
# source archive of the tracked files and a Debian binary package. With
# SOURCE_DATE_EPOCH set, both come out byte for byte the same from any build
# directory.

set(CPACK_PACKAGE_NAME merge)
set(CPACK_PACKAGE_VENDOR "The merge authors")
set(CPACK_PACKAGE_CONTACT "${MERGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort whole numbers given as arguments")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# rcs has its own /usr/bin/merge and merge(1).
set(CPACK_DEBIAN_PACKAGE_CONFLICTS rcs)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "merge reads the whole numbers given as its arguments, sorts them into
ascending order with a top-down merge sort and writes them to standard
output on one line, each followed by a blank. Each argument is read as atoi
reads it in the C locale, out-of-range numbers clamped to the 32-bit range.
It reports a full disk, a closed output or exhausted memory with a message
and status 1, and runs under small stack and address-space limits.")

# The source archive: what git tracks, so neither a build tree (only the one
# at the top of the source tree: a checkout may well live under a folder
# named build) nor the user's own presets.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "merge-${PROJECT_VERSION}")
# The patterns are regular expressions on absolute paths, read twice on the
# way to cpack: the source directory's own special characters get two
# backslashes, and so do the dots below.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\\\\\1" source "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
    "^${source}/build/"
    "^${source}/\\\\.git/"
    "^${source}/\\\\.git$"
    "^${source}/CMakeUserPresets\\\\.json$")

include(CPack)
