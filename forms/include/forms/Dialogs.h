#pragma once
#include <initializer_list>
#include <string>

enum TMsgDlgBtn { mbYes, mbNo, mbOK };
enum TModalResult { mrNone = 0, mrOk = 1, mrYes = 6, mrNo = 7 };

// The message dialog: caption the application title, no icon, centred on the screen,
// buttons in one row. With mbYes and mbNo, Esc chooses No and the close box chooses
// neither (mrNone); with mbOK alone every way of closing it gives mrOk.
TModalResult MessageDlg(const std::string& Msg, std::initializer_list<TMsgDlgBtn> Buttons);

// The text the error box shows: "." appended when the message is not empty and its
// last byte sorts after ".".
std::string ErrorBoxText(const std::string& message);

// The error box: the system's message box (Qt's on Linux) with the stop icon and one OK
// button, centred by the system.
void ShowErrorBox(const std::string& message);

// The same box for a text from outside the game (the launcher's, naming folders that need
// not have a CP932 form): UTF-8, shown as it is, bytes that are not UTF-8 as U+FFFD.
void ShowErrorBoxUtf8(const std::string& text);
