// What the form library shows screen readers of a form, read through Qt's accessibility
// interfaces as the desktop's bridge reads them; and that nothing is sent while no
// assistive technology listens.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QTest>

#include <string>
#include <vector>

#include "Accessible.h"
#include "Fonts.h"
#include "TestFiles.h"
#include "forms/Forms.h"
#include "forms/QtAccess.h"

namespace {

// The controls are created in another order than they are read in, so a list in creation order
// would fail the tests.
class ReadForm : public TForm {
public:
    explicit ReadForm(TComponent* owner) : TForm(owner) {}
    TImage* pic = nullptr;
    TLabel* below = nullptr;  // drawn first, read last: it stands lower
    TLabel* hidden = nullptr;
    TLabel* marked = nullptr;  // right-aligned, with "&" markers
    TMemo* memo = nullptr;

protected:
    void CreateComponents() override {
        Caption = "ぬも";
        Left = 30;
        Top = 40;
        ClientWidth = 256;
        ClientHeight = 257;
        BorderStyle = bsDialog;
        Font.Name = "ＭＳ Ｐゴシック";
        Font.Height = -12;
        pic = new TImage(this);
        pic->Width = 256;
        pic->Height = 257;
        // Pairs of file name and spoken name. The fixture also writes c.bmp, which is left out
        // here to give a picture without a name.
        pic->Descriptions = {{"a.bmp", "はじめの絵"}, {"b.bmp", "あそぶ絵"}};
        below = new TLabel(this);
        below->Left = 10;
        below->Top = 200;
        below->SetCaptionAtDesign("下の字");
        hidden = new TLabel(this);
        hidden->Left = 10;
        hidden->Top = 100;
        hidden->SetCaptionAtDesign("見えない");
        hidden->SetVisibleAtDesign(false);
        marked = new TLabel(this);
        // With the width of 50 this puts the right edge at 250, which a test below relies on.
        marked->Left = 200;
        marked->Top = 8;
        marked->Width = 50;
        marked->Alignment = taRightJustify;
        // A doubled "&" stands for one and a single one is dropped, so this is expected to read
        // "A&Bc".
        marked->SetCaptionAtDesign("A&&B&c");
        memo = new TMemo(this);
    }
};

// Role and name are enough to compare a whole list of children in one expectation.
struct Child {
    QAccessible::Role role;
    QString name;
    bool operator==(const Child& other) const { return role == other.role && name == other.name; }
};

// Lets GoogleTest print the roles and names when two lists differ, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Child& child) {
    return out << "{" << int(child.role) << ", " << child.name.toStdString() << "}";
}

// Lists the children in the form's order and checks on the way that child and parent agree about
// each other. A null child is a failure but is skipped, so the rest can still be compared.
std::vector<Child> Children(QAccessibleInterface* form) {
    std::vector<Child> children;
    for (int i = 0; i < form->childCount(); ++i) {
        QAccessibleInterface* child = form->child(i);
        EXPECT_NE(child, nullptr) << "child " << i;
        if (!child) continue;
        EXPECT_EQ(form->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), form);
        children.push_back({child->role(), child->text(QAccessible::Name)});
    }
    return children;
}

// The texts here are CP932, as everywhere in the game.
QString U(const char* cp932) { return forms::ToQString(cp932); }

class Accessible : public testing::Test {
protected:
    // The pictures and the current directory come before the form, since tests load pictures by
    // bare file name. If an assertion fails here, GoogleTest skips the test's body but still runs
    // TearDown.
    void SetUp() override {
        scratch_.reset(new ScratchDir);
        WriteFile(*scratch_ / "a.bmp", Bmp24(4, 4, 0x336699));
        WriteFile(*scratch_ / "b.bmp", Bmp24(4, 4, 0x996633));
        WriteFile(*scratch_ / "c.bmp", Bmp24(4, 4, 0x999999));
        cwd_.reset(new CurrentDir(scratch_->path()));
        app_.CreateForm(form_);
        form_->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(forms::FormWidget(*form_)));
        // Qt keeps this interface and deletes it with the widget, so the tests just borrow it.
        iface_ = QAccessible::queryAccessibleInterface(forms::FormWidget(*form_));
        ASSERT_NE(iface_, nullptr);
    }
    // Undoes SetUp backwards: the form first, then the current directory, and last the folder it
    // was set to.
    void TearDown() override {
        TForm::Free(form_);
        cwd_.reset();
        scratch_.reset();
    }

    // Held by pointer so that SetUp and TearDown decide when these two begin and end.
    std::unique_ptr<ScratchDir> scratch_;
    std::unique_ptr<CurrentDir> cwd_;
    TApplication app_;
    ReadForm* form_ = nullptr;
    QAccessibleInterface* iface_ = nullptr;
};

TEST_F(Accessible, TheFormIsItsWindowWithTheShownControlsInReadingOrder) {
    EXPECT_EQ(iface_->role(), QAccessible::Window);
    EXPECT_EQ(iface_->text(QAccessible::Name), U("ぬも"));
    // The picture has no name until a picture is shown; the hidden label and the text
    // box are not there; the right-aligned label at the top is read before the one below.
    EXPECT_EQ(Children(iface_), (std::vector<Child>{{QAccessible::Graphic, ""},
                                                    {QAccessible::StaticText, "A&Bc"},
                                                    {QAccessible::StaticText, U("下の字")}}));

    // At top 100 it belongs between the labels at 8 and 200, so it must appear third and not at
    // the end.
    form_->hidden->Show();
    EXPECT_EQ(Children(iface_), (std::vector<Child>{{QAccessible::Graphic, ""},
                                                    {QAccessible::StaticText, "A&Bc"},
                                                    {QAccessible::StaticText, U("見えない")},
                                                    {QAccessible::StaticText, U("下の字")}}));
    // The two cases differ: a hidden label leaves the list, while one with an empty caption keeps
    // its place under an empty name.
    form_->below->Hide();
    form_->hidden->SetCaption("");
    EXPECT_EQ(Children(iface_),
              (std::vector<Child>{
                  {QAccessible::Graphic, ""}, {QAccessible::StaticText, "A&Bc"}, {QAccessible::StaticText, ""}}));
}

TEST_F(Accessible, ALabelStandsWhereItIsDrawnAndReadsAsDrawn) {
    QWidget* widget = forms::FormWidget(*form_);
    // Labels are placed relative to the form's client area, but interfaces answer in screen
    // coordinates, so the expected boxes are moved by this origin.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    struct Case {
        TLabel* label;
        QString text;
    } cases[] = {{form_->marked, "A&Bc"}, {form_->below, U("下の字")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QAccessibleInterface* label = nullptr;
        // Looks the label up by the text as drawn, without markers; the two texts differ, so there
        // is one match for each.
        for (int i = 0; i < iface_->childCount(); ++i)
            if (iface_->child(i)->text(QAccessible::Name) == c.text) label = iface_->child(i);
        ASSERT_NE(label, nullptr);
        const QRect box(origin + QPoint(c.label->Left, c.label->Top), QSize(c.label->Width, c.label->Height));
        EXPECT_EQ(label->rect(), box);
        // The lower label is given no width by the form, so this makes sure that the box compared
        // above is not an empty one.
        EXPECT_GT(box.width(), 0);
        // The same interface object is expected, not just an equal one.
        EXPECT_EQ(iface_->childAt(box.center().x(), box.center().y()), label);
        QAccessibleTextInterface* text = label->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->characterCount(), c.text.size());
        EXPECT_EQ(text->text(0, text->characterCount()), c.text);
        // The characters lie side by side inside the box, the first at the text's start.
        QRect first = text->characterRect(0), last = text->characterRect(text->characterCount() - 1);
        EXPECT_TRUE(box.contains(first.topLeft())) << first.x() << "," << first.y();
        EXPECT_LE(last.right(), box.right());
        EXPECT_LT(first.left(), last.left());
        // The way back from place to character: the middle of the last one in "A&Bc" must give
        // offset 3.
        EXPECT_EQ(text->offsetAtPoint(last.center()), text->characterCount() - 1);
        // The count itself is one past the last character and must give an invalid rectangle.
        EXPECT_FALSE(text->characterRect(text->characterCount()).isValid());
    }
    // The right-aligned label ends at its anchored edge.
    EXPECT_EQ(form_->marked->Left + form_->marked->Width, 250);
}

TEST_F(Accessible, ThePictureIsNamedByTheFileItWasReadFrom) {
    // Asks for the child anew at each call, so the name is the one after the latest load.
    auto pictureName = [&] { return iface_->child(0)->text(QAccessible::Name); };
    QAccessibleInterface* picture = iface_->child(0);
    ASSERT_EQ(picture->role(), QAccessible::Graphic);
    struct Case {
        const char* file;
        QString name;
    } cases[] = {{"a.bmp", U("はじめの絵")}, {"b.bmp", U("あそぶ絵")}, {"c.bmp", ""}};
    // The file without a description comes last, so its empty name shows that the name before it
    // was cleared.
    for (const Case& c : cases) {
        form_->pic->Picture->LoadFromFile(c.file);
        EXPECT_EQ(pictureName(), c.name) << c.file;
    }
    // Goes back to a picture with a name: after c.bmp the name is empty, and an empty name that
    // stayed empty would prove nothing.
    form_->pic->Picture->LoadFromFile("b.bmp");
    // A load that fails keeps the picture, and so its name.
    EXPECT_THROW(form_->pic->Picture->LoadFromFile("missing.bmp"), Exception);
    EXPECT_EQ(pictureName(), U("あそぶ絵"));
    ASSERT_NE(picture->imageInterface(), nullptr);
    // The image has the size of the bitmap in the file, 4 x 4, while the rectangle below is the
    // whole control.
    EXPECT_EQ(picture->imageInterface()->imageSize(), QSize(4, 4));
    EXPECT_EQ(picture->imageInterface()->imageDescription(), U("あそぶ絵"));
    EXPECT_EQ(picture->rect(), QRect(forms::FormWidget(*form_)->mapToGlobal(QPoint(0, 0)), QSize(256, 257)));
}

// Every event the form library would send, whoever asks.
std::vector<QAccessible::Event> g_sent;
// Qt takes a plain function pointer here, with no room for a test's own data, which is why the
// list is global.
void Record(QAccessibleEvent* event) { g_sent.push_back(event->type()); }

TEST_F(Accessible, NothingIsSentWhileNoAssistiveTechnologyListens) {
    // Where Qt's accessibility is already on, events would be expected, so the test stops instead
    // of blaming the library.
    ASSERT_FALSE(QAccessible::isActive());
    g_sent.clear();
    // The handler that was there is put back before the expectations, so it is restored whether or
    // not they fail.
    QAccessible::UpdateHandler old = QAccessible::installUpdateHandler(Record);
    form_->marked->Announce = true;
    form_->marked->SetCaption("changed");
    form_->hidden->Show();
    form_->below->Hide();
    form_->pic->Picture->LoadFromFile("a.bmp");
    QTest::qWait(20);  // announcements would go out once the event is done
    QAccessible::installUpdateHandler(old);
    // The text after the expectation is evaluated only when it fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(g_sent.empty()) << g_sent.size() << " events, the first of type " << int(g_sent.front());
    // The label was set to announce, so this shows that no message was kept either.
    EXPECT_EQ(forms::LastAnnouncement(*form_), QString());
}

TEST_F(Accessible, AControlThatGoesTakesItsInterfaceWithIt) {
    // The picture is 0, the label at the top 1 and the lower one 2; the hidden label has no index.
    QAccessibleInterface* label = iface_->child(2);
    ASSERT_NE(label, nullptr);
    // Taken before the delete, as the pointer must not be used afterwards. Finding the interface
    // by its id now is what gives the null below its meaning.
    const QAccessible::Id id = QAccessible::uniqueId(label);
    ASSERT_EQ(QAccessible::accessibleInterface(id), label);
    delete form_->below;
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    // The picture and the label at the top are left.
    EXPECT_EQ(iface_->childCount(), 2);
}

}  // namespace
