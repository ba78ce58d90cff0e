#include "Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Fonts.h"
#include "forms/QtAccess.h"

namespace {

QWidget* WidgetOf(const TControl* control) {
    return control && control->Form() && control->Form()->impl() ? forms::FormWidget(*control->Form()) : nullptr;
}

// The box a control has on the form, in screen pixels.
QRect ScreenRect(const TControl& control) {
    QWidget* widget = WidgetOf(&control);
    if (!widget) return {};
    return QRect(widget->mapToGlobal(QPoint(control.Left, control.Top)), QSize(control.Width, control.Height));
}

// A control drawn on the form, seen by a screen reader as an object of its own. It has no
// Qt object behind it: the form library owns it and drops it when the control goes.
class ControlAccessible : public QAccessibleInterface {
public:
    explicit ControlAccessible(TControl& control) : control_(control) {}

    bool isValid() const override { return WidgetOf(&control_) != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QWidget* widget = WidgetOf(&control_);
        return widget ? widget->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        QWidget* widget = WidgetOf(&control_);
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QRect rect() const override { return ScreenRect(control_); }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !control_.Visible();
        state.readOnly = true;
        return state;
    }

protected:
    TControl& control_;
};

// A label: its caption as drawn, readable also through the text interface, which is what
// screen readers follow for changing text.
class LabelAccessible : public ControlAccessible, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(TLabel& label) : ControlAccessible(label), label_(label) {}

    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? forms::ShownText(label_.Caption()) : QString();
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

    // Read-only text: no selection, no cursor to move.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString shown = forms::ShownText(label_.Caption());
        startOffset = std::clamp(startOffset, 0, int(shown.size()));
        endOffset = std::clamp(endOffset < 0 ? int(shown.size()) : endOffset, startOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(forms::ShownText(label_.Caption()).size()); }
    QRect characterRect(int offset) const override {
        const QString shown = forms::ShownText(label_.Caption());
        if (offset < 0 || offset >= shown.size()) return {};
        QFontMetrics metrics(forms::ToGameFont(label_.EffectiveFont()).font);
        const QRect box = ScreenRect(label_);
        const int textLeft =
            label_.Alignment == taRightJustify ? box.right() + 1 - metrics.horizontalAdvance(shown) : box.left();
        const int from = metrics.horizontalAdvance(shown.left(offset));
        const int to = metrics.horizontalAdvance(shown.left(offset + 1));
        return QRect(textLeft + from, box.top(), to - from, box.height());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QString shown = forms::ShownText(label_.Caption());
        for (int i = 0; i < shown.size(); ++i)
            if (characterRect(i).contains(point)) return i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        (void)offset;
        return {};
    }

private:
    TLabel& label_;
};

// The picture: a graphic named by what the game says it shows.
class PictureAccessible : public ControlAccessible, public QAccessibleImageInterface {
public:
    explicit PictureAccessible(TImage& image) : ControlAccessible(image), image_(image) {}

    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? forms::ToQString(image_.Description()) : QString();
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ImageInterface ? static_cast<QAccessibleImageInterface*>(this) : nullptr;
    }
    QString imageDescription() const override { return text(QAccessible::Name); }
    QSize imageSize() const override {
        const TBitmapData* bitmap = image_.Picture->Graphic();
        return bitmap ? QSize(bitmap->Width, bitmap->Height) : QSize();
    }
    QPoint imagePosition() const override { return ScreenRect(image_).topLeft(); }

private:
    TImage& image_;
};

// The text of an announcement, as a label inside it: screen readers put a notification's
// labels on the braille line and in their history of messages.
class MessageAccessible : public QAccessibleInterface {
public:
    explicit MessageAccessible(QAccessibleInterface* announcer) : announcer_(announcer) {}

    bool isValid() const override { return announcer_->isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return announcer_->window(); }
    QAccessibleInterface* parent() const override { return announcer_; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QRect rect() const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? message : QString(); }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

    QString message;

private:
    QAccessibleInterface* announcer_;
};

// One message a form announces: an object of its own that screen readers speak when it
// shows, or when it takes the focus with a new screen. Its one child holds the text.
class Announcer : public QAccessibleInterface {
public:
    explicit Announcer(TForm& form) : form_(form) {
        text_ = new MessageAccessible(this);
        textId_ = QAccessible::registerAccessibleInterface(text_);
    }
    ~Announcer() override { QAccessible::deleteAccessibleInterface(textId_); }

    bool isValid() const override { return form_.impl() && forms::FormWidget(form_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return isValid() ? forms::FormWidget(form_)->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return isValid() ? QAccessible::queryAccessibleInterface(forms::FormWidget(form_)) : nullptr;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? text_ : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override { return child == text_ ? 0 : -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QRect rect() const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Notification; }
    // Named only while it has the focus: a reader then says the name and puts it on the
    // braille line. Otherwise it reads the child, which it leaves out when it repeats the
    // name.
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? name : QString(); }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.focusable = true;
        state.focused = focused;
        return state;
    }

    MessageAccessible* message() const { return text_; }
    QString name;
    bool focused = false;

private:
    TForm& form_;
    MessageAccessible* text_;
    QAccessible::Id textId_;
};

// What the form library keeps for telling the listeners of one form.
struct Voice {
    // The objects announcements are made on, the one used last at the end.
    std::vector<QAccessible::Id> announcers;
    // The announcement of the screen shown, among the window's children.
    QAccessible::Id screen = 0;
    QStringList pending;
    bool flushing = false;   // a flush is due once the event is done
    bool newScreen = false;  // controls were shown or hidden since the last message
    bool greeted = false;    // the window has come up and been introduced
    QString last;
};

// The interfaces made so far, by control. A control's interface is made when a screen
// reader first asks for it, and lives until the control goes.
std::unordered_map<const TControl*, QAccessible::Id>& Made() {
    static std::unordered_map<const TControl*, QAccessible::Id> made;
    return made;
}

QAccessibleInterface* InterfaceFor(TControl& control) {
    auto found = Made().find(&control);
    if (found != Made().end()) return QAccessible::accessibleInterface(found->second);
    QAccessibleInterface* iface = nullptr;
    if (auto* label = dynamic_cast<TLabel*>(&control))
        iface = new LabelAccessible(*label);
    else if (auto* image = dynamic_cast<TImage*>(&control))
        iface = new PictureAccessible(*image);
    if (!iface) return nullptr;  // the hidden text box and the like show nothing to read
    Made().emplace(&control, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

bool Exposed(const TControl& control) {
    return control.Visible() && (dynamic_cast<const TLabel*>(&control) || dynamic_cast<const TImage*>(&control));
}

// The announcement of the screen a form shows, if it has made one.
QAccessibleInterface* CurrentAnnouncer(const TForm& form);

// The form's window. Its children are the controls shown, in reading order: top to
// bottom, then left to right, as a seeing player takes them in; then the announcement of
// the screen shown, which a screen reader only takes the focus to when it is a child.
class FormAccessible : public QAccessibleWidget {
public:
    FormAccessible(QWidget* widget, TForm& form) : QAccessibleWidget(widget, QAccessible::Window), form_(form) {}

    std::vector<TControl*> Shown() const {
        std::vector<TControl*> shown;
        for (TComponent* component : form_.Components()) {
            auto* control = dynamic_cast<TControl*>(component);
            if (control && Exposed(*control)) shown.push_back(control);
        }
        std::stable_sort(shown.begin(), shown.end(), [](const TControl* a, const TControl* b) {
            return a->Top != b->Top ? a->Top < b->Top : a->Left < b->Left;
        });
        return shown;
    }

    int childCount() const override { return int(Shown().size()) + (CurrentAnnouncer(form_) ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<TControl*> shown = Shown();
        if (index == int(shown.size())) return CurrentAnnouncer(form_);
        return index >= 0 && index < int(shown.size()) ? InterfaceFor(*shown[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<TControl*> shown = Shown();
        if (child && child == CurrentAnnouncer(form_)) return int(shown.size());
        for (int i = 0; i < int(shown.size()); ++i) {
            auto found = Made().find(shown[i]);
            if (found != Made().end() && QAccessible::accessibleInterface(found->second) == child) return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The topmost one there: the last drawn.
        const auto& components = form_.Components();
        for (auto it = components.rbegin(); it != components.rend(); ++it) {
            auto* control = dynamic_cast<TControl*>(*it);
            if (control && Exposed(*control) && ScreenRect(*control).contains(x, y)) return InterfaceFor(*control);
        }
        return nullptr;
    }

private:
    TForm& form_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    TForm* form = forms::FormOfWidget(object);
    return form ? new FormAccessible(static_cast<QWidget*>(object), *form) : nullptr;
}

std::unordered_map<const TForm*, Voice>& Voices() {
    static std::unordered_map<const TForm*, Voice> voices;
    return voices;
}

Announcer* AnnouncerAt(QAccessible::Id id) { return static_cast<Announcer*>(QAccessible::accessibleInterface(id)); }

QAccessibleInterface* CurrentAnnouncer(const TForm& form) {
    auto found = Voices().find(&form);
    return found == Voices().end() || !found->second.screen ? nullptr : AnnouncerAt(found->second.screen);
}

void Send(QAccessibleInterface* iface, QAccessible::Event type) {
    QAccessibleEvent event(iface, type);
    QAccessible::updateAccessibility(&event);
}

bool Showing(const TForm& form) {
    QWidget* widget = form.impl() ? forms::FormWidget(form) : nullptr;
    return widget && widget->isVisible();
}

// What one event changes is heard as one message, once the handler is done.
void FlushLater(TForm& form) {
    Voice& voice = Voices()[&form];
    if (voice.flushing) return;
    voice.flushing = true;
    QTimer::singleShot(0, forms::FormWidget(form), [&form] { forms::FlushAnnouncements(form); });
}

void Queue(TForm& form, const QString& text) {
    if (text.isEmpty() || !Showing(form)) return;
    Voices()[&form].pending << text;
    FlushLater(form);
}

bool Announces(const TLabel& label) {
    if (!label.Announce) return false;
    const auto& only = label.AnnouncedCaptions;
    return only.empty() || std::find(only.begin(), only.end(), label.Caption()) != only.end();
}

// The window has come up: the captions of its announcing labels that are shown, in
// reading order, then its hint, as the first screen's message.
void Greet(TForm& form) {
    Voice& voice = Voices()[&form];
    if (voice.greeted) return;
    voice.greeted = true;
    if (!QAccessible::isActive()) return;
    auto* iface = dynamic_cast<FormAccessible*>(QAccessible::queryAccessibleInterface(forms::FormWidget(form)));
    if (iface)
        for (TControl* control : iface->Shown())
            if (auto* label = dynamic_cast<TLabel*>(control); label && Announces(*label))
                Queue(form, forms::ShownText(label->Caption()));
    Queue(form, forms::ToQString(form.Hint));
    voice.newScreen = true;
}

// Sees the form windows take the keyboard focus.
class FocusWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            if (TForm* form = forms::FormOfWidget(watched)) {
                // The window has the focus itself again, no longer an announcement of it.
                auto found = Voices().find(form);
                if (found != Voices().end())
                    for (QAccessible::Id id : found->second.announcers)
                        if (Announcer* announcer = AnnouncerAt(id)) announcer->focused = false;
                Greet(*form);
            }
        return false;
    }
};

}  // namespace

namespace forms {

void ListenForScreenReaders() {
    // Qt looks once, as it starts, whether a screen reader runs, and never again; told to
    // be always on, it joins the desktop's accessibility bus whenever there is one, and a
    // screen reader started later finds the game. The player's own setting stands.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 0);
}

void InstallAccessibility() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QAccessible::installFactory(Factory);
    // The application owns the watch, which goes with it.
    auto* watch = new FocusWatch;
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

void CaptionChanged(TLabel& label, const std::string& old) {
    if (!QAccessible::isActive() || !label.Visible() || !WidgetOf(&label)) return;
    QAccessibleInterface* iface = InterfaceFor(label);
    Send(iface, QAccessible::NameChanged);
    QAccessibleTextUpdateEvent text(iface, 0, ShownText(old), ShownText(label.Caption()));
    QAccessible::updateAccessibility(&text);
    Send(iface, QAccessible::LocationChanged);
    if (Announces(label)) Queue(*label.Form(), ShownText(label.Caption()));
}

void CaptionSetAgain(TLabel& label) {
    if (!QAccessible::isActive() || !label.Visible() || !WidgetOf(&label)) return;
    if (Announces(label)) Queue(*label.Form(), ShownText(label.Caption()));
}

void VisibilityChanged(TControl& control) {
    if (!QAccessible::isActive() || !WidgetOf(&control)) return;
    QAccessibleInterface* iface = InterfaceFor(control);
    if (!iface) return;
    if (control.Visible()) {
        Send(iface, QAccessible::ObjectShow);
        Send(iface, QAccessible::ObjectCreated);
        auto* label = dynamic_cast<TLabel*>(&control);
        if (label && Announces(*label)) Queue(*label->Form(), ShownText(label->Caption()));
    } else {
        Send(iface, QAccessible::ObjectHide);
        Send(iface, QAccessible::ObjectDestroyed);
    }
    if (Showing(*control.Form())) {
        Voices()[control.Form()].newScreen = true;
        FlushLater(*control.Form());
    }
}

void PictureChanged(TImage& image) {
    if (!QAccessible::isActive() || !image.Visible() || !WidgetOf(&image)) return;
    Send(InterfaceFor(image), QAccessible::NameChanged);
}

void ControlGone(TControl& control) {
    auto found = Made().find(&control);
    if (found == Made().end()) return;
    const QAccessible::Id id = found->second;
    Made().erase(found);
    QAccessible::deleteAccessibleInterface(id);
}

void FlushAnnouncements(TForm& form) {
    auto found = Voices().find(&form);
    if (found == Voices().end()) return;
    Voice& voice = found->second;
    voice.flushing = false;
    const bool newScreen = std::exchange(voice.newScreen, false);
    if (voice.pending.isEmpty()) return;
    voice.last = voice.pending.join(QLatin1Char(' '));
    voice.pending.clear();
    if (!QAccessible::isActive() || !Showing(form)) return;
    // Each message on an object of its own: a screen reader reads a message's text only
    // when it comes to the event, and by then the next one may be out, the seconds just
    // before the next question for one; on one object the first would read as the second,
    // and a reader that drops an event its source repeats would say only that. A few are
    // taken in turn, so that a reader has learnt all but their text before they speak.
    constexpr std::size_t kTaken = 8;
    if (voice.announcers.size() < kTaken) {
        voice.announcers.push_back(QAccessible::registerAccessibleInterface(new Announcer(form)));
    } else {
        auto oldest = std::find_if(voice.announcers.begin(), voice.announcers.end(),
                                   [&voice](QAccessible::Id id) { return id != voice.screen; });
        std::rotate(oldest, oldest + 1, voice.announcers.end());
    }
    Announcer* announcer = AnnouncerAt(voice.announcers.back());
    // The new text and its change first, so that a listener that keeps what it was told
    // reads this message and not the one before.
    announcer->message()->message = voice.last;
    Send(announcer->message(), QAccessible::NameChanged);
    const QString name = newScreen ? voice.last : QString();
    if (announcer->name != name) {
        announcer->name = name;
        Send(announcer, QAccessible::NameChanged);
    }
    if (newScreen) {
        // A screen reader reads what has the focus at once, and starts its review of the
        // window afresh when the focus moves; it takes the focus only to an object among
        // its parent's children, which the screen's announcement becomes, in the place of
        // the one before.
        if (Announcer* before = voice.screen ? AnnouncerAt(voice.screen) : nullptr) {
            before->focused = false;
            Send(before, QAccessible::ObjectDestroyed);
        }
        voice.screen = voice.announcers.back();
        Send(announcer, QAccessible::ObjectCreated);
        announcer->focused = true;
        Send(announcer, QAccessible::Focus);
    } else {
        // Screen readers speak a notification as it shows.
        Send(announcer, QAccessible::ObjectShow);
    }
}

QString LastAnnouncement(const TForm& form) {
    auto found = Voices().find(&form);
    return found == Voices().end() ? QString() : found->second.last;
}

void FormGone(TForm& form) {
    auto found = Voices().find(&form);
    if (found == Voices().end()) return;
    const std::vector<QAccessible::Id> announcers = std::move(found->second.announcers);
    Voices().erase(found);
    for (QAccessible::Id id : announcers) QAccessible::deleteAccessibleInterface(id);
}

}  // namespace forms
