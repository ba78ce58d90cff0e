# The form library's parts that need no Qt: texts, reading files, decoding bitmaps and the
# errors they raise. The form library stands on them, and the tests and the fuzz targets
# (a CMake project of their own, built with clang) link them by this one name.
# What is the same on every platform lies in src/core; texts and files are the system's
# own business, in src/posix or src/win32.
if(WIN32)
  set(_forms_system win32)
else()
  set(_forms_system posix)
endif()
add_library(forms_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/${_forms_system}/Text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/${_forms_system}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/${_forms_system}/SaveFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/core/Bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/core/Exception.cpp
)
target_include_directories(forms_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/core ${CMAKE_CURRENT_LIST_DIR}/src/${_forms_system})
# The game's build keeps their texts as CP932 bytes; the fuzz targets read them as written.
if(COMMAND numo_cp932)
  numo_cp932(forms_core)
endif()
