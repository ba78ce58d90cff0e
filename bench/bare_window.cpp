// The reference for the game's start-up time and memory: a Qt window of the game's size
// with a title, shown, and nothing else. Whatever the game costs beyond this is its own.
// With --text it also draws one line of Japanese in the game's font, to show what text
// alone costs a window.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstring>

namespace {
class TextWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font(QStringLiteral("Ume P Gothic"));
        font.setPixelSize(12);
        painter.setFont(font);
        painter.drawText(QPoint(180, 250), QString::fromUtf8("ハイスコア：0"));
    }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QWidget plain;
    TextWindow withText;
    QWidget& window = text ? static_cast<QWidget&>(withText) : plain;
    window.setWindowTitle(QString::fromUtf8("ぬも"));
    window.setFixedSize(256, 257);
    window.move(222, 161);
    window.show();
    return app.exec();
}
