// The game started in the current folder as its entry starts it, with the recording
// stand-in for the music: prints the first question and ends. Each run is a process of
// its own, as each start of the game is.
#include <cstdio>

#include "window/Unit1.h"

int main() {
    TApplication application;
    Application->Initialize();
    Application->SetTitle("ぬも");
    Application->CreateForm(Form1);
    std::printf("%s\n", Form1->mondai->Caption().c_str());
    return 0;
}
