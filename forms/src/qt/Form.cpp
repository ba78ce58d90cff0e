#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

#include <map>

#include "Accessible.h"
#include "Canvas.h"
#include "Fonts.h"
#include "Keys.h"
#include "forms/Forms.h"
#include "forms/QtAccess.h"
#include "forms/Text.h"

namespace forms {

QString ToQString(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }

QImage ToQImage(const TBitmapData& bitmap) {
    // The decoder's pixels are opaque 0xAARRGGBB rows from the top: RGB32 as it stands.
    return QImage(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height, bitmap.Width * 4,
                  QImage::Format_RGB32);
}

namespace {
// Whether the face has a bold weight of its own. A family fontconfig does not know is
// replaced by another: that one is asked for bold and makes it as it does.
bool HasOwnBold(const QString& family) {
    static std::map<QString, bool> known;
    auto found = known.find(family);
    if (found != known.end()) return found->second;
    bool bold = !QFontDatabase::hasFamily(family);
    for (const QString& style : QFontDatabase::styles(family))
        bold = bold || QFontDatabase::weight(family, style) >= QFont::Bold;
    known.emplace(family, bold);
    return bold;
}
}  // namespace

GameFont ToGameFont(const TFont& font) {
    // The Japanese Windows faces, by either of their names, and their metric-compatible
    // counterparts.
    static const struct {
        const char* windowsName;  // CP932
        const char* family;
    } kFaces[] = {
        {"ＭＳ Ｐゴシック", kGameFamily}, {"MS PGothic", kGameFamily},     {"ＭＳ ゴシック", "Ume Gothic"},
        {"MS Gothic", "Ume Gothic"},      {"ＭＳ Ｐ明朝", "Ume P Mincho"}, {"MS PMincho", "Ume P Mincho"},
        {"ＭＳ 明朝", "Ume Mincho"},      {"MS Mincho", "Ume Mincho"},     {"MS UI Gothic", "Ume UI Gothic"},
    };
    QString family = ToQString(font.Name);
    for (const auto& face : kFaces)
        if (font.Name == face.windowsName) family = QString::fromLatin1(face.family);
    GameFont game{QFont(family)};
    game.font.setPixelSize(font.Height < 0 ? -font.Height : (font.Height > 0 ? font.Height : 12));
    if (font.Bold && !HasOwnBold(family)) {
        game.font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        game.overstrike = true;
    } else {
        game.font.setBold(font.Bold);
    }
    return game;
}

QFont ToQFont(const TFont& font) { return ToGameFont(font).font; }

}  // namespace forms

// The form's window. It is the only widget: the controls are drawn by it, so nothing can
// take the keyboard focus from it, and changes made during one event are painted as one.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm& form)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint),
          form_(form) {
        setAttribute(Qt::WA_InputMethodEnabled);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

    TForm& form() const { return form_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgb(form_.Color));
        TCanvas canvas(painter);
        for (TComponent* component : form_.Components()) {
            auto* control = dynamic_cast<TControl*>(component);
            if (control && control->Visible()) control->Paint(canvas);
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        for (char byte : forms::KeyBytes(*event)) form_.KeyPress(byte);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        for (char byte : forms::CommitBytes(event->commitString())) form_.KeyPress(byte);
        event->accept();
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnabled) return true;
        return QWidget::inputMethodQuery(query);
    }

    bool focusNextPrevChild(bool) override { return false; }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (Application && Application->MainForm() == &form_) QCoreApplication::quit();
    }

private:
    TForm& form_;
};

struct TForm::Impl {
    std::unique_ptr<FormWindow> widget;
};

namespace forms {
QWidget* FormWidget(const TForm& form) { return form.impl()->widget.get(); }

TForm* FormOfWidget(QObject* object) {
    auto* widget = dynamic_cast<FormWindow*>(object);
    return widget ? &widget->form() : nullptr;
}
}  // namespace forms

TForm::TForm(TComponent* AOwner) : TComponent(AOwner), impl_(new Impl) {}

TForm::~TForm() {
    if (Application && Application->mainForm_ == this) Application->mainForm_ = nullptr;
    forms::FormGone(*this);
    // The Qt window goes first; the components follow in ~TComponent.
    impl_->widget.reset();
}

void TForm::Build() {
    forms::InstallAccessibility();
    CreateComponents();
    auto widget = std::make_unique<FormWindow>(*this);
    widget->setWindowTitle(forms::ToQString(Caption));
    widget->setFont(forms::ToQFont(Font));
    if (BorderStyle == bsDialog)
        widget->setFixedSize(ClientWidth, ClientHeight);
    else
        widget->resize(ClientWidth, ClientHeight);
    widget->move(Left, Top);
    impl_->widget = std::move(widget);
    impl_->widget->winId();  // the handle exists before OnCreate
    for (TComponent* component : Components()) component->Loaded();
    if (OnCreate) Dispatch([this] { OnCreate(this); });
}

std::uintptr_t TForm::Handle() const { return impl_->widget ? static_cast<std::uintptr_t>(impl_->widget->winId()) : 0; }

void TForm::Show() {
    if (!impl_->widget) return;
    impl_->widget->show();
    impl_->widget->raise();
    impl_->widget->activateWindow();
    impl_->widget->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::Hide() {
    if (impl_->widget) impl_->widget->hide();
}

void TForm::Close() {
    if (impl_->widget) impl_->widget->close();
}

void TForm::Invalidate() {
    if (impl_->widget) impl_->widget->update();
}
