#include "Keys.h"

#include "forms/Text.h"

namespace forms {

std::string CommitBytes(const QString& commit) {
    std::string bytes;
    for (const QChar* c = commit.begin(); c != commit.end(); ++c) {
        // A surrogate pair is one character.
        int length = (c->isHighSurrogate() && c + 1 != commit.end()) ? 2 : 1;
        QByteArray utf8 = QString(c, length).toUtf8();
        c += length - 1;
        std::optional<std::string> cp932 = Utf8ToCp932(std::string_view(utf8.constData(), utf8.size()));
        // What code page 932 cannot hold arrives as one "?", a character the game ignores,
        // so that no byte of it can be taken for a digit or a key of its own.
        bytes += cp932 ? *cp932 : std::string("?");
    }
    return bytes;
}

std::string KeyBytes(const QKeyEvent& event) {
    // Alt with a key is a menu or window command, never a character.
    if (event.modifiers() & Qt::AltModifier) return {};
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return "\r";
        case Qt::Key_Backspace: return "\b";
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return {};  // moves the focus; types nothing
        default: break;
    }
    QString text = event.text();
    if (text.isEmpty()) return {};
    // Qt gives Tab (Ctrl+I) and Delete as text, but neither types a character.
    if (text == QLatin1String("\t") || text == QLatin1String("\x7f")) return {};
    return CommitBytes(text);
}

}  // namespace forms
