#include <functional>
#include <new>

#include "forms/Dialogs.h"
#include "forms/Forms.h"

void Dispatch(const std::function<void()>& handler) {
    // No toolkit and no window procedure may see a C++ exception: whatever a handler throws
    // ends here, shown in the error box, and the program goes on with the next event.
    try {
        try {
            handler();
        } catch (const Exception& e) {
            ShowErrorBox(e.Message());
        } catch (const std::bad_alloc&) {
            ShowErrorBox("メモリが不足しています");
        } catch (const std::exception& e) {
            ShowErrorBox(e.what());
        } catch (...) {
            ShowErrorBox("不明なエラーが発生しました");
        }
    } catch (...) {
        // Not even the error box could be shown; the next event is all that is left.
    }
}
