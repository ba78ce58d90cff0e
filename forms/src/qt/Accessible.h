#pragma once
// What the form library tells screen readers, through Qt's accessibility bridge (AT-SPI on
// a Linux desktop). Every entry point returns at once while no assistive technology
// listens, so a player without one pays nothing for it.
#include <QString>

#include <string>

#include "Backend.h"
#include "forms/Forms.h"

class QAccessibleInterface;
class QObject;

namespace forms {
// Before Qt starts: lets a screen reader started after the game find it.
void ListenForScreenReaders();
// Lets Qt ask the form library for the interfaces of its forms. Registering costs nothing
// until something asks.
void InstallAccessibility();

// A caption as a label draws it: "&" markers taken out ("&&" leaves one "&").
QString ShownText(const std::string& caption);

// The form a form library window belongs to, or nullptr for any other object.
TForm* FormOfWidget(QObject* object);

// What changed, to be told to the listeners: the hooks of Backend.h.
// Sends what the labels that announce have queued (see TLabel::Announce) as one message.
// Runs by itself once the event that queued it is done.
void FlushAnnouncements(TForm& form);
// The last message announced to the form's listeners.
QString LastAnnouncement(const TForm& form);
// Before a form goes: what it made for announcing goes with it.
void FormGone(TForm& form);
}  // namespace forms
