#include <gtest/gtest.h>
#include <QApplication>

#include "forms/QtAccess.h"

// One QApplication for the whole test program, made before any test touches a widget.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    forms::UseFonts();  // text is drawn as the game draws it
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
