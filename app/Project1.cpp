// The program entry.
#include "MainIcon.h"
#include "window/Unit1.h"

int main() {
    TApplication application;
    Application->Initialize();
    Application->SetTitle("ぬも");
    Application->SetIcon(std::string(reinterpret_cast<const char*>(MAINICON), MAINICON_size));
    // A second copy in the same game folder would save over the first one's records; it
    // ends here, before the start-up reads or writes anything.
    if (!Application->ClaimGameFolder()) return 0;
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
