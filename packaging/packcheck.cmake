# Read by cpack before it makes a package: a Debian package is made only
# where dpkg-shlibdeps can work out what it depends on.
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(MERGE_SHLIBDEPS dpkg-shlibdeps)
    if(NOT MERGE_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): "
                            "without it the package would declare no dependencies")
    endif()
endif()
