// The reference for the game's start-up time and memory: a Qt window of the game's size
// with a title, shown, and nothing else. Whatever the game costs beyond this is its own.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("ぬも"));
    window.setFixedSize(256, 257);
    window.move(222, 161);
    window.show();
    return app.exec();
}
