#pragma once
// Answers modal boxes as they open, the way a player would, and notes what each showed.
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

struct SeenBox {
    QString title;
    QString text;  // the box's message (its first non-empty label)
    QStringList buttons;
    bool stopIcon = false;
};

class BoxDriver {
public:
    using Action = std::function<void(QWidget* box)>;
    // One action per box, in the order the boxes open; boxes beyond the list get Enter.
    explicit BoxDriver(std::vector<Action> actions = {});
    ~BoxDriver();
    const std::vector<SeenBox>& Seen() const { return seen_; }

private:
    void Poll();
    std::vector<Action> actions_;
    std::vector<SeenBox> seen_;
    QPointer<QWidget> last_;
    QTimer timer_;
};

// A key typed into the box (to its focused button, as the keyboard would).
BoxDriver::Action PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The close box or Alt+F4: a close request from the window manager.
BoxDriver::Action CloseBox();
