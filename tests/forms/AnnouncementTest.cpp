// What the form library announces to a screen reader, and how: the events a listener on
// the accessibility bus is sent, in order, with what it reads when each comes. Runs where
// Qt's bridge to the bus is on (on_a11y_bus.sh), as it is when a screen reader listens.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QFocusEvent>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Accessible.h"
#include "Fonts.h"
#include "forms/Forms.h"
#include "forms/QtAccess.h"

namespace {

class NewsForm : public TForm {
public:
    explicit NewsForm(TComponent* owner) : TForm(owner) {}
    TLabel* top = nullptr;     // announces
    TLabel* below = nullptr;   // does not, until a test says so
    TLabel* hidden = nullptr;  // not shown at first

protected:
    void CreateComponents() override {
        Caption = "ぬも";
        ClientWidth = 256;
        ClientHeight = 257;
        BorderStyle = bsDialog;
        Font.Name = "ＭＳ Ｐゴシック";
        Font.Height = -12;
        top = new TLabel(this);
        top->Left = 10;
        top->Top = 8;
        top->SetCaptionAtDesign("top");
        top->Announce = true;
        below = new TLabel(this);
        below->Left = 10;
        below->Top = 200;
        below->SetCaptionAtDesign("下の字");
        hidden = new TLabel(this);
        hidden->Left = 10;
        hidden->Top = 100;
        hidden->SetCaptionAtDesign("見えない");
        hidden->SetVisibleAtDesign(false);
    }
};

// The texts here are CP932, as everywhere in the game.
QString U(const char* cp932) { return forms::ToQString(cp932); }

// What a listener is told, as it would read it when told: the object's role and name,
// and for an announcement the text it holds.
struct Told {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    QString text;  // an announcement's message, read from its child
    QAccessible::Id id;
};
std::vector<Told> g_told;
void Listen(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    Told told{event->type(), iface->role(), iface->text(QAccessible::Name), QString(), QAccessible::uniqueId(iface)};
    if (iface->role() == QAccessible::Notification && iface->childCount() == 1)
        told.text = iface->child(0)->text(QAccessible::Name);
    g_told.push_back(told);
}

bool IsAnnouncement(const Told& told) {
    return told.role == QAccessible::Notification &&
           (told.type == QAccessible::ObjectShow || told.type == QAccessible::Focus);
}

class Announcing : public testing::Test {
protected:
    void SetUp() override {
        // The bridge comes on once it has found the bus, a moment after Qt started.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
        old_ = QAccessible::installUpdateHandler(Listen);
        g_told.clear();
    }
    void TearDown() override {
        if (form_) TForm::Free(form_);
        QAccessible::installUpdateHandler(old_);
    }

    // Builds the form and brings its window up, with the focus, as a window manager would.
    void Open(const std::string& hint = "", const std::function<void()>& before = {}) {
        app_.CreateForm(form_);
        form_->Hint = hint;
        if (before) before();
        form_->Show();
        QWidget* widget = forms::FormWidget(*form_);
        QTRY_VERIFY_WITH_TIMEOUT(widget->isVisible(), 30000);
        QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(widget, &focusIn);
    }

    // The announcements made once the events so far are done.
    std::vector<Told> Announced() {
        QTest::qWait(50);
        std::vector<Told> announced;
        for (const Told& told : g_told)
            if (IsAnnouncement(told)) announced.push_back(told);
        g_told.clear();
        return announced;
    }
    std::vector<QString> Messages() {
        std::vector<QString> messages;
        for (const Told& told : Announced()) messages.push_back(told.text);
        return messages;
    }

    TApplication app_;
    NewsForm* form_ = nullptr;
    QAccessible::UpdateHandler old_ = nullptr;
};

TEST_F(Announcing, TheWindowComingUpIsToldItsAnnouncingLabelsShownThenItsHint) {
    app_.CreateForm(form_);
    form_->hidden->Announce = true;  // not shown: not said
    form_->below->Announce = true;
    form_->top->SetCaption("ハイスコア：-1");  // before the window is up: not said then
    QTest::qWait(50);
    for (const Told& told : g_told) EXPECT_FALSE(IsAnnouncement(told));
    delete form_;
    form_ = nullptr;
    Open("キーをおすと はじまるよ！", [this] {
        form_->below->Announce = true;
        form_->hidden->Announce = true;
    });
    // Opened anew: the captions at design, in reading order, then the hint; by the focus,
    // so that a screen reader says it after the window's name.
    std::vector<Told> greeted = Announced();
    ASSERT_EQ(greeted.size(), 1u);
    EXPECT_EQ(greeted[0].type, QAccessible::Focus);
    EXPECT_EQ(greeted[0].text, U("top 下の字 キーをおすと はじまるよ！"));
    // Once only: the window taking the focus again is not its coming up again.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(forms::FormWidget(*form_), &focusIn);
    EXPECT_TRUE(Announced().empty());
}

TEST_F(Announcing, EveryCaptionSetIsHeardTheSameOneAgainIncluded) {
    Open();
    EXPECT_EQ(Messages(), std::vector<QString>{"top"});
    form_->top->SetCaption("1+3=");
    EXPECT_EQ(Messages(), std::vector<QString>{"1+3="});
    // Nothing to draw, but a question asked again is a new question.
    form_->top->SetCaption("1+3=");
    EXPECT_EQ(Messages(), std::vector<QString>{"1+3="});
    form_->top->SetCaption("2+2=");
    EXPECT_EQ(Messages(), std::vector<QString>{"2+2="});
    // What one event changes is one message, in the order it was set; a label that does
    // not announce adds nothing, a hidden one nothing, and an empty caption nothing.
    form_->below->SetCaption("quiet");
    form_->hidden->Announce = true;
    form_->hidden->SetCaption("unseen");
    form_->below->Announce = true;
    form_->below->SetCaption("IQ：1");
    form_->top->SetCaption("2+2=");
    form_->below->SetCaption("");
    EXPECT_EQ(Messages(), std::vector<QString>{U("IQ：1 2+2=")});
    EXPECT_EQ(forms::LastAnnouncement(*form_), U("IQ：1 2+2="));
}

TEST_F(Announcing, ALabelWithChosenCaptionsIsHeardAtThoseOnly) {
    Open();
    Messages();
    form_->top->AnnouncedCaptions = {"10", "3", "2", "1"};
    std::vector<QString> heard;
    for (int seconds = 12; seconds >= 0; --seconds) {
        form_->top->SetCaption(std::to_string(seconds));
        for (const QString& message : Messages()) heard.push_back(message);
    }
    form_->top->SetCaption("1");  // again: still a chosen one
    for (const QString& message : Messages()) heard.push_back(message);
    EXPECT_EQ(heard, (std::vector<QString>{"10", "3", "2", "1", "1"}));
}

TEST_F(Announcing, TheTextIsToldChangedBeforeTheAnnouncementShowsAndIsItsChild) {
    Open();
    Messages();
    form_->top->SetCaption("4+34=");
    Messages();
    form_->top->SetCaption("5+3=");
    QTest::qWait(50);
    // The child's name change, then the notification showing with the child holding the
    // text: a listener that keeps what it was told reads the new question, and a screen
    // reader puts the child on the braille line. The notification has no name of its own
    // then, or the reader would take the child for a repeat of it and leave it out.
    std::vector<Told> told;
    for (const Told& t : g_told)
        if (IsAnnouncement(t) ||
            (t.type == QAccessible::NameChanged && t.name == "5+3=" && t.role == QAccessible::StaticText))
            told.push_back(t);
    ASSERT_EQ(told.size(), 3u);  // the question's own label, the announcement's text, the announcement
    EXPECT_EQ(told[1].type, QAccessible::NameChanged);
    EXPECT_EQ(told[2].type, QAccessible::ObjectShow);
    EXPECT_EQ(told[2].text, "5+3=");
    EXPECT_EQ(told[2].name, "");
    QAccessibleInterface* announcement = QAccessible::accessibleInterface(told[2].id);
    ASSERT_NE(announcement, nullptr);
    ASSERT_EQ(announcement->childCount(), 1);
    EXPECT_EQ(QAccessible::uniqueId(announcement->child(0)), told[1].id);
    EXPECT_EQ(announcement->child(0)->parent(), announcement);
    EXPECT_EQ(announcement->indexOfChild(announcement->child(0)), 0);
    EXPECT_EQ(announcement->child(0)->role(), QAccessible::StaticText);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(forms::FormWidget(*form_));
    EXPECT_EQ(announcement->parent(), window);
    // Not among the window's children: the tree shows each text once, and a stream of them
    // adds nothing there for a reader to follow.
    for (int i = 0; i < window->childCount(); ++i) EXPECT_NE(window->child(i), announcement);
    EXPECT_EQ(window->indexOfChild(announcement), -1);
}

TEST_F(Announcing, EachMessageKeepsItsTextForAReaderThatComesLate) {
    Open();
    Messages();
    // Two messages before a reader comes to the first: the seconds, then the next question.
    form_->top->SetCaption("時間：10");
    QTest::qWait(50);
    form_->top->SetCaption("28+36=");
    const std::vector<Told> told = Announced();
    ASSERT_EQ(told.size(), 2u);
    ASSERT_NE(told[0].id, told[1].id);
    EXPECT_EQ(QAccessible::accessibleInterface(told[0].id)->child(0)->text(QAccessible::Name), U("時間：10"));
    EXPECT_EQ(QAccessible::accessibleInterface(told[1].id)->child(0)->text(QAccessible::Name), "28+36=");
    // A few objects taken in turn, not a new one for every message.
    std::set<QAccessible::Id> used;
    for (int i = 0; i < 20; ++i) {
        form_->top->SetCaption(std::to_string(i));
        for (const Told& t : Announced()) used.insert(t.id);
    }
    EXPECT_GE(used.size(), 2u);
    EXPECT_LE(used.size(), 10u);
}

TEST_F(Announcing, ANewScreenIsToldWithTheFocusOnANewAnnouncement) {
    Open();
    Messages();
    form_->top->SetCaption("1+1=");
    const std::vector<Told> before = Announced();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].type, QAccessible::ObjectShow);
    // Controls shown or hidden make a new screen: its message takes the focus on an
    // announcement of its own, named by the message, which makes a screen reader read it
    // and review the window afresh.
    form_->hidden->Show();
    form_->top->SetCaption("2+2=");
    const std::vector<Told> screen = Announced();
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].type, QAccessible::Focus);
    EXPECT_EQ(screen[0].name, "2+2=");
    EXPECT_EQ(screen[0].text, "2+2=");
    EXPECT_NE(screen[0].id, before[0].id);
    EXPECT_TRUE(QAccessible::accessibleInterface(screen[0].id)->state().focused);
    EXPECT_FALSE(QAccessible::accessibleInterface(before[0].id)->state().focused);
    // The window's last child, after the controls, in the place of the screen's before: a
    // screen reader takes the focus only to an object among its parent's children.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(forms::FormWidget(*form_));
    EXPECT_EQ(window->child(window->childCount() - 1), QAccessible::accessibleInterface(screen[0].id));
    EXPECT_EQ(window->indexOfChild(QAccessible::accessibleInterface(screen[0].id)), window->childCount() - 1);
    EXPECT_EQ(window->indexOfChild(QAccessible::accessibleInterface(before[0].id)), -1);
    // The next message of that screen shows, without a name, on an object of its own; the
    // one of the screen keeps the focus.
    form_->top->SetCaption("3+3=");
    const std::vector<Told> next = Announced();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].type, QAccessible::ObjectShow);
    EXPECT_NE(next[0].id, screen[0].id);
    EXPECT_EQ(next[0].name, "");
    EXPECT_EQ(next[0].text, "3+3=");
    EXPECT_TRUE(QAccessible::accessibleInterface(screen[0].id)->state().focused);
    // Hiding makes a new screen too.
    form_->below->Hide();
    form_->top->SetCaption("end");
    const std::vector<Told> end = Announced();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].type, QAccessible::Focus);
    EXPECT_FALSE(QAccessible::accessibleInterface(screen[0].id)->state().focused);
    // The window itself taking the focus back takes it from the announcement.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(forms::FormWidget(*form_), &focusIn);
    EXPECT_FALSE(QAccessible::accessibleInterface(end[0].id)->state().focused);
}

}  // namespace
