#pragma once
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <string>

namespace forms {
// The characters a key gives the game, as CP932 bytes, one call of the key handler each.
std::string KeyBytes(const QKeyEvent& event);
// The characters an input method commits, as CP932 bytes.
std::string CommitBytes(const QString& commit);
}  // namespace forms
