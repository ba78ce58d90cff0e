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

void CentreOnScreen(QWidget& box) {
    box.adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
}

// The yes/no question. A stock message box reports its close box as its escape button;
// here Esc means No and the close box means neither.
class QuestionBox : public QDialog {
public:
    explicit QuestionBox(const QString& text) {
        setWindowTitle(Title());
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // Wrapped only when wider than half the screen.
            int half = screen->availableGeometry().width() / 2;
            if (label->sizeHint().width() > half) {
                label->setWordWrap(true);
                label->setMaximumWidth(half);
            }
        }
        auto* yes = new QPushButton(forms::ToQString("はい(&Y)"), this);
        auto* no = new QPushButton(forms::ToQString("いいえ(&N)"), this);
        yes->setObjectName("yes");
        no->setObjectName("no");
        yes->setDefault(true);
        connect(yes, &QPushButton::clicked, this, [this] { done(mrYes); });
        connect(no, &QPushButton::clicked, this, [this] { done(mrNo); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(yes);
        buttons->addWidget(no);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addLayout(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        yes->setFocus();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_N:
            done(mrNo);
            return;
        case Qt::Key_Y:
            done(mrYes);
            return;
        default:
            QDialog::keyPressEvent(event);
        }
    }
    // Closing by the close box or Alt+F4 lands in reject(): neither answer.
    void reject() override { done(mrNone); }
};

TModalResult Question(const std::string& text) {
    QuestionBox box(forms::ToQString(text));
    CentreOnScreen(box);
    return static_cast<TModalResult>(box.exec());
}

TModalResult Reply(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, Title(), forms::ToQString(text), QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    CentreOnScreen(box);
    box.exec();
    return mrOk;
}

}  // namespace

TModalResult MessageDlg(const std::string& Msg, std::initializer_list<TMsgDlgBtn> Buttons) {
    bool yesNo = false;
    for (TMsgDlgBtn b : Buttons) yesNo |= (b == mbYes || b == mbNo);
    return yesNo ? Question(Msg) : Reply(Msg);
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

void ShowErrorBox(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, Title(), forms::ToQString(ErrorBoxText(message)),
                    QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}
