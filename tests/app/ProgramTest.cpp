// The game itself, started as a player starts it, where there is no desktop to show it on.
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace {

struct GameRun {
    bool ended = false;
    int exitCode = -1;
    QString stderrText;
};

// Starts the game in a game folder with the environment changed as given (an empty value
// removes the variable) and waits for it to end, for at most a few seconds.
GameRun RunGame(const std::vector<std::pair<QString, QString>>& changes, int waitMs = 20000) {
    ScratchDir folder;
    std::filesystem::create_directory(folder / "dat");
    WriteFile(folder / "dat/stat.bmp", Bmp24(8, 8, 0x3366CC));
    WriteFile(folder / "dat/numo.bmp", Bmp24(8, 8, 0x22AA44));
    WriteFile(folder / "dat/sav.dat", "0\r\n0\r\n0\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    for (const auto& [name, value] : changes)
        if (!value.isEmpty()) environment.insert(name, value);
    QProcess game;
    game.setProcessEnvironment(environment);
    game.setWorkingDirectory(QString::fromStdString(folder.path()));
    game.start(QStringLiteral(NUMO_GAME_BINARY), {});
    GameRun run;
    if (!game.waitForStarted()) return run;
    run.ended = game.waitForFinished(waitMs);
    if (!run.ended) {
        game.kill();
        game.waitForFinished();
    } else {
        run.exitCode = game.exitStatus() == QProcess::NormalExit ? game.exitCode() : 128 + game.exitCode();
    }
    run.stderrText = QString::fromUtf8(game.readAllStandardError());
    return run;
}

// An X display number that nothing listens on.
QString UnusedDisplay() {
    for (int n = 65000; n < 65500; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + QString::number(n);
    return ":65535";
}

TEST(Program, WithoutADesktopSaysInOneLineWhatIsMissingAndEndsWithOne) {
    const QString unused = UnusedDisplay();
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> changes;
        QString why;
    } cases[] = {
        {"no display at all", {}, "DISPLAY and WAYLAND_DISPLAY are empty"},
        {"X asked for, no DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is empty"},
        {"a DISPLAY nobody answers", {{"DISPLAY", unused}}, "the display DISPLAY=" + unused + " cannot be reached"},
        {"X asked for, a DISPLAY nobody answers",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", unused}},
         "the display DISPLAY=" + unused + " cannot be reached"},
        {"a platform Qt does not have",
         {{"QT_QPA_PLATFORM", "nowhere"}},
         "the platform QT_QPA_PLATFORM=nowhere could not be started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GameRun run = RunGame(c.changes);
        ASSERT_TRUE(run.ended) << "the game should have ended at once";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.stderrText.toStdString(),
                  ("numo: the game needs a graphical desktop, and " + c.why + "\n").toStdString());
    }
}

TEST(Program, OnAPlatformThatNeedsNoDisplayStillStarts) {
    // The offscreen platform needs no desktop: the game comes up and waits for its player,
    // and is still there when the test stops it.
    const GameRun run = RunGame({{"QT_QPA_PLATFORM", "offscreen"}}, 5000);
    EXPECT_FALSE(run.ended) << "exit " << run.exitCode << ": " << run.stderrText.toStdString();
    EXPECT_FALSE(run.stderrText.contains("graphical desktop"));
}

}  // namespace
