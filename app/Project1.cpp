// The program entry.
#include "MainIcon.h"
#include "window/Unit1.h"

int main() {
    TApplication application;
    Application->Initialize();
    Application->SetTitle("ぬも");
    Application->SetIcon(std::string(reinterpret_cast<const char*>(MAINICON), MAINICON_size));
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
