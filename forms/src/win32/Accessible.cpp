// What screen readers see of a form: its window's client is an accessible object whose
// children are the labels and the picture shown, in reading order (top to bottom, then
// left to right), named as they are drawn: a label by its caption without its "&" markers,
// the picture by what the game says it shows. The same as on every other platform.
#include <oleacc.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <vector>

#include "Backend.h"
#include "Win32.h"

namespace forms {

namespace {

// IAccessible's id, spelled out: mingw's import library for oleacc resolves the name
// IID_IAccessible to a code stub, not to the id.
constexpr GUID kIAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Decides what counts as a child for screen readers: a visible label or picture. Shown and the hit
// test both ask here, so the two agree on which controls exist; a new kind of control added here
// also needs a case in get_accName and get_accRole.
bool Exposed(const TControl& control) {
    return control.Visible() && (dynamic_cast<const TLabel*>(&control) || dynamic_cast<const TImage*>(&control));
}

// Child ids are positions in this list plus one, and it is built afresh on each call, so an id
// holds only until a control is shown, hidden or moved.
std::vector<TControl*> Shown(const TForm& form) {
    std::vector<TControl*> shown;
    for (TComponent* component : form.Components()) {
        auto* control = dynamic_cast<TControl*>(component);
        if (control && Exposed(*control)) shown.push_back(control);
    }
    // Sorts by Top, then Left: controls at (Top 10, Left 50), (10, 5) and (0, 80) come out as (0,
    // 80), (10, 5), (10, 50) and get the ids 1, 2 and 3. The sort is stable, so controls at the
    // same place keep their component order and their ids do not swap between two calls.
    std::stable_sort(shown.begin(), shown.end(), [](const TControl* a, const TControl* b) {
        return a->Top != b->Top ? a->Top < b->Top : a->Left < b->Left;
    });
    return shown;
}

// The new string belongs to whoever receives it, as COM expects of an out parameter; nothing here
// frees it.
BSTR Bstr(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// The accessible object of the client area. It keeps no copy of the controls: a question about a
// child goes through Control or Shown to the form as it is at that moment. A reader's references
// decide how long the object lives, not the form, so methods that read the form check Alive first.
class ClientAccessible final : public IAccessible {
public:
    ClientAccessible(TForm& form, HWND window) : form_(form), window_(window) {}
    virtual ~ClientAccessible() = default;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // The three interfaces lie on one inheritance chain, so the same pointer answers for each
        // of them.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIAccessible) {
            *out = static_cast<IAccessible*>(this);
            // The pointer handed out carries a reference of its own, which the caller gives back
            // with Release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        // The count was read from the decrement itself, since refs_ may no longer be touched once
        // the object is deleted.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: screen readers use the interface directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Zero type descriptions, in keeping with GetTypeInfo and the name lookups below, which
        // are not implemented.
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        if (!Alive()) return RPC_E_DISCONNECTED;
        // The parent is the window's own standard object, which the system supplies; it in turn
        // leads to the rest of the desktop's tree.
        return AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                          reinterpret_cast<void**>(parent));
    }
    // Once the form is gone this reports no children and succeeds, where the name and the location
    // report a disconnection.
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = Alive() ? static_cast<LONG>(Shown(form_).size()) : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The controls are simple elements of this object, reached by their child id.
        return Control(child) ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        // Must come before the caption is read: form_ may refer to a form already destroyed.
        if (!Alive()) return RPC_E_DISCONNECTED;
        if (IsSelf(child)) {
            *name = Bstr(Wide(form_.Caption));
            return S_OK;
        }
        // Null here means an id outside 1 to the number of children, or a variant that is not a
        // VT_I4.
        TControl* control = Control(child);
        if (!control) return E_INVALIDARG;
        std::wstring text;
        // ParseCaption gives the text as drawn, without the "&" markers, the same text the
        // announcements use.
        if (auto* label = dynamic_cast<TLabel*>(control)) text = Wide(ParseCaption(label->Caption()).text);
        if (auto* image = dynamic_cast<TImage*>(control)) text = Wide(image->Description());
        // A child without text is still a valid child: S_FALSE with a null name says it has none,
        // while E_INVALIDARG is kept for ids that match nothing.
        if (text.empty()) return S_FALSE;
        *name = Bstr(text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override {
        if (value) *value = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override {
        if (text) *text = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        VariantInit(role);
        role->vt = VT_I4;
        if (IsSelf(child)) {
            role->lVal = ROLE_SYSTEM_CLIENT;
            return S_OK;
        }
        TControl* control = Control(child);
        if (!control) return E_INVALIDARG;
        // Exposed lets through labels and pictures alone, so what is not a picture is a label.
        role->lVal = dynamic_cast<TImage*>(control) ? ROLE_SYSTEM_GRAPHIC : ROLE_SYSTEM_STATICTEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        VariantInit(state);
        state->vt = VT_I4;
        if (IsSelf(child)) {
            // The client is the one element that can hold the focus; the children are reported as
            // read-only and never as focusable. GetFocus knows the focus of the calling thread, so
            // the comparison means something on the window's own thread.
            state->lVal =
                GetFocus() == window_ ? STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE : STATE_SYSTEM_FOCUSABLE;
            return S_OK;
        }
        if (!Control(child)) return E_INVALIDARG;
        state->lVal = STATE_SYSTEM_READONLY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
        if (help) *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR*, VARIANT, LONG*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* keys) override {
        if (keys) *keys = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        VariantInit(focus);
        // An empty variant with S_FALSE says the focus is not in this object. When it is, the
        // answer is the client itself, never a child, in line with get_accState.
        if (GetFocus() != window_) return S_FALSE;
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (selection) VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR* action) override {
        if (action) *action = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    // Answers in screen pixels, while the controls keep their places in the form's design units.
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        if (!Alive()) return RPC_E_DISCONNECTED;
        RECT box;
        if (IsSelf(child)) {
            // The client rectangle is already in the window's pixels, so unlike a control's box it
            // is not scaled.
            GetClientRect(window_, &box);
        } else {
            TControl* control = Control(child);
            if (!control) return E_INVALIDARG;
            const double s = FormScale(form_);
            // The far edges are scaled as sums, not the width and height by themselves, so two
            // controls that touch in design units still touch after rounding.
            box = RECT{Scaled(control->Left, s), Scaled(control->Top, s), Scaled(control->Left + control->Width, s),
                       Scaled(control->Top + control->Height, s)};
        }
        // Turns both corners of the box from client to screen coordinates in one call: a RECT is
        // laid out as two POINTs, hence the 2. Width and height are taken from the result.
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&box), 2);
        *left = box.left;
        *top = box.top;
        *width = box.right - box.left;
        *height = box.bottom - box.top;
        return S_OK;
    }
    // Moves through the child ids in reading order. With three children, the first child of the
    // client is 1 and the last 3; next from 2 gives 3, next from 3 gives 4, which the range check
    // below turns into S_FALSE. Directions by position, such as up or left, are not offered.
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        VariantInit(end);
        if (!Alive()) return RPC_E_DISCONNECTED;
        const LONG count = static_cast<LONG>(Shown(form_).size());
        LONG at = 0;
        switch (direction) {
            // Children have no children of their own, so first and last child are answered for the
            // client alone; 0 stands for "nothing there".
            case NAVDIR_FIRSTCHILD: at = IsSelf(start) ? 1 : 0; break;
            case NAVDIR_LASTCHILD: at = IsSelf(start) ? count : 0; break;
            case NAVDIR_NEXT: at = !IsSelf(start) && Control(start) ? start.lVal + 1 : 0; break;
            case NAVDIR_PREVIOUS: at = !IsSelf(start) && Control(start) ? start.lVal - 1 : 0; break;
            default: return DISP_E_MEMBERNOTFOUND;
        }
        // Also covers a form with nothing shown: the first child would be 1, which is above a
        // count of 0.
        if (at < 1 || at > count) return S_FALSE;
        end->vt = VT_I4;
        end->lVal = at;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        VariantInit(hit);
        if (!Alive()) return RPC_E_DISCONNECTED;
        POINT p{x, y};
        ScreenToClient(window_, &p);
        RECT client;
        GetClientRect(window_, &client);
        // Outside the client area there is no hit. Inside it the client is the answer until a
        // control is found under the point.
        if (!PtInRect(&client, p)) return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        // The topmost one there: the last drawn.
        const std::vector<TControl*> shown = Shown(form_);
        const double s = FormScale(form_);
        const auto& components = form_.Components();
        // Walks the components from the last to the first, since the drawing order decides what
        // lies on top, not the reading order of Shown.
        for (auto it = components.rbegin(); it != components.rend(); ++it) {
            auto* control = dynamic_cast<TControl*>(*it);
            if (!control || !Exposed(*control)) continue;
            // The same scaling as in accLocation, so a point inside a reported box hits that
            // control unless another covers it.
            const RECT box{Scaled(control->Left, s), Scaled(control->Top, s), Scaled(control->Left + control->Width, s),
                           Scaled(control->Top + control->Height, s)};
            if (!PtInRect(&box, p)) continue;
            // The id comes from the reading order: a control drawn last but second in Shown is
            // child 2. The search finds it, as both loops use Exposed.
            hit->lVal = static_cast<LONG>(std::find(shown.begin(), shown.end(), control) - shown.begin()) + 1;
            break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // A reader may hold on to the object after the form has gone.
    bool Alive() const { return IsWindow(window_) && FormOfWindow(window_) == &form_; }
    static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    // Turns a child id into its control, or null. With three children, id 3 gives shown[2]; 0, the
    // client itself, and 4 give null. It checks Alive itself, so callers need not do so before
    // asking.
    TControl* Control(const VARIANT& child) const {
        if (child.vt != VT_I4 || !Alive()) return nullptr;
        const std::vector<TControl*> shown = Shown(form_);
        return child.lVal >= 1 && child.lVal <= static_cast<LONG>(shown.size()) ? shown[child.lVal - 1] : nullptr;
    }

    // Starts at one for the creator, AccessibleObject, which releases it after handing the object
    // over.
    LONG refs_ = 1;
    // May outlive the form: nothing may be read through it unless Alive has just said yes.
    TForm& form_;
    HWND window_;
};

// What a form announces: an alert of its own, outside the client's children so that each
// text is read once in the tree, carrying the last message. Screen readers speak an alert
// as it is raised.
struct Announcer {
    // What the alert is called when a reader asks; it stays after the flush until the next one
    // replaces it.
    std::wstring message;
    // Texts queued since the last flush, in the order they are to be spoken.
    std::vector<std::wstring> pending;
    // True while a flush message is on its way, so that several texts queued together share one
    // message.
    bool posted = false;
};

// Keyed by the form's address. An entry appears with the first queued text and FormGone removes
// it; left behind, it could pass to a later form at the same address.
std::map<const TForm*, Announcer>& Announcers() {
    static std::map<const TForm*, Announcer> announcers;
    return announcers;
}

// The alert a reader fetches after EVENT_SYSTEM_ALERT. It has no children and no place on screen;
// its name is the announcer's last message, looked up when asked rather than stored here.
class AlertAccessible final : public IAccessible {
public:
    AlertAccessible(const TForm& form, HWND window) : form_(form), window_(window) {}
    virtual ~AlertAccessible() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!IsWindow(window_)) return RPC_E_DISCONNECTED;
        return AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** out) override {
        if (out) *out = nullptr;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) return E_INVALIDARG;
        // Uses form_ as a key, never reading the form, so this works even after the form has gone.
        // The lookup uses find so that a question does not create an entry.
        auto found = Announcers().find(&form_);
        if (found == Announcers().end() || !IsWindow(window_)) return RPC_E_DISCONNECTED;
        *name = Bstr(found->second.message);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override {
        if (value) *value = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override {
        if (text) *text = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT, VARIANT* role) override {
        if (!role) return E_POINTER;
        VariantInit(role);
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_ALERT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT, VARIANT* state) override {
        if (!state) return E_POINTER;
        VariantInit(state);
        state->vt = VT_I4;
        state->lVal = STATE_SYSTEM_READONLY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
        if (help) *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR*, VARIANT, LONG*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* keys) override {
        if (keys) *keys = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (focus) VariantInit(focus);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (selection) VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR* action) override {
        if (action) *action = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;  // it has no place of its own
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override {
        if (end) VariantInit(end);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG, LONG, VARIANT* hit) override {
        if (hit) VariantInit(hit);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    LONG refs_ = 1;
    // Serves as a key into Announcers through its address; the form itself is not read.
    const TForm& form_;
    HWND window_;
};

}  // namespace

namespace {

// A label that announces says only the captions it names, when it names any.
bool Announces(const TLabel& label) {
    if (!label.Announce) return false;
    const auto& only = label.AnnouncedCaptions;
    // Compares the raw caption, so the listed captions must be written with their "&" markers if
    // the label has them. An empty list lets through whatever caption the label has.
    return only.empty() || std::find(only.begin(), only.end(), label.Caption()) != only.end();
}

// Collects texts instead of raising an alert at once: those queued before the posted message is
// handled are spoken as one. Empty texts, and forms without a window, are dropped.
void Queue(TForm& form, const std::wstring& text) {
    HWND window = FormWindow(form);
    if (!window || text.empty()) return;
    Announcer& announcer = Announcers()[&form];
    announcer.pending.push_back(text);
    // If posting fails, posted stays false and the text stays pending, so the next text queued
    // tries again and takes this one along.
    if (!announcer.posted) announcer.posted = PostMessageW(window, kFlushAnnouncements, 0, 0) != 0;
}

}  // namespace

// Takes the caption as it is now; a later change of the label does not alter a text already
// queued.
void QueueAnnouncement(TLabel& label) {
    TForm* form = label.Form();
    if (form && Announces(label)) Queue(*form, Wide(ParseCaption(label.Caption()).text));
}

// Queues the announcing labels that are shown, in reading order, and then the form's hint, so the
// hint is heard last.
void GreetForm(TForm& form) {
    for (TControl* control : Shown(form))
        if (auto* label = dynamic_cast<TLabel*>(control); label && Announces(*label))
            Queue(form, Wide(ParseCaption(label->Caption()).text));
    Queue(form, Wide(form.Hint));
}

// The other half of Queue, meant for when kFlushAnnouncements arrives: joins what is pending with
// single spaces, so "A" and "B" become "A B", and raises one alert.
void FlushAnnouncements(TForm& form) {
    auto found = Announcers().find(&form);
    if (found == Announcers().end()) return;
    Announcer& announcer = found->second;
    // Cleared before the early return as well, otherwise no further flush would ever be posted for
    // this form.
    announcer.posted = false;
    if (announcer.pending.empty()) return;
    std::wstring message;
    for (const std::wstring& part : announcer.pending) message += (message.empty() ? L"" : L" ") + part;
    // Must be in place before the event below, since a reader answers the event by asking the
    // alert for its name.
    announcer.message = message;
    announcer.pending.clear();
    NotifyWinEvent(EVENT_SYSTEM_ALERT, FormWindow(form), kAnnouncementObject, CHILDID_SELF);
}

// Drops the form's texts and its key. An alert still held by a reader then finds no entry and
// answers that it is disconnected.
void FormGone(TForm& form) { Announcers().erase(&form); }

// Tells readers of a change to a control. A new name is reported for that child alone, under its
// current id; other events become a reorder of the whole client.
void NotifyAccessible(TControl& control, DWORD event) {
    TForm* form = control.Form();
    HWND window = form ? FormWindow(*form) : nullptr;
    if (!window) return;
    if (event == EVENT_OBJECT_NAMECHANGE) {
        const std::vector<TControl*> shown = Shown(*form);
        const auto at = std::find(shown.begin(), shown.end(), &control);
        // A control that is not shown has no id, so its change of name is passed over. Ids count
        // from 1: the first in the list is reported as child 1.
        if (at != shown.end()) NotifyWinEvent(event, window, OBJID_CLIENT, static_cast<LONG>(at - shown.begin()) + 1);
        return;
    }
    // Showing or hiding renumbers the children: the client's are to be read again.
    NotifyWinEvent(EVENT_OBJECT_REORDER, window, OBJID_CLIENT, CHILDID_SELF);
}

// Answers a request for one of the window's accessible objects: the alert, the client, or 0 for
// any other id, which offers no object.
LRESULT AccessibleObject(TForm& form, WPARAM wParam, LPARAM lParam) {
    // Object ids are negative 32-bit numbers and may arrive in a 64-bit lParam without their sign
    // extended; cutting to LONG makes the comparison hold either way.
    if (static_cast<LONG>(lParam) == kAnnouncementObject) {
        auto* alert = new AlertAccessible(form, FormWindow(form));
        const LRESULT result = LresultFromObject(kIAccessible, wParam, alert);
        // LresultFromObject takes the references it needs, so the one from construction is given
        // up here; on failure this deletes the object.
        alert->Release();
        // A failure comes back as a negative code, which must not reach the asker as if it were an
        // object; 0 says there is none.
        return result > 0 ? result : 0;
    }
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
    // A new object for each request; this is harmless as it holds no state beyond the form and its
    // window.
    auto* client = new ClientAccessible(form, FormWindow(form));
    const LRESULT result = LresultFromObject(kIAccessible, wParam, client);
    client->Release();
    return result > 0 ? result : 0;
}

}  // namespace forms
