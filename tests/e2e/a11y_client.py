#!/usr/bin/python3
# What a screen reader reads of the game and hears of its changes, on the real
# accessibility bus, while real keys are typed (xdotool).
#
#   a11y_client.py play|error-box|orca-play RECORD|heard LOG RECORD
#
# play       the questionnaire (its text and buttons) answered with Y, the reply box
#            closed with Return, the start screen, one question answered right, the
#            seconds counting down, the end of play.
# error-box  the error box of a missing save file (its text and its button), then the
#            start screen as start-up left it.
# orca-play RECORD
#            a whole play while Orca listens (a11y.sh orca-play): the announcements read as
#            a caching client reads them, what was pressed and announced kept in RECORD.
# heard LOG RECORD
#            what Orca's debug log says it spoke and brailled over that play, checked, and
#            the figures of key to utterance.
#
# Prints "ok: ..." for each check passed and exits 1 at the first that fails.
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TITLE = "ぬも"


def say(text):
    print(text, flush=True)


def fail(text):
    say("FAIL: " + text)
    if EVENTS:
        say("events heard last:")
        for event in EVENTS[-40:]:
            say("  %(type)s %(role)s %(name)r detail1=%(detail1)s data=%(data)r description=%(description)r" % event)
    sys.exit(1)


def pump(seconds):
    """Lets events come in for this long."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.01)


def wait_for(seconds, what, probe):
    """Pumps events until probe() gives something true, and returns it."""
    end = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # an object gone while it was read: ask again
            found = None
        if found:
            return found
        if time.monotonic() > end:
            fail("waited %ss for %s" % (seconds, what))
        pump(0.1)


def press(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True, timeout=20)


# --- the tree ---------------------------------------------------------------------------

def game():
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clearCache()
    for app in desktop:
        if app is not None and app.name == "numo":
            app.clearCache()
            return app
    return None


def role(acc):
    return acc.getRoleName()


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def windows(kind):
    """The game's windows of this role now showing."""
    app = game()
    if app is None:
        return []
    found = []
    for w in app:
        if w is None:
            continue
        w.clearCache()
        if role(w) == kind and showing(w):
            found.append(w)
    return found


def descendants(acc):
    for child in acc:
        if child is None:
            continue
        child.clearCache()
        yield child
        yield from descendants(child)


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def children(frame):
    """The window's controls as read: (role, name), the announcement left out."""
    frame.clearCache()
    found = []
    for child in frame:
        child.clearCache()
        if role(child) != "notification":
            found.append((role(child), child.name))
    return found


def announcement_child(frame):
    """The announcement among the window's children, read afresh: its text, or None."""
    frame.clearCache()
    for child in frame:
        child.clearCache()
        if role(child) == "notification" and child.childCount == 1:
            child[0].clearCache()
            return child[0].name
    return None


# --- events ---------------------------------------------------------------------------

EVENTS = []


def on_event(event):
    try:
        source = event.source
        kind = role(source)
        announced = kind == "label" and role(source.parent) == "notification"
        EVENTS.append({
            "type": event.type,
            "role": kind,
            "name": source.name,
            "detail1": event.detail1,
            "description": source.description,
            "data": event.any_data if isinstance(event.any_data, (str, int)) else None,
            # What a client that keeps what it was told reads of an announcement as it
            # handles it: its child's name from libatspi's cache, never cleared here, which
            # only a change of name told before lets it read anew.
            "text": source[0].name if kind == "notification" and source.childCount == 1 else None,
            "announced": announced,
            "at": time.monotonic(),
            "wall": time.time(),
        })
    except Exception as error:  # noqa: BLE001 - a source gone before it was read
        EVENTS.append({"type": event.type, "role": "", "name": "", "detail1": 0, "data": None, "description": "",
                       "text": None, "error": str(error), "at": time.monotonic(), "wall": time.time()})


LISTENED = [
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:text-changed",
    "object:children-changed",
    "object:state-changed:showing",
    "object:state-changed:focused",
]


def listen():
    for kind in LISTENED:
        pyatspi.Registry.registerEventListener(on_event, kind)


def events_of(kind, role_name=None):
    return [e for e in EVENTS if e["type"].startswith(kind) and (role_name is None or e["role"] == role_name)]


def label_names_heard():
    """The names labels were given, in order, by their name-change events."""
    return [e["name"] for e in events_of("object:property-change:accessible-name", "label") if not e.get("announced")]


def announcement_events():
    """Announcements as they came: a notification showing, or taking the focus with a new
    screen."""
    return [e for e in EVENTS if e["role"] == "notification" and e["detail1"] and
            (e["type"].startswith("object:state-changed:showing") or e["type"].startswith("object:state-changed:focused"))]


def announcements():
    return [e["text"] for e in announcement_events()]


# --- the boxes ----------------------------------------------------------------------------

def read_box(kinds):
    """The first of the game's boxes showing: (box, its texts, its buttons as (name, key))."""
    def probe():
        for kind in kinds:
            for box in windows(kind):
                texts = [d.name for d in descendants(box) if role(d) == "label" and d.name]
                buttons = []
                for d in descendants(box):
                    if role(d) == "push button":
                        action = d.queryAction()
                        buttons.append((d.name, action.getKeyBinding(0) if action.nActions else ""))
                if texts and buttons:
                    return box, texts, buttons
        return None
    return wait_for(20, "a box among %s" % kinds, probe)


def expect_box(kinds, text, buttons):
    box, texts, found = read_box(kinds)
    if box.name != TITLE:
        fail("the box is called %r, not %r" % (box.name, TITLE))
    if texts != [text]:
        fail("the box reads %r, not [%r]" % (texts, text))
    if found != buttons:
        fail("the box's buttons are %r, not %r" % (found, buttons))
    # A screen reader says a dialog's short text only as its description.
    if role(box) == "dialog" and box.description != text:
        fail("the dialog's description is %r, not its text %r" % (box.description, text))
    # Keys go to the box only once the window manager has given it the focus.
    wait_for(10, "the box to be active", lambda: box.getState().contains(pyatspi.STATE_ACTIVE))
    say("ok: %s %r reads %r with buttons %r" % (role(box), box.name, text, found))
    return box


def await_gone(box, what):
    def gone():
        try:
            box.clearCache()
            return not showing(box)
        except Exception:  # noqa: BLE001 - the box's object is gone from the bus
            return True
    wait_for(15, what + " to close", gone)


# --- the main window --------------------------------------------------------------------

def main_frame():
    def probe():
        frames = [f for f in windows("frame") if f.name == TITLE]
        return frames[0] if frames else None
    return wait_for(20, "the main window on the bus", probe)


def child_named(frame, role_name, pattern):
    frame.clearCache()
    for child in frame:
        child.clearCache()
        if role(child) == role_name and re.fullmatch(pattern, child.name):
            return child
    return None


def expect_children(frame, wanted, what):
    found = wait_for(10, "%s: %r" % (what, wanted), lambda: children(frame) == wanted and children(frame))
    say("ok: %s: %r" % (what, found))


def expect_place(frame, acc, left, top, what, right=None):
    """acc stands at (left, top) in the client area, or with its right edge at right."""
    fx, fy, _, _ = extents(frame)
    x, y, w, h = extents(acc)
    if right is not None:
        if (x + w - fx, y - fy) != (right, top):
            fail("%s ends at %d,%d of the window, not %d,%d" % (what, x + w - fx, y - fy, right, top))
    elif (x - fx, y - fy) != (left, top):
        fail("%s stands at %d,%d of the window, not %d,%d" % (what, x - fx, y - fy, left, top))
    if w <= 0 or h <= 0:
        fail("%s has no size (%dx%d)" % (what, w, h))
    return w, h


def start_screen(frame, high_score, picture):
    expect_children(frame, [("image", picture), ("label", high_score)], "the start screen")
    fx, fy, fw, fh = extents(frame)
    if (fw, fh) != (256, 257):
        fail("the main window's box is %dx%d, not 256x257" % (fw, fh))
    pic = child_named(frame, "image", re.escape(picture))
    if extents(pic) != (fx, fy, 256, 257):
        fail("the picture's box is %r, not the client area %r" % (extents(pic), (fx, fy, 256, 257)))
    label = child_named(frame, "label", re.escape(high_score))
    w, h = expect_place(frame, label, None, 240, "the high score", right=254)
    if not 8 <= h <= 20:
        fail("the high score is %d px high, not one line of 12 px text" % h)
    text = label.queryText()
    if text.getText(0, -1) != high_score:
        fail("the high score's text reads %r" % text.getText(0, -1))
    say("ok: the start screen: %r at its place (%dx%d), the picture %r over the client area" % (high_score, w, h, picture))
    # When the window came up it was introduced: the high score and what starts play.
    greeting = high_score + " キーをおすと はじまるよ！"
    wait_for(10, "the start screen's announcement %r (have %r)" % (greeting, announcement_child(frame)),
             lambda: announcement_child(frame) == greeting)
    say("ok: the start screen announced as %r" % greeting)


def play():
    question = expect_box(["dialog"], "計算すき？", [("はい(Y)", "Alt+Y"), ("いいえ(N)", "Alt+N")])
    press("y")
    await_gone(question, "the questionnaire")
    reply = expect_box(["dialog"], "そうだよね！", [("OK", "")])
    press("Return")
    await_gone(reply, "the reply box")

    frame = main_frame()
    wait_for(10, "the main window to have the focus", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))
    start_screen(frame, "ハイスコア：-1", "手をふるぬもの絵")

    # The first key starts play: the play picture and labels, the first question spoken.
    listen()
    pump(0.5)
    EVENTS.clear()
    press("a")
    frame = main_frame()
    wait_for(10, "the play labels", lambda: child_named(frame, "label", r"\d+\+\d+="))
    expect_children_like(frame, [("image", r"黒板とチョークを持つぬもの絵"), ("label", r""), ("label", r"時間：(60|59)"),
                                 ("label", r"\d+\+\d+="), ("label", r""), ("label", r"ハイスコア：-1")], "the play screen")
    mondai = child_named(frame, "label", r"\d+\+\d+=")
    first = mondai.name
    expect_place(frame, mondai, 128, 104, "the question")
    answer_box = [c for c in frame if c is not None and role(c) == "label" and c.name == ""]
    expect_place(frame, answer_box[-1], 200, 104, "the answer")
    expect_place(frame, answer_box[0], 8, 8, "the score")
    wait_for(10, "the first question to be announced", lambda: first in announcements())
    if not any(e["name"] == "黒板とチョークを持つぬもの絵" for e in events_of("object:property-change:accessible-name", "image")):
        fail("no name change came for the play picture: %r" % events_of("object:property-change:accessible-name"))
    shown = [e["name"] for e in events_of("object:state-changed:showing", "label") if e["detail1"]]
    if first not in shown:
        fail("the question's label was not reported showing: %r" % shown)
    added = events_of("object:children-changed:add", "frame")
    if len(added) < 4:
        fail("the frame reported %d children added for the four play labels" % len(added))
    say("ok: play started: question %r announced, picture renamed, labels shown and added" % first)

    # One answer typed digit by digit: each digit heard on the answer's label; Return
    # scores, draws a new question and announces it.
    a, b = map(int, re.fullmatch(r"(\d+)\+(\d+)=", first).groups())
    digits = str(a + b)
    EVENTS.clear()
    for i, digit in enumerate(digits):
        press(digit)
        wait_for(5, "the answer to read %r" % digits[: i + 1], lambda: digits[: i + 1] in label_names_heard())
    inserted = [e["data"] for e in events_of("object:text-changed:insert", "label")]
    if digits[-1] not in inserted and digits not in inserted:
        fail("no text-insert event carried the typed digits: %r" % inserted)
    EVENTS.clear()
    press("Return")
    wait_for(5, "the score to read IQ：1", lambda: "IQ：1" in label_names_heard())
    # The new score goes with the new question, in one message.
    second = wait_for(10, "a new question announced with the score",
                      lambda: [n[len("IQ：1 "):] for n in announcements() if re.fullmatch(r"IQ：1 \d+\+\d+=", n)])[0]
    if second not in label_names_heard() and second != first:
        fail("the new question %r was announced but its label's name did not change" % second)
    wait_for(5, "the answer to be emptied", lambda: "" in label_names_heard())
    say("ok: answered %s: heard %r, then the new question %r" % (digits, label_names_heard(), second))

    # The seconds count down, each heard on the time label.
    EVENTS.clear()
    wait_for(5, "two ticks of the countdown", lambda: len([n for n in label_names_heard() if n.startswith("時間：")]) >= 2)
    ticks = [int(n[3:]) for n in label_names_heard() if n.startswith("時間：")]
    if any(later != earlier - 1 for earlier, later in zip(ticks, ticks[1:])):
        fail("the seconds did not count down one by one: %r" % ticks)
    say("ok: the seconds count down: %r" % ticks)

    # The end: "おしまい！" and the score spoken as one message; the play labels that go
    # are gone from the tree.
    wait_for(90, "the end of play to be announced", lambda: "おしまい！ IQ：1" in announcements())
    expect_children_like(frame, [("image", r"黒板とチョークを持つぬもの絵"), ("label", r"時間：0"), ("label", r"おしまい！"),
                                 ("label", r"IQ：1"), ("label", r"ハイスコア：-1")], "the end screen")
    expect_place(frame, child_named(frame, "label", r"おしまい！"), 64, 32, "おしまい！")
    removed = events_of("object:children-changed:remove", "frame")
    if len(removed) < 2:
        fail("the frame reported %d children removed for the score and the answer" % len(removed))
    say("ok: the end screen, announced as %r" % "おしまい！ IQ：1")


def expect_children_like(frame, wanted, what):
    def probe():
        found = children(frame)
        if len(found) != len(wanted):
            return None
        for (r, n), (wr, wn) in zip(found, wanted):
            if r != wr or not re.fullmatch(wn, n):
                return None
        return found
    found = wait_for(10, "%s: %r (have %r)" % (what, wanted, children(frame)), probe)
    say("ok: %s: %r" % (what, found))


def error_box():
    box = expect_box(["alert", "dialog"], "ファイル .\\dat\\sav.dat は開けません.", [("OK", "")])
    press("Return")
    await_gone(box, "the error box")
    frame = main_frame()
    start_screen(frame, "ハイスコア", "手をふるぬもの絵")


# --- a whole play with Orca listening -------------------------------------------------------

MEASURE = os.environ.get("NUMO_A11Y_MEASURE") == "1"
QUESTION = re.compile(r"(?:IQ：(\d+) )?(\d+)\+(\d+)=")
TIME = re.compile(r"時間：(\d+)")


def review(marks, what):
    """Orca's flat review as a player asks for it with Num Lock off: the current line (KP_8)
    and the five below it (KP_9). What it shows then is read from its log afterwards."""
    marks.append({"at": time.time(), "what": what})
    for key in ["KP_Up"] + ["KP_Prior"] * 5:
        press(key)
        pump(0.4)
    pump(2.5)  # for an Orca that lags behind
    marks.append({"at": time.time(), "what": what + " done"})


def orca_play(record):
    """The whole play with real keys while Orca listens, as its debug log will tell: the
    start screen reviewed; the first key; the first question answered wrong (the same
    question comes again); the play reviewed; then two answers of three right until the end;
    the end screen reviewed. Each announcement is read as a client that keeps what it was
    told reads it, and checked against the screen read afresh. What was pressed and
    announced goes to RECORD as JSON, for the check of what Orca said."""
    import json
    frame = main_frame()
    wait_for(30, "the main window to have the focus", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))
    listen()
    pump(2)  # Orca says the window and its start screen
    marks, submits = [], []
    review(marks, "start")
    EVENTS.clear()
    marks.append({"at": time.time(), "what": "first key"})
    press("a")
    seen = 0

    def fresh_question():
        label = wait_for(10, "the question's label", lambda: child_named(frame, "label", r"\d+\+\d+="))
        return label.name

    def announced(what, prefix=""):
        """Waits for an announcement read (from the cache) as the screen, read afresh, says
        it should be: prefix and the question; or for the end of play. A client that
        handles its events late reads each one's text as it is by then, so announcements
        read otherwise (the seconds, or a text that has moved on) are passed over; a stale
        cache never reads right, and the wait runs out."""
        nonlocal seen
        read = []
        if MEASURE:
            # Figures only, of a build that may announce otherwise or not at all.
            found = None
            wait_until = time.monotonic() + 3
            while found is None and time.monotonic() < wait_until:
                pump(0.05)
                found = announcement_events()[seen:] or None
            if found:
                seen = len(announcement_events())
            done = child_named(frame, "label", r"おしまい！")
            return "おしまい！ IQ：%d" % score if done else "?"
        end = time.monotonic() + 30
        while True:
            events = wait_for(max(1, end - time.monotonic()), "%s (read so far: %r)" % (what, read),
                              lambda: announcement_events()[seen:] or None)
            seen += 1
            text = events[0]["text"] or ""
            read.append(text)
            if text.startswith("おしまい！"):
                return text
            if TIME.fullmatch(text):
                continue
            # Once play has ended there is no question to read; its end comes next.
            now = child_named(frame, "label", r"\d+\+\d+=")
            if now is not None and text == prefix + now.name:
                return text
            if time.monotonic() > end:
                fail("waited 30s for %s: a caching client read %r, the screen says %r" %
                     (what, read, prefix + now.name if now else "no question"))

    score = 0
    first = announced("the first question announced")
    if MEASURE:
        first = fresh_question()
    if first != "6+7=":
        fail("the first question is %r, not the 6+7= of the fixed seed: was the clock fixed?" % first)
    score, count, question = 0, 0, first
    while True:
        a, b = map(int, QUESTION.fullmatch(question).groups()[1:])
        right = count % 3 != 0
        answer = str(a + b if right else a + b + 1)
        # As fast as a quick player, two answers a second: faster, Orca falls behind and
        # drops what it has queued, which no player could make it do.
        if submits:
            pump(max(0, submits[-1]["at"] + 0.5 - time.time()))
        press(*answer, "Return")
        submits.append({"at": time.time(), "right": right, "question": question})
        count += 1
        score += right
        text = announced("the announcement after answer %d (%s)" % (count, "right" if right else "wrong"),
                         "IQ：%d " % score if right else "")
        if text.startswith("おしまい！"):
            # The last answer may have come in after the end, and counted for nothing.
            if text not in ("おしまい！ IQ：%d" % score, "おしまい！ IQ：%d" % (score - right)):
                fail("the end was announced as %r with %d right" % (text, score))
            submits.pop()
            break
        submits[-1]["announced"] = text
        if MEASURE:
            question = fresh_question()
            continue
        if count == 1:
            # The seed asks 6+7= again only while 57 s or more are left, the first three
            # seconds of play; a machine too slow for that has other questions.
            seconds = int(TIME.fullmatch(child_named(frame, "label", r"時間：\d+").name).group(1))
            if text != first and seconds >= 57:
                fail("the wrong first answer was followed by %r, not the same question %r again" % (text, first))
            if text == first:
                say("ok: the same question %r announced again after a wrong answer" % text)
            else:
                say("NOTE: the first answer came with %d s left, too late for the seed's repeated question" % seconds)
                submits[0]["late"] = True
            review(marks, "play")
        question = QUESTION.fullmatch(text).group(2) + "+" + QUESTION.fullmatch(text).group(3) + "="
    say("%s%d answers, %d right" % ("" if MEASURE else "ok: every announcement read right from the cache; ", count, score))
    pump(1)
    review(marks, "end")
    seconds = [e["text"] for e in announcement_events() if TIME.fullmatch(e["text"] or "")]
    say("seconds announced on the bus: %r" % seconds)
    with open(record, "w", encoding="utf-8") as out:
        json.dump({"marks": marks, "submits": submits, "score": score}, out, ensure_ascii=False)


def stamp(line):
    """The wall-clock time of an Orca debug line (HH:MM:SS.ffffff of today), or None."""
    m = re.match(r"(\d\d):(\d\d):(\d\d\.\d+) - ", line)
    if not m:
        return None
    h, mi, sec = int(m.group(1)), int(m.group(2)), float(m.group(3))
    t = time.localtime()
    return time.mktime((t.tm_year, t.tm_mon, t.tm_mday, h, mi, 0, 0, 0, -1)) + sec


def heard(log, record):
    """What Orca said and brailled over the play recorded, checked, with the figures."""
    import json
    import statistics
    with open(record, encoding="utf-8") as f:
        play = json.load(f)
    spoken, brailled = [], []
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.search(r"SPEECH OUTPUT: '([^']*)'", line)
            if m and stamp(line):
                # Orca ends some utterances with a full stop of its own, and logs a
                # notification's role and its text as two when it pauses between them.
                text = m.group(1)
                text = text[:-1] if text.endswith(".") else text
                if spoken and spoken[-1][1] == "notification" and stamp(line) - spoken[-1][0] < 0.05:
                    spoken[-1] = (spoken[-1][0], "notification " + text)
                else:
                    spoken.append((stamp(line), text))
            m = re.search(r"BRAILLE LINE:  '([^']*)'", line)
            if m and stamp(line):
                brailled.append((stamp(line), m.group(1)))
    # The answers' keys as Orca had them from the desktop, before the game did.
    with open(log, encoding="utf-8", errors="replace") as f:
        submits = [float(m.group(1)) for block in f.read().split("KEYBOARD_EVENT:")
                   if "type=ATSPI_KEY_PRESSED_EVENT" in block and re.search(r"event_string=\((Return|space)\)", block)
                   for m in [re.search(r"\btime=([\d.]+)", block)] if m]
    marks = {m["what"]: m["at"] for m in play["marks"]}
    start = marks["first key"]
    said = [(t, u) for t, u in spoken if t >= start]
    notes = [(t, u[len("notification "):]) for t, u in said if u.startswith("notification ")]
    end = [t for t, u in notes if u.startswith("おしまい！")]
    if not end:
        fail("Orca never said the end of play: %r" % [u for _, u in said][-20:])
    in_play = [(t, u) for t, u in said if t <= end[0]]
    say("Orca said %d things from the first key to the end, %d of them announcements" %
        (len(in_play), len([1 for t, u in notes if t <= end[0]])))
    if MEASURE:
        figures(submits, notes, in_play)
        return

    # Every announcement the client saw, in order, spoken; the repeated question twice.
    expected = [play["submits"][0]["question"]] + [s["announced"] for s in play["submits"] if "announced" in s]
    at = 0
    for text in expected:
        while at < len(notes) and notes[at][1] != text:
            at += 1
        if at == len(notes):
            fail("Orca did not say the announcement %r in its place; it said %r" % (text, [u for _, u in notes]))
        at += 1
    if [u for _, u in notes[:2]] != [expected[0]] * 2 and not play["submits"][0].get("late"):
        fail("the repeated question was not said twice: %r" % [u for _, u in notes[:3]])
    # The score after right answers only: what was said after each answer.
    for s in play["submits"]:
        if "announced" in s and s["announced"].startswith("IQ：") != s["right"]:
            fail("after a %s answer Orca said %r" % ("right" if s["right"] else "wrong", s["announced"]))
    # The seconds at the chosen moments, each once, and never otherwise.
    seconds = [int(TIME.fullmatch(u).group(1)) for _, u in notes if TIME.fullmatch(u)]
    if seconds != [10, 3, 2, 1]:
        fail("Orca announced the seconds %r, not at 10, 3, 2 and 1" % seconds)
    say("ok: Orca said every question, the repeated one twice, the score after right answers only, "
        "the seconds at %r" % seconds)
    # Every announcement on the braille line, as it was said.
    for t, u in notes:
        if not any(t - 0.5 <= bt <= t + 3 and u in line for bt, line in brailled):
            fail("the announcement %r (at %.3f) never reached the braille line" % (u, t))
    say("ok: all %d announcements on the braille line" % len(notes))
    # Flat review follows the screen without a toggle: the lines it shows (on the braille
    # line; this Orca logs no speech for them) are those of the screen of the moment.
    def reviewed(what):
        until = min([marks[what + " done"] + 0.5] + [m["at"] for m in play["marks"] if m["at"] > marks[what + " done"]])
        return " | ".join(line for t, line in brailled if marks[what] <= t <= until)
    checks = [("start", [r"手をふるぬもの絵", r"ハイスコア：-1"], "黒板"),
              ("play", [r"黒板とチョークを持つぬもの絵", r"時間：\d+", r"\d+\+\d+="], "手をふる"),
              ("end", [r"おしまい！", r"IQ：\d+", r"時間：0"], "手をふる")]
    for what, wanted, unwanted in checks:
        lines = reviewed(what)
        if not all(re.search(w, lines) for w in wanted) or unwanted in lines:
            fail("flat review of the %s screen showed %r, not %r" % (what, lines, wanted))
        say("ok: flat review of the %s screen: %r" % (what, lines))
    figures(submits, notes, in_play)


def figures(submits, notes, in_play):
    """Key to utterance: from each answer's Return, as Orca had it, to the announcement it
    said next, if it said one before the next answer."""
    import statistics
    delays = []
    for key, following in zip(submits, submits[1:] + [float("inf")]):
        after = [t for t, u in notes if key <= t < following and not TIME.fullmatch(u)]
        if after:
            delays.append((after[0] - key) * 1000)
    delays.sort()
    if delays:
        p90 = delays[min(len(delays) - 1, int(round(0.9 * (len(delays) - 1))))]
        say("figures: key to utterance over %d of %d answers: median %.0f ms, p90 %.0f ms; %d utterances in the play" %
            (len(delays), len(submits), statistics.median(delays), p90, len(in_play)))


if __name__ == "__main__":
    scenario = sys.argv[1] if len(sys.argv) > 1 else "play"
    if scenario == "orca-play":
        orca_play(sys.argv[2])
    elif scenario == "heard":
        heard(sys.argv[2], sys.argv[3])
        sys.exit(0)
    else:
        {"play": play, "error-box": error_box}[scenario]()
    say("ok: %s read from the bus" % scenario)
