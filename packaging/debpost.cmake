# Run by cpack once the packages are made: their ar headers lose what the
# packager's umask and user put there.
execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/debmodes.sh" ${CPACK_PACKAGE_FILES} COMMAND_ERROR_IS_FATAL ANY)
