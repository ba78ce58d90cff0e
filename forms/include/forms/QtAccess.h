#pragma once
// For the form library's own tests and tools: the Qt widget behind a form.
#include <QWidget>

#include "forms/Forms.h"

namespace forms {
QWidget* FormWidget(const TForm& form);
}
