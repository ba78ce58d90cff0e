# Run by cmake --install: writes the menu entry, whose Exec is the full path of the
# installed launcher. The path is the prefix's, not DESTDIR's: a staged install is moved to
# the prefix before it runs.
#
# Given: NUMO_ENTRY_TEMPLATE (the entry with @NUMO_DESKTOP_EXEC@ and @NUMO_DESKTOP_ICON@),
# NUMO_ENTRY_LAUNCHER and NUMO_ENTRY_FOLDER (below the prefix).
cmake_path(IS_ABSOLUTE CMAKE_INSTALL_PREFIX _absolute)
if(NOT _absolute)
  message(FATAL_ERROR "the menu entry names the launcher by its full path: install with an absolute prefix, not '${CMAKE_INSTALL_PREFIX}'")
endif()
cmake_path(SET _launcher NORMALIZE "${CMAKE_INSTALL_PREFIX}/${NUMO_ENTRY_LAUNCHER}")
if(_launcher MATCHES "[\n\r\t]")
  message(FATAL_ERROR "a menu entry cannot start a launcher whose path holds a line break or a tab: '${_launcher}'")
endif()

# Exec's own quoting: a path with a character that the quoting reserves is put in double
# quotes, inside which ", `, $ and \ take a backslash; "%" is doubled everywhere. Then, as
# in every value of the entry, each backslash is written twice.
set(NUMO_DESKTOP_EXEC "${_launcher}")
if(NUMO_DESKTOP_EXEC MATCHES "[ \"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" NUMO_DESKTOP_EXEC "${NUMO_DESKTOP_EXEC}")
  set(NUMO_DESKTOP_EXEC "\"${NUMO_DESKTOP_EXEC}\"")
endif()
string(REPLACE "%" "%%" NUMO_DESKTOP_EXEC "${NUMO_DESKTOP_EXEC}")
string(REPLACE "\\" "\\\\" NUMO_DESKTOP_EXEC "${NUMO_DESKTOP_EXEC}")
set(NUMO_DESKTOP_ICON numo)

file(READ "${NUMO_ENTRY_TEMPLATE}" _entry)
string(CONFIGURE "${_entry}" _entry @ONLY)
set(_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${NUMO_ENTRY_FOLDER}/numo.desktop")
message(STATUS "Installing: ${_file}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${NUMO_ENTRY_FOLDER}")
# Written beside its place and renamed over it, so that an entry that is a link is
# replaced, not followed.
file(WRITE "${_file}.new" "${_entry}")
file(CHMOD "${_file}.new" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME "${_file}.new" "${_file}")
# The list of installed files names them where they are used, as CMake's own lines do: a
# staged install lists the prefix's paths, not the stage's.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${NUMO_ENTRY_FOLDER}/numo.desktop")
