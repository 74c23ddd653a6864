#include "framework/PendingPicture.h"
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QMainWindow>
#include <QtTest>

#include <atomic>

using namespace testing_support;
using framework::PendingPicture;
using framework::PicturePtr;

// Templates are decoded lazily or by workers; whichever comes first, each is made exactly once and every
// reader sees the same picture.
class PendingPictureTest : public QObject {
    Q_OBJECT
private slots:
    void madeOnceWhetherWorkerOrReaderComesFirst() {
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> made{0};
            auto picture = std::make_shared<framework::Picture>(SolidImage(3, 3, Qt::red));
            PendingPicture pending = PendingPicture::Deferred([&made, picture] {
                ++made;
                return picture;
            });
            if (round % 2) PendingPicture::StartDeferred();
            QCOMPARE(pending.Get(), picture);
            QCOMPARE(pending.Get(), picture);
            PendingPicture::StartDeferred();
            QThreadPool::globalInstance()->waitForDone();
            QCOMPARE(made.load(), 1);
        }
    }

    void noneStaysNone() {
        PendingPicture pending = PendingPicture::Deferred([] { return PicturePtr(); });
        QVERIFY(!pending.Get());
        QVERIFY(!PendingPicture().Get());
    }

    // The window shows template 0 at once and has the others decoded once its first frame is on screen,
    // without anyone asking for them.
    void remainingTemplatesDecodeAfterTheFirstFrame() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();  // built-in templates
        QCOMPARE(window->zestaw.size(), std::size_t(5));
        QCOMPARE(framework::Picture::OpenFromAppCount("w0"), 1);
        QCOMPARE(framework::Picture::OpenFromAppCount("w4"), 0);

        QVERIFY(QTest::qWaitForWindowExposed(window->Frame()));
        QTRY_COMPARE(framework::Picture::OpenFromAppCount("w4"), 1);
        QThreadPool::globalInstance()->waitForDone();
        for (const char* name : {"w1", "w2", "w3"}) QCOMPARE(framework::Picture::OpenFromAppCount(name), 1);
        QVERIFY(window->zestaw[4].Get());
        QCOMPARE(framework::Picture::OpenFromAppCount("w4"), 1);
        QVERIFY(dialogs->messages.empty());
    }
};

QTEST_MAIN(PendingPictureTest)
#include "tst_pending_picture.moc"
