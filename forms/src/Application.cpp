#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <new>
#include <thread>

#include "Accessible.h"
#include "Bitmap.h"
#include "Fonts.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/QtAccess.h"
#include "forms/Text.h"

TApplication* Application = nullptr;

void Dispatch(const std::function<void()>& handler) {
    // Qt must never see a C++ exception: whatever a handler throws ends here.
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

struct TApplication::Impl {
    std::unique_ptr<QApplication> ownApp;
};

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
        try {
            impl_->ownApp = std::make_unique<QApplication>(argc, argv);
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
