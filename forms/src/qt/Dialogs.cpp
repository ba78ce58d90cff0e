#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Fonts.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace {

QString Title() { return Application ? forms::ToQString(Application->Title()) : QString(); }

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The CARDINALs of a window's property, or none.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     std::uint32_t most) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, most), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// The frame the window manager will draw round a window not yet shown: left, right, top
// and bottom, asked for with _NET_REQUEST_FRAME_EXTENTS. Nothing when the window manager
// does not take that request, or the display is not X11.
QMargins FrameExtents(QWidget& box) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return {};
    const auto window = static_cast<xcb_window_t>(box.winId());
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry) return {};
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    const std::vector<std::uint32_t> supported = Cardinals(connection, root, Atom(connection, "_NET_SUPPORTED"), 1024);
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return {};

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    // The window manager answers at once by setting the property; one that promised to and
    // does not leaves the box where the client area alone would put it.
    for (int wait = 0; wait < 50; ++wait) {
        const std::vector<std::uint32_t> sides = Cardinals(connection, window, extents, 4);
        if (sides.size() == 4) return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return {};
}

// The whole box, frame and all, in the middle of the screen's free area. Before the box
// is first shown Qt does not know its frame, so the window manager is asked; the client
// area is then placed inside the frame's box, where the window manager keeps it.
void CentreOnScreen(QWidget& box) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QMargins frame = box.frameGeometry().size() == box.size() ? FrameExtents(box) : QMargins();
    if (frame.isNull())
        frame = QMargins(box.geometry().left() - box.frameGeometry().left(),
                         box.geometry().top() - box.frameGeometry().top(),
                         box.frameGeometry().right() - box.geometry().right(),
                         box.frameGeometry().bottom() - box.geometry().bottom());
    const QSize outer = box.size().grownBy(frame);
    const QRect free = screen->availableGeometry();
    const QPoint client(free.left() + (free.width() - outer.width()) / 2 + frame.left(),
                        free.top() + (free.height() - outer.height()) / 2 + frame.top());
    if (QWindow* window = box.windowHandle())
        window->setPosition(client);
    else
        box.move(client);
}

// The message dialog: the text, then one row of buttons centred below it. A stock
// message box reports its close box as its escape button; here, for a question, Esc
// means No and the close box means neither.
class MessageBox : public QDialog {
public:
    MessageBox(const QString& text, bool question) : question_(question) {
        setWindowTitle(Title());
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        // Screen readers say a dialog's title, then its texts of three words or more, or
        // else its description: a short Japanese text has no spaces between its words, so
        // the box's text is its description too, and is said as the box opens.
        setAccessibleDescription(text);
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        // Wide enough for the caption to show in the title bar beside its buttons.
        label->setMinimumWidth(160);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // Wrapped only when wider than half the screen.
            int half = screen->availableGeometry().width() / 2;
            if (label->sizeHint().width() > half) {
                label->setWordWrap(true);
                label->setMaximumWidth(half);
            }
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        QPushButton* first = nullptr;
        auto add = [&](const QString& caption, TModalResult result) {
            auto* button = new QPushButton(caption, this);
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
            buttons->addWidget(button);
            if (!first) first = button;
        };
        if (question_) {
            add(forms::ToQString("はい(&Y)"), mrYes);
            add(forms::ToQString("いいえ(&N)"), mrNo);
        } else {
            add(QStringLiteral("OK"), mrOk);
        }
        buttons->addStretch();
        first->setDefault(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addSpacing(8);
        layout->addLayout(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        first->setFocus();
    }

protected:
    // A wrapped text gets its height only once the box is laid out for showing, so the
    // box is placed then.
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        CentreOnScreen(*this);
    }

    void keyPressEvent(QKeyEvent* event) override {
        int key = event->key();
        if (key == Qt::Key_Escape) {
            done(question_ ? mrNo : mrOk);
        } else if (question_ && key == Qt::Key_Y) {
            done(mrYes);
        } else if (question_ && key == Qt::Key_N) {
            done(mrNo);
        } else {
            QDialog::keyPressEvent(event);
        }
    }
    // The close box and Alt+F4 land here.
    void reject() override { done(question_ ? mrNone : mrOk); }

private:
    bool question_;
};

}  // namespace

TModalResult MessageDlg(const std::string& Msg, std::initializer_list<TMsgDlgBtn> Buttons) {
    bool question = false;
    for (TMsgDlgBtn b : Buttons) question |= (b == mbYes || b == mbNo);
    MessageBox box(forms::ToQString(Msg), question);
    return static_cast<TModalResult>(box.exec());
}

namespace {

void ErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

}  // namespace

void ShowErrorBox(const std::string& message) { ErrorBox(forms::ToQString(ErrorBoxText(message))); }

void ShowErrorBoxUtf8(const std::string& text) { ErrorBox(QString::fromUtf8(text.data(), qsizetype(text.size()))); }
