#pragma once
// For the form library's own tests and tools: the Qt widget behind a form.
#include <QWidget>

#include "forms/Forms.h"

namespace forms {
QWidget* FormWidget(const TForm& form);
// Gives fontconfig the game's own configuration before Qt first looks at fonts, as the
// application does; for programs that make their own QApplication.
void UseFonts();
}  // namespace forms
