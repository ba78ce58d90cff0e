// The launcher's voice on the desktop: it shows one message in the game's own error box, so
// that a player who started the game from the menu, with no terminal, learns why it did not
// start. The launcher is a shell script and the game ignores its command line, so the box
// is this small program of its own, installed beside the game.
//
//   numo-message TEXT...    the words, joined by spaces, as UTF-8
#include <string>

#include "MainIcon.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

int main(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    TApplication application;
    Application->Initialize();
    Application->SetTitle("ぬも");
    Application->SetIcon(std::string(reinterpret_cast<const char*>(MAINICON), MAINICON_size));
    ShowErrorBoxUtf8(text);
    return 0;
}
