#pragma once
// A small form library: the application object, a form, labels, a picture control, a
// hidden text box and a timer. The game sees only these classes; the window system (Qt on
// Linux, User32 and GDI on Windows) stays behind them.
// Every text here is CP932 bytes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/Exception.h"

class TCanvas;  // the drawing surface a form hands its controls while it paints
class TForm;

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// Runs one event handler. A failure is caught here and shown in the error box; the
// program then goes on with the next event. Every event of the library comes through it.
void Dispatch(const std::function<void()>& handler);

// A component belongs to its owner, which frees it. A component freed early leaves its
// owner first, so it is never freed twice.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::vector<TComponent*>& Components() const { return components_; }

    // Called once on every component when its form has been built from its layout.
    virtual void Loaded() {}

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

// Colours as 0xRRGGBB.
using TColor = std::uint32_t;
constexpr TColor clBtnFace = 0xF0F0F0;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = 0x000000;

// Height below 0 is the character height in pixels (cell height less internal leading),
// above 0 the cell height.
struct TFont {
    std::string Name;
    int Height = -12;
    bool Bold = false;
    TColor Color = clWindowText;
};

enum TAlignment { taLeftJustify, taRightJustify };

// Something with a place on its form. Controls draw in the order they were created.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int Left = 0, Top = 0, Width = 0, Height = 0;

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void SetVisibleAtDesign(bool value) { visible_ = value; }

    TForm* Form() const { return form_; }
    virtual void Paint(TCanvas&) {}

protected:
    void Invalidate();
    virtual void Shown() {}

private:
    TForm* form_;
    bool visible_ = true;
};

// A label sizes itself to its text: one line in its own font, no margin; an empty text
// measures as one space. A right-aligned label keeps its right edge.
// "&" underlines the next character and is not drawn; "&&" draws one "&".
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    void SetCaptionAtDesign(const std::string& value) { caption_ = value; }

    TAlignment Alignment = taLeftJustify;
    bool AutoSize = true;
    TColor Color = clWhite;
    bool Transparent = false;
    bool ParentFont = true;
    TFont Font;  // used when ParentFont is false
    // Screen readers are told this label's caption whenever it is shown or set while
    // shown, the same caption again included, as news the player should hear at once, not
    // only find when looking; and when its window first comes up, if it is shown then.
    bool Announce = false;
    // When not empty, only these captions are announced: a label that changes often is
    // heard at the moments that matter, not at every change.
    std::vector<std::string> AnnouncedCaptions;

    void Loaded() override;
    void Paint(TCanvas& canvas) override;
    const TFont& EffectiveFont() const;

protected:
    void Shown() override;

private:
    void AdjustBounds();
    std::string caption_;
    int anchorRight_ = 0;
    bool measured_ = false;  // the bounds fit the caption
};

// A decoded picture, ready to draw: 0xAARRGGBB pixels, rows from the top.
struct TBitmapData {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
};

class TPicture {
public:
    explicit TPicture(TControl* owner) : owner_(owner) {}
    // Reads a picture file; on failure raises an Exception with the loader's message and
    // keeps the picture it had. A file of zero bytes gives an empty picture.
    void LoadFromFile(const std::string& FileName);
    const TBitmapData* Graphic() const { return graphic_.get(); }
    // The name of the file the picture shown was read from; empty before the first load.
    const std::string& FileName() const { return fileName_; }

private:
    TControl* owner_;
    std::shared_ptr<const TBitmapData> graphic_;
    std::string fileName_;
};

// Draws its picture at its own size from the top-left corner, cut at its box.
class TImage : public TControl {
public:
    explicit TImage(TComponent* AOwner);
    TPicture* const Picture;
    ~TImage() override;
    void Paint(TCanvas& canvas) override;
    // What screen readers call each picture, by the file name it was read from. A picture
    // without one, or none shown, has no name.
    std::map<std::string, std::string> Descriptions;
    std::string Description() const;
};

// The hidden multi-line text box that holds the line list. Never drawn, never focused.
class TMemo : public TControl {
public:
    explicit TMemo(TComponent* AOwner);
    std::string Text;  // lines joined by CR LF
};

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    unsigned Interval = 1000;
    TNotifyEvent OnTimer;
    bool Enabled() const { return enabled_; }
    // Switching on fails with "タイマーを取得できません" when no timer can be had.
    void SetEnabled(bool value);
    void SetEnabledAtDesign(bool value) { enabled_ = value; }
    void Loaded() override {
        if (enabled_) SetEnabled(true);
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool enabled_ = true;
};

enum TFormBorderStyle { bsSizeable, bsDialog };

// A top-level window. The layout is built by CreateComponents(); then every component is
// Loaded(), then OnCreate runs, all before the window is first shown.
class TForm : public TComponent {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    std::string Caption;
    int Left = 0, Top = 0;  // outer top-left corner on the screen
    int ClientWidth = 0, ClientHeight = 0;
    TFormBorderStyle BorderStyle = bsSizeable;
    TColor Color = clBtnFace;
    TFont Font;
    bool KeyPreview = false;

    // What screen readers say when the window first comes up, after the captions of its
    // announcing labels that are shown: what the player needs to know that no label says.
    std::string Hint;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TKeyPressEvent OnKeyPress;

    // The window's id (Qt's, the X11 window on a Linux desktop; the HWND on Windows); it
    // exists from the start of OnCreate on.
    std::uintptr_t Handle() const;

    void Show();
    void Hide();
    void Close();
    void Invalidate();

    // Builds the form: layout, Loaded(), OnCreate. Called by TApplication::CreateForm.
    void Build();

    // Runs OnDestroy while the form and all its components still exist, then frees it.
    static void Free(TForm* form);

    // Delivers one typed character (one CP932 byte) as the keyboard would.
    void KeyPress(char key);

    struct Impl;
    Impl* impl() const { return impl_.get(); }

protected:
    virtual void CreateComponents() = 0;

private:
    std::unique_ptr<Impl> impl_;
    bool destroying_ = false;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Prepares the toolkit; the command line is not looked at.
    void Initialize();
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& value);

    // One game per game folder, the current directory. True when this copy may run
    // there: it then holds the folder until it ends (however it ends) and comes to the
    // front when another copy is started in it. False when a copy already runs there:
    // that one has been brought to the front or, where it could not be reached, a box
    // has said that it runs; the caller then ends without touching a file. Nothing is
    // created in the folder either way. Needs Initialize and the title first.
    bool ClaimGameFolder();

    // Allocates the form, assigns it to Reference, then builds it. The first form made is
    // the main form: closing it ends Run().
    template <class T>
    void CreateForm(T*& Reference) {
        T* form = new T(this);
        Reference = form;
        if (!mainForm_) mainForm_ = form;
        form->Build();
    }

    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and handles events until it is closed; then hides and frees it.
    void Run();

    // The application's icon (task bar, task switcher), from the bytes of a BMP file.
    void SetIcon(const std::string& bmpBytes);

private:
    friend class TForm;  // a main form freed on its own leaves the application
    std::string title_;
    TForm* mainForm_ = nullptr;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

extern TApplication* Application;
