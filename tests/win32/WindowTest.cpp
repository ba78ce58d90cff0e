// The form library's Win32 backend in real windows under Wine (wine-window.sh gives them a
// display of their own): the window, the labels' boxes, keys, the timer and the boxes.
#include <oleacc.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GameFolderClaim.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace {

using Clock = std::chrono::steady_clock;

// IAccessible's id, spelled out: mingw's import library for oleacc resolves the name
// IID_IAccessible to a code stub, not to the id.
constexpr GUID kIAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Handles the messages of this thread until done() or 30 s have gone.
bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto giveUp = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > giveUp) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// The design density the run was started for (wine-window.sh --dpi).
int ExpectedDpi() {
    const char* dpi = std::getenv("NUMO_TEST_DPI");
    return dpi ? std::atoi(dpi) : 96;
}

std::wstring W(const char* cp932) {
    wchar_t out[128];
    const int n = MultiByteToWideChar(932, 0, cp932, -1, out, 128);
    return std::wstring(out, n > 0 ? n - 1 : 0);
}

TFont Font(int height, bool bold) {
    TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = height;
    font.Bold = bold;
    return font;
}

// The game's window, its labels with their design captions.
class GameLikeForm : public TForm {
public:
    using TForm::TForm;
    TLabel *kotae, *mondai, *time, *score, *label1, *label2;
    std::vector<std::string> typed;
    void CreateComponents() override {
        Caption = "ぬも";
        Left = 222;
        Top = 161;
        ClientWidth = 256;
        ClientHeight = 257;
        BorderStyle = bsDialog;
        Font = ::Font(-12, false);
        KeyPreview = true;
        OnKeyPress = [this](TObject*, char& key) { typed.push_back(std::string(1, key)); };
        auto label = [this](int left, int top, int width, int height, const char* caption, TAlignment a, int font,
                            bool bold) {
            auto* l = new TLabel(this);
            l->Left = left;
            l->Top = top;
            l->Width = width;
            l->Height = height;
            l->SetCaptionAtDesign(caption);
            l->Alignment = a;
            l->SetVisibleAtDesign(top == 240);  // only the high score shows at the start
            if (font != -12) {
                l->ParentFont = false;
                l->Font = ::Font(font, bold);
            }
            return l;
        };
        kotae = label(200, 104, 11, 20, "0", taLeftJustify, -20, true);
        mondai = label(128, 104, 66, 20, "10+10=", taLeftJustify, -20, true);
        time = label(184, 8, 66, 20, "LBtime", taRightJustify, -20, true);
        score = label(8, 8, 94, 20, "LBSCORE", taLeftJustify, -20, true);
        label1 = label(64, 32, 136, 30, "おしまい！", taLeftJustify, -30, false);
        label2 = label(200, 240, 54, 12, "ハイスコア", taRightJustify, -12, false);
    }
};

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        app_.Initialize();
        app_.SetTitle("ぬも");
        app_.CreateForm(form_);
        window_ = reinterpret_cast<HWND>(form_->Handle());
        ASSERT_TRUE(window_);
    }
    void TearDown() override { TForm::Free(form_); }
    TApplication app_;
    GameLikeForm* form_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(Win32Window, IsADialogFrameWithTheTitleTheClientSizeAndThePlaceOfTheDesign) {
    form_->Show();
    wchar_t title[16] = {};
    GetWindowTextW(window_, title, 16);
    EXPECT_EQ(std::wstring(title), L"\u306C\u3082");  // ぬも
    RECT client;
    GetClientRect(window_, &client);
    const double scale = ExpectedDpi() / 96.0;
    EXPECT_EQ(client.right, static_cast<int>(256 * scale + 0.5));
    EXPECT_EQ(client.bottom, static_cast<int>(257 * scale + 0.5));
    RECT outer;
    GetWindowRect(window_, &outer);
    EXPECT_EQ(outer.left, 222);
    EXPECT_EQ(outer.top, 161);
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
}

// The boxes the labels take at load and for the game's captions: the same pixels as the
// Qt build measures for them (tests/window and a run of the Linux build), whatever the
// screen's density.
TEST_F(Win32Window, LabelsTakeTheBoxesTheyTakeOnLinux) {
    const struct {
        TLabel* label;
        int left, width, height;
    } atLoad[] = {
        {form_->kotae, 200, 11, 20}, {form_->mondai, 128, 66, 20}, {form_->time, 185, 65, 20},
        {form_->score, 8, 94, 20},   {form_->label1, 64, 136, 30}, {form_->label2, 201, 53, 12},
    };
    for (TLabel* l : {form_->kotae, form_->mondai, form_->time, form_->score, form_->label1}) l->Show();
    for (const auto& b : atLoad) {
        SCOPED_TRACE(b.label->Caption());
        EXPECT_EQ(b.label->Left, b.left);
        EXPECT_EQ(b.label->Width, b.width);
        EXPECT_EQ(b.label->Height, b.height);
    }
    const struct {
        TLabel* label;
        const char* caption;
        int width, height;
    } captions[] = {
        {form_->time, "時間：60", 75, 20}, {form_->time, "時間：5", 64, 20},         {form_->score, "IQ：123", 65, 20},
        {form_->score, "", 7, 20},         {form_->label2, "ハイスコア：0", 65, 12}, {form_->label2, "ab", 12, 12},
        {form_->label2, "a&b", 12, 12},    {form_->label2, "a&b&", 12, 12},          {form_->label2, "a&&b", 19, 12},
        {form_->label2, "", 4, 12},
    };
    for (const auto& c : captions) {
        c.label->SetCaption(c.caption);
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.label->Width, c.width);
        EXPECT_EQ(c.label->Height, c.height);
        // The right-aligned ones keep their right edge.
        if (c.label == form_->time) {
            EXPECT_EQ(c.label->Left + c.label->Width, 250);
        } else if (c.label == form_->label2) {
            EXPECT_EQ(c.label->Left + c.label->Width, 254);
        } else {
            EXPECT_EQ(c.label->Left, 8);
        }
    }
}

// What the window hands the key-press handler for each character message.
TEST_F(Win32Window, EveryTypedCharacterReachesTheHandlerAsItsCodePage932Bytes) {
    form_->Show();
    const struct {
        std::vector<WPARAM> units;
        LPARAM repeats;
        std::vector<std::string> bytes;
    } cases[] = {
        {{L'7'}, 1, {"7"}},
        {{13}, 1, {"\r"}},
        {{8}, 1, {"\b"}},
        {{L' '}, 1, {" "}},
        {{27}, 1, {"\x1b"}},
        {{L'5'}, 3, {"5", "5", "5"}},     // held: every repeat counts
        {{0x3042}, 1, {"\x82", "\xA0"}},  // あ from an input method
        {{0xFF11}, 1, {"\x82", "\x50"}},  // a full-width digit is no digit
        {{0xD83D, 0xDE00}, 1, {"?"}},     // no CP932 form, one character
        {{L'\t'}, 1, {}},                 // moves the focus
        {{0x7F}, 1, {"\b"}},              // Ctrl+Backspace
    };
    for (const auto& c : cases) {
        form_->typed.clear();
        for (WPARAM unit : c.units) PostMessageW(window_, WM_CHAR, unit, c.repeats);
        // A marker after the case: everything before it has been handled once it arrives.
        PostMessageW(window_, WM_CHAR, L'#', 1);
        ASSERT_TRUE(PumpUntil([&] { return !form_->typed.empty() && form_->typed.back() == "#"; }));
        form_->typed.pop_back();
        EXPECT_EQ(form_->typed, c.bytes) << "first unit " << c.units[0];
    }
}

TEST_F(Win32Window, ATimerTicksOnTheWindowsThreadUntilItIsSwitchedOff) {
    auto* timer = new TTimer(form_);
    timer->SetEnabledAtDesign(false);
    timer->Interval = 30;
    int ticks = 0;
    const DWORD thread = GetCurrentThreadId();
    bool sameThread = true;
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        sameThread = sameThread && GetCurrentThreadId() == thread;
    };
    timer->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(sameThread);
    timer->SetEnabled(false);
    const int stopped = ticks;
    PumpUntil([] { return false; }, 1);
    EXPECT_EQ(ticks, stopped);
    // On again after off: it ticks again; freeing it stops it for good.
    timer->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return ticks > stopped; }));
    delete timer;
    const int freed = ticks;
    PumpUntil([] { return false; }, 1);
    EXPECT_EQ(ticks, freed);
}

// What a screen reader gets from the window: the shown labels and the picture, in reading
// order, named as they are drawn.
TEST_F(Win32Window, ScreenReadersReadTheShownLabelsAndThePictureAsDrawn) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    auto* picture = new TImage(form_);  // drawn last, read by its place
    picture->Width = 20;
    picture->Height = 20;
    form_->Show();
    form_->label2->SetCaption("ハイスコア：&1");
    form_->time->Show();
    form_->time->SetCaption("時間：60");
    IAccessible* client = nullptr;
    const HRESULT got = AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                                   reinterpret_cast<void**>(&client));
    ASSERT_TRUE(SUCCEEDED(got)) << std::hex << got;
    LONG count = 0;
    EXPECT_EQ(client->get_accChildCount(&count), S_OK);
    auto name = [&](LONG id) {
        VARIANT child;
        VariantInit(&child);
        child.vt = VT_I4;
        child.lVal = id;
        BSTR text = nullptr;
        std::wstring out;
        if (client->get_accName(child, &text) == S_OK && text) out = text;
        SysFreeString(text);
        return out;
    };
    auto role = [&](LONG id) {
        VARIANT child, r;
        VariantInit(&child);
        child.vt = VT_I4;
        child.lVal = id;
        client->get_accRole(child, &r);
        return r.lVal;
    };
    // The picture at 0,0 (no picture loaded: no name), LBtime at the top, Label2 at the bottom.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(role(1), ROLE_SYSTEM_GRAPHIC);
    EXPECT_EQ(name(1), L"");
    EXPECT_EQ(name(2), W("時間：60"));
    EXPECT_EQ(role(2), ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(name(3), W("ハイスコア：1"));  // without its "&"
    EXPECT_EQ(name(CHILDID_SELF), L"\u306C\u3082");
    // Hidden: no longer read.
    form_->time->Hide();
    EXPECT_EQ(client->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(name(2), W("ハイスコア：1"));
    client->Release();
    CoUninitialize();
}

// The labels that announce: what changes while they show is raised as one alert for each
// event, which a screen reader reads from the object the event names.
std::vector<std::wstring> gAlerts;

void CALLBACK OnAlert(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    IAccessible* alert = nullptr;
    VARIANT self;
    VariantInit(&self);
    if (FAILED(
            AccessibleObjectFromEvent(window, static_cast<DWORD>(object), static_cast<DWORD>(child), &alert, &self)) ||
        !alert)
        return;
    BSTR name = nullptr;
    VARIANT role;
    VariantInit(&role);
    alert->get_accRole(self, &role);
    if (alert->get_accName(self, &name) == S_OK && name && role.lVal == ROLE_SYSTEM_ALERT) gAlerts.push_back(name);
    SysFreeString(name);
    alert->Release();
}

TEST_F(Win32Window, AnnouncingLabelsRaiseOneAlertAnEventWithWhatTheyShow) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    gAlerts.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, OnAlert,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    form_->mondai->Announce = true;
    form_->label1->Announce = true;
    form_->Show();
    // Hidden: nothing is said.
    form_->mondai->SetCaption("1+2=");
    // One event shows both: one alert with both texts, in the order they changed.
    form_->mondai->Show();
    form_->label1->SetCaption("おしまい！");
    form_->label1->Show();
    ASSERT_TRUE(PumpUntil([] { return !gAlerts.empty(); }));
    form_->mondai->SetCaption("IQ：&3");
    ASSERT_TRUE(PumpUntil([] { return gAlerts.size() >= 2; }));
    form_->time->Show();  // one that does not announce
    form_->time->SetCaption("時間：0");
    PumpUntil([] { return false; }, 1);
    EXPECT_EQ(gAlerts, (std::vector<std::wstring>{W("1+2= おしまい！"), W("IQ：3")}));
    UnhookWinEvent(hook);
    CoUninitialize();
}

// What a player by ear needs beyond the changes: the window's first screen with its hint,
// the same question twice in a row, and only the seconds a label names.
TEST_F(Win32Window, AnnouncingLabelsGreetRepeatAndSayOnlyTheCaptionsTheyName) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    gAlerts.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, OnAlert,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    form_->Hint = "キーをおすと はじまるよ！";
    form_->label2->Announce = true;  // shown at the start
    form_->mondai->Announce = true;
    form_->time->Announce = true;
    form_->time->AnnouncedCaptions = {"時間：10", "時間：3"};
    form_->Show();
    ASSERT_TRUE(PumpUntil([] { return gAlerts.size() >= 1; }));
    form_->mondai->SetCaption("1+3=");
    form_->mondai->Show();
    ASSERT_TRUE(PumpUntil([] { return gAlerts.size() >= 2; }));
    form_->mondai->SetCaption("1+3=");
    ASSERT_TRUE(PumpUntil([] { return gAlerts.size() >= 3; }));
    form_->time->SetCaption("時間：11");
    form_->time->Show();
    form_->time->SetCaption("時間：10");
    ASSERT_TRUE(PumpUntil([] { return gAlerts.size() >= 4; }));
    form_->time->SetCaption("時間：9");
    form_->time->SetCaption("時間：9");
    PumpUntil([] { return false; }, 1);
    EXPECT_EQ(gAlerts, (std::vector<std::wstring>{W("ハイスコア キーをおすと はじまるよ！"), W("1+3="), W("1+3="),
                                                  W("時間：10")}));
    UnhookWinEvent(hook);
    CoUninitialize();
}

// The same read by another program, as a screen reader does it.
TEST_F(Win32Window, AnotherProgramReadsTheSameNames) {
    form_->Show();
    form_->label2->SetCaption("ハイスコア：&&7");
    form_->mondai->Show();
    form_->mondai->SetCaption("3+4=");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring reader(self);
    reader = reader.substr(0, reader.find_last_of(L"\\/") + 1) + L"win32_a11y_reader.exe";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + reader + L"\"";
    ASSERT_TRUE(CreateProcessW(reader.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(writeEnd);
    // The reader's questions come to this thread's window: keep handling them.
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 60));
    std::string out;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(readEnd);
    EXPECT_EQ(code, 0u) << out;
    // mondai, then Label2, in reading order, each a static text; UTF-8 lines in text mode.
    EXPECT_EQ(out, "41\t3+4=\r\n41\t\xE3\x83\x8F\xE3\x82\xA4\xE3\x82\xB9\xE3\x82\xB3\xE3\x82\xA2\xEF\xBC\x9A&7\r\n");
}

// A second start in the game folder brings the running game's window to the front.
TEST_F(Win32Window, ASecondStartInTheFolderBringsTheWindowForward) {
    wchar_t base[MAX_PATH], folder[MAX_PATH], before[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    GetTempFileNameW(base, L"nmo", 0, folder);
    DeleteFileW(folder);
    ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
    GetCurrentDirectoryW(MAX_PATH, before);
    SetCurrentDirectoryW(folder);
    EXPECT_TRUE(app_.ClaimGameFolder());
    form_->Show();
    // Another window in front of it.
    HWND other = CreateWindowExW(0, L"Static", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(other);
    EXPECT_TRUE(PumpUntil([&] {
        SetForegroundWindow(other);
        return GetForegroundWindow() == other;
    }));
    // The window manager's own focus change comes after; it must not undo what follows.
    PumpUntil([] { return false; }, 2);
    ASSERT_EQ(GetForegroundWindow(), other);
    {
        forms::GameFolderClaim second(".", [] { ADD_FAILURE() << "the second start is not asked"; });
        EXPECT_EQ(second.outcome(), forms::GameFolderClaim::Forwarded);
    }
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window_; }));
    DestroyWindow(other);
    SetCurrentDirectoryW(before);
}

// ---- the boxes, read by another thread as a screen reader or a test program would ------

struct SeenBox {
    std::wstring title;
    std::vector<std::pair<std::wstring, std::wstring>> children;  // class, text
    bool icon = false;
    RECT rect{};
};

HWND FindBox(int seconds = 30) {
    const auto giveUp = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < giveUp) {
        HWND box = FindWindowW(L"#32770", L"\u306C\u3082");
        if (box && IsWindowVisible(box)) return box;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

SeenBox Read(HWND box) {
    SeenBox seen;
    wchar_t text[256];
    GetWindowTextW(box, text, 256);
    seen.title = text;
    GetWindowRect(box, &seen.rect);
    EnumChildWindows(
        box,
        [](HWND child, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<SeenBox*>(p);
            wchar_t cls[64], t[256];
            GetClassNameW(child, cls, 64);
            GetWindowTextW(child, t, 256);
            if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && std::wstring(cls) == L"Static")
                s->icon = true;
            else if (IsWindowVisible(child))
                s->children.emplace_back(cls, t);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    return seen;
}

// Runs show on this thread while another thread reads the box it opens and then closes it
// with answer (a WM_COMMAND id, or 0 for the close box).
template <class Show>
auto WithBox(Show show, WPARAM answer, SeenBox& seen) {
    std::atomic<bool> found{false};
    std::thread reader([&] {
        HWND box = FindBox();
        if (!box) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // laid out in WM_INITDIALOG
        seen = Read(box);
        found = true;
        if (answer)
            PostMessageW(box, WM_COMMAND, answer, 0);
        else
            PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    auto result = show();
    reader.join();
    EXPECT_TRUE(found);
    return result;
}

TEST_F(Win32Window, TheQuestionnaireHasItsTextTwoButtonsNoIconAndGivesEachAnswer) {
    const struct {
        WPARAM answer;
        TModalResult result;
    } answers[] = {{IDYES, mrYes}, {IDNO, mrNo}, {IDCANCEL, mrNo} /* Esc */, {0, mrNone} /* close box */};
    for (const auto& a : answers) {
        SeenBox seen;
        const TModalResult result = WithBox([] { return MessageDlg("計算すき？", {mbYes, mbNo}); }, a.answer, seen);
        EXPECT_EQ(result, a.result) << a.answer;
        EXPECT_EQ(seen.title, L"\u306C\u3082");
        EXPECT_FALSE(seen.icon);
        using Child = std::pair<std::wstring, std::wstring>;
        EXPECT_EQ(seen.children,
                  (std::vector<Child>{
                      {L"Static", W("計算すき？")}, {L"Button", W("はい(&Y)")}, {L"Button", W("いいえ(&N)")}}));
        // In the middle of the screen's free area.
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_NEAR((seen.rect.left + seen.rect.right) / 2, (work.left + work.right) / 2, 1);
        EXPECT_NEAR((seen.rect.top + seen.rect.bottom) / 2, (work.top + work.bottom) / 2, 1);
    }
}

TEST_F(Win32Window, TheReplyBoxGivesOkHoweverItIsClosed) {
    for (WPARAM answer : {WPARAM(IDOK), WPARAM(IDCANCEL), WPARAM(0)}) {
        SeenBox seen;
        EXPECT_EQ(WithBox([] { return MessageDlg("そうだよね！", {mbOK}); }, answer, seen), mrOk);
        using Child = std::pair<std::wstring, std::wstring>;
        EXPECT_EQ(seen.children, (std::vector<Child>{{L"Static", W("そうだよね！")}, {L"Button", L"OK"}}));
        EXPECT_FALSE(seen.icon);
    }
}

TEST_F(Win32Window, AFailingHandlerEndsInTheErrorBoxAndTheProgramGoesOn) {
    form_->Show();
    const struct {
        std::function<void()> fail;
        const char* text;
    } failures[] = {
        {[] { throw Exception("ファイル .\\dat\\stat.bmp は開けません"); }, "ファイル .\\dat\\stat.bmp は開けません."},
        {[] { throw Exception("'abc' is not a valid integer value"); }, "'abc' is not a valid integer value."},
        {[] { throw std::bad_alloc(); }, "メモリが不足しています."},
        {[] { throw 42; }, "不明なエラーが発生しました."},
    };
    for (const auto& f : failures) {
        SeenBox seen;
        bool after = false;
        WithBox(
            [&] {
                Dispatch([&] {
                    f.fail();
                    after = true;
                });
                return 0;
            },
            IDOK, seen);
        EXPECT_FALSE(after);
        EXPECT_EQ(seen.title, L"\u306C\u3082");
        EXPECT_TRUE(seen.icon);
        bool textSeen = false;
        for (const auto& child : seen.children) textSeen = textSeen || child.second == W(f.text);
        EXPECT_TRUE(textSeen) << f.text;
    }
    // A key that fails in its handler: the box, then the next key is handled.
    int keys = 0;
    form_->OnKeyPress = [&](TObject*, char& key) {
        ++keys;
        if (key == '1') throw Exception("x");
    };
    SeenBox seen;
    WithBox(
        [&] {
            PostMessageW(window_, WM_CHAR, L'1', 1);
            PumpUntil([&] { return keys == 1; });
            return 0;
        },
        IDOK, seen);
    PostMessageW(window_, WM_CHAR, L'2', 1);
    EXPECT_TRUE(PumpUntil([&] { return keys == 2; }));
}

}  // namespace
