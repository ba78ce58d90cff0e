# The form library's parts that need no Qt: texts, reading files, decoding bitmaps and the
# errors they raise. The form library stands on them, and the tests and the fuzz targets
# (a CMake project of their own, built with clang) link them by this one name.
add_library(forms_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/Text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Exception.cpp
)
target_include_directories(forms_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
# The game's build keeps their texts as CP932 bytes; the fuzz targets read them as written.
if(COMMAND numo_cp932)
  numo_cp932(forms_core)
endif()
