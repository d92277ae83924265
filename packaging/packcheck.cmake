# Read by cpack before it makes a package: a Debian package is made only
# where dpkg-shlibdeps can work out what it depends on and file can tell
# which files are programs, and its files are dated as the source archive's
# are, by NEWS.md's newest entry (packaging/epoch.sh), not by the build.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(MERGE_SHLIBDEPS dpkg-shlibdeps)
    if(NOT MERGE_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): "
                            "without it the package would declare no dependencies")
    endif()
    find_program(MERGE_FILE file)
    if(NOT MERGE_FILE)
        message(FATAL_ERROR "file is missing (Debian package file): "
                            "without it cpack cannot tell which files to strip and to look at for dependencies")
    endif()
    # For another architecture, dpkg-shlibdeps reads what the target's C
    # library provides from that library's own package, installed beside
    # this machine's (Debian's multiarch).
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE merge_hostarch OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL merge_hostarch)
        execute_process(COMMAND dpkg-query -W -f=\${Status} libc6:${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
                        OUTPUT_VARIABLE merge_libc ERROR_QUIET)
        if(NOT merge_libc MATCHES "install ok installed")
            message(FATAL_ERROR "libc6:${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} is not installed: dpkg-shlibdeps needs it "
                                "to work out what the package depends on (dpkg --add-architecture "
                                "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}, then apt install libc6:${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})")
        endif()
    endif()
    execute_process(COMMAND bash "${CPACK_MERGE_SOURCE_DIR}/packaging/epoch.sh" "${CPACK_MERGE_DATE}"
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
