#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Accessible.h"
#include "Fonts.h"
#include "GameFolderClaim.h"
#include "forms/Bitmap.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/QtAccess.h"
#include "forms/Text.h"

TApplication* Application = nullptr;

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The one line the game leaves when Qt finds no desktop to show its window on, naming
// what it looked for, in place of Qt's own lines and abort.
[[noreturn]] void NoDesktop() {
    const std::string platform = Environment("QT_QPA_PLATFORM");
    const std::string display = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    const bool x11 = platform.empty() || platform.find("xcb") != std::string::npos;
    const bool onWayland = platform.empty() || platform.find("wayland") != std::string::npos;
    std::string why;
    if (!x11 && !onWayland) {
        why = "the platform QT_QPA_PLATFORM=" + platform + " could not be started";
    } else if ((!x11 || display.empty()) && (!onWayland || wayland.empty())) {
        why = x11 && onWayland ? "DISPLAY and WAYLAND_DISPLAY are empty"
              : x11            ? "DISPLAY is empty"
                               : "WAYLAND_DISPLAY is empty";
    } else {
        std::string named;
        if (x11 && !display.empty()) named = "DISPLAY=" + display;
        if (onWayland && !wayland.empty())
            named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
        why = "the display " + named + " cannot be reached";
    }
    const std::string line = "numo: the game needs a graphical desktop, and " + why + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nowhere left to say it; the exit code still does.
    }
    // From inside Qt's start-up nothing can be unwound or torn down safely.
    ::_exit(1);
}

// What Qt says while it starts, held back until it is up: when it turns out to have no
// desktop, the line above is all the player sees.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};
std::mutex gHeldMutex;  // Qt may say something from a thread of its own
std::vector<HeldMessage> gHeldMessages;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) NoDesktop();
    std::lock_guard<std::mutex> lock(gHeldMutex);
    gHeldMessages.push_back({type, context.file, context.line, context.function, context.category, text});
}

// Qt starts with the messages held, then says what it held back as it would have.
std::unique_ptr<QApplication> StartQt(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    std::unique_ptr<QApplication> app;
    try {
        app = std::make_unique<QApplication>(argc, argv);
    } catch (...) {
        qInstallMessageHandler(previous);
        throw;
    }
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> held;
    {
        std::lock_guard<std::mutex> lock(gHeldMutex);
        held.swap(gHeldMessages);
    }
    for (const HeldMessage& m : held)
        qt_message_output(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
    return app;
}

}  // namespace

struct TApplication::Impl {
    std::unique_ptr<QApplication> ownApp;
    // What a second start's request comes to on the UI thread; it takes along the calls
    // still queued for it when it goes.
    std::unique_ptr<QObject> forwardReceiver;
    // Goes first, and with it the thread that listens for second starts.
    std::unique_ptr<forms::GameFolderClaim> claim;
};

namespace {

// What the player sees of this copy now: an open box in front of the main window, else
// the main window once it is shown. Before that there is nothing to bring forward; the
// window comes up by itself.
void BringToFront(TForm* mainForm) {
    QWidget* window = QApplication::activeModalWidget();
    if (!window && mainForm) window = forms::FormWidget(*mainForm);
    if (!window || !window->isVisible()) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr), impl_(new Impl) { Application = this; }

TApplication::~TApplication() {
    if (mainForm_) TForm::Free(mainForm_);
    mainForm_ = nullptr;
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    if (!QApplication::instance()) {
        // Qt looks at fonts only once it is up, and then finds the game's own font
        // configuration: making it needs nothing from Qt, so it is made meanwhile, and the
        // code page's converter, which the first text needs, is loaded with it.
        std::thread fonts([] {
            forms::UseFonts();
            forms::Cp932ToUtf8("numo");
        });
        // The command line is the game's to ignore, so Qt gets none of it either.
        static int argc = 1;
        static char name[] = "numo";
        static char* argv[] = {name, nullptr};
        forms::ListenForScreenReaders();
        try {
            impl_->ownApp = StartQt(argc, argv);
        } catch (...) {
            fonts.join();
            throw;
        }
        fonts.join();
    }
    QApplication::setApplicationName(QStringLiteral("numo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("numo"));
    QApplication::setQuitOnLastWindowClosed(false);
    forms::InstallAccessibility();
    // The boxes speak Japanese: one Japanese face for all their text, so that a path's "\"
    // looks the same throughout a message.
    TFont messageFont;
    messageFont.Name = "ＭＳ Ｐゴシック";
    messageFont.Height = -12;
    QApplication::setFont(forms::ToQFont(messageFont));
}

void TApplication::SetTitle(const std::string& value) { title_ = value; }

bool TApplication::ClaimGameFolder() {
    auto receiver = std::make_unique<QObject>();
    QObject* context = receiver.get();
    // Called on the claim's own thread; the window is raised from the event loop, which a
    // modal box keeps running too.
    auto claim = std::make_unique<forms::GameFolderClaim>(".", [this, context] {
        QMetaObject::invokeMethod(
            context, [this] { BringToFront(mainForm_); }, Qt::QueuedConnection);
    });
    switch (claim->outcome()) {
        case forms::GameFolderClaim::Unclaimed: return true;
        case forms::GameFolderClaim::Forwarded: return false;
        case forms::GameFolderClaim::Unreachable: ShowErrorBox(forms::kAlreadyRunningMessage); return false;
        case forms::GameFolderClaim::Held: break;
    }
    impl_->claim.reset();
    impl_->forwardReceiver = std::move(receiver);
    impl_->claim = std::move(claim);
    return true;
}

void TApplication::SetIcon(const std::string& bmpBytes) {
    try {
        TBitmapData bitmap = forms::DecodeBitmap(bmpBytes);
        if (bitmap.Width == 0) return;
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(forms::ToQImage(bitmap).copy())));
    } catch (const Exception&) {
        // A program without its icon still runs.
    }
}

void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->Show();
    QApplication::exec();
    mainForm_->Hide();
    TForm* form = mainForm_;
    mainForm_ = nullptr;
    TForm::Free(form);
}
