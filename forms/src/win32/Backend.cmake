# The form library on User32 and GDI: one window per form, drawn by the form itself; the
# boxes are the system's dialogs; the game's face comes from the program's folder where the
# system has not got the Windows one.
add_library(forms STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../core/Components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/Dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Accessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timer.cpp
)
target_include_directories(forms PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../../include
  PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../core)
target_link_libraries(forms PUBLIC forms_core forms_claim PRIVATE user32 gdi32 oleacc ole32 oleaut32 uuid)
target_compile_definitions(forms PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
numo_cp932(forms)

# The game's face beside the program, for a system without the Windows one.
file(COPY /usr/share/fonts/truetype/horai-umefont/ume-pgo4.ttf DESTINATION ${NUMO_GAME_DIR})
