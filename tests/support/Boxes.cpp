/*
 * A 5 ms timer looks for the active modal widget, records each newly found box as a SeenBox and
 * then hands it the action that matches its turn. It needs a running event loop, which a modal
 * box's own exec supplies.
 */
#include "Boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

BoxDriver::BoxDriver(std::vector<Action> actions) : actions_(std::move(actions)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

BoxDriver::~BoxDriver() { timer_.stop(); }

void BoxDriver::Poll() {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || box == last_ || !box->isVisible()) return;
    // The QPointer clears itself when the box is destroyed, so a later box at the same address
    // still counts as new.
    last_ = box;
    SeenBox seen;
    seen.title = box->windowTitle();
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && label->isVisible() && seen.text.isEmpty()) seen.text = label->text();
        if (label->pixmap().isNull() == false) seen.stopIcon = true;
    }
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        seen.text = message->text();
        seen.stopIcon = message->icon() == QMessageBox::Critical;
    }
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) seen.buttons << button->text();
    seen_.push_back(seen);
    // seen_ already includes this box: with two actions, the second box gets actions_[1] and the
    // third gets Enter.
    Action action = seen_.size() <= actions_.size() ? actions_[seen_.size() - 1] : PressKey(Qt::Key_Return);
    QPointer<QWidget> target = box;
    // Deferred so that Poll has returned before the action runs.
    QTimer::singleShot(0, [target, action] {
        if (target) action(target);
    });
}

BoxDriver::Action PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return [key, modifiers](QWidget* box) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = (focus && box->isAncestorOf(focus)) ? focus : box;
        QTest::keyClick(target, key, modifiers);
    };
}

BoxDriver::Action CloseBox() {
    return [](QWidget* box) { box->close(); };
}
