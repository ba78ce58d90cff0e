#include <windows.h>

#include "Win32.h"

namespace forms {

// Controls are the form's children for screen readers, numbered from 1 in drawing order.
static LONG ChildId(TControl& control) {
    TForm* form = control.Form();
    if (!form) return 0;
    LONG id = 0;
    for (TComponent* component : form->Components()) {
        if (dynamic_cast<TControl*>(component)) ++id;
        if (component == &control) return id;
    }
    return 0;
}

void NotifyAccessible(TControl& control, DWORD event) {
    TForm* form = control.Form();
    HWND window = form ? FormWindow(*form) : nullptr;
    const LONG id = ChildId(control);
    if (window && id) NotifyWinEvent(event, window, OBJID_CLIENT, id);
}

LRESULT AccessibleObject(TForm&, WPARAM, LPARAM) { return 0; }

}  // namespace forms
