/*
 * Builds a window in a fresh TempHome with a DialogsScope and checks that zestaw has five entries,
 * tekst1 shows its default text, the settings folder exists, no message was recorded and the
 * rendered poster is 495 by 700.
 */
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace testing_support;

class SmokeTest : public QObject {
    Q_OBJECT
private slots:
    void windowOpensWithBuiltInTemplates() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        QCOMPARE(window->zestaw.size(), std::size_t(5));
        QCOMPARE(window->tekst1().Text(), std::string("Popraw tekst...."));
        QVERIFY(QDir(home.SettingsFolder()).exists());
        QVERIFY(dialogs->messages.empty());
        const QImage poster = RenderPoster(*window);
        QCOMPARE(poster.size(), QSize(495, 700));
    }
};

QTEST_MAIN(SmokeTest)
#include "tst_smoke.moc"
