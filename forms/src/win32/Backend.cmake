# The form library on User32 and GDI. The window's half of the backend is still to come:
# until then the Windows build has the core alone, enough for the folders that draw nothing.
add_library(forms INTERFACE)
target_link_libraries(forms INTERFACE forms_core forms_claim)
