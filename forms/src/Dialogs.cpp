#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "Fonts.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace {

QString Title() { return Application ? forms::ToQString(Application->Title()) : QString(); }

// The whole box, frame and all, in the middle of the screen's free area.
void CentreOnScreen(QWidget& box) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = box.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    box.move(frame.topLeft());
}

// The message dialog: the text, then one row of buttons centred below it. A stock
// message box reports its close box as its escape button; here, for a question, Esc
// means No and the close box means neither.
class MessageBox : public QDialog {
public:
    MessageBox(const QString& text, bool question) : question_(question) {
        setWindowTitle(Title());
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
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

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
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
