#include "framework/pictures/PendingPicture.h"
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QMainWindow>
#include <QtTest>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

using namespace testing_support;
using framework::PendingPicture;
using framework::ReducedPicture;
using framework::ReducedPicturePtr;

namespace {

ReducedPicturePtr Solid(QColor colour) {
    return ReducedPicture::Whole(std::make_shared<framework::Picture>(SolidImage(3, 3, colour)));
}

}  // namespace

// Templates are made lazily or by workers; whichever comes first, each is made exactly once and every
// reader sees the same picture. A making that fails in any way is no picture, never a reader stuck.
class PendingPictureTest : public QObject {
    Q_OBJECT
private slots:
    void madeOnceWhetherWorkerOrReaderComesFirst() {
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> made{0};
            const ReducedPicturePtr picture = Solid(Qt::red);
            auto make = [&made, picture] {
                ++made;
                return picture;
            };
            PendingPicture pending = round % 3 == 2 ? PendingPicture::Started(make) : PendingPicture::Deferred(make);
            if (round % 3 == 1) PendingPicture::StartDeferred();
            QCOMPARE(pending.Get(), picture);
            QCOMPARE(pending.Get(), picture);
            PendingPicture::StartDeferred();
            QThreadPool::globalInstance()->waitForDone();
            QCOMPARE(made.load(), 1);
        }
    }

    void noneStaysNone() {
        PendingPicture pending = PendingPicture::Deferred([] { return ReducedPicturePtr(); });
        QVERIFY(!pending.Get());
        QVERIFY(!PendingPicture().Get());
        QVERIFY(!PendingPicture::Ready(framework::PicturePtr()).Get());
    }

    // Whatever the making raises, on the reader's thread or on a worker: no picture, at once and again,
    // and the readers and the pool go on (an exception leaving a worker would end the process).
    void makingThatRaisesGivesNoPicture_data() {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<bool>("onWorker");
        for (const bool onWorker : {false, true}) {
            const char* where = onWorker ? "worker" : "reader";
            QTest::addRow("out of memory, %s", where) << 0 << onWorker;
            QTest::addRow("runtime error, %s", where) << 1 << onWorker;
            QTest::addRow("not even an exception, %s", where) << 2 << onWorker;
        }
    }

    void makingThatRaisesGivesNoPicture() {
        QFETCH(int, thrown);
        QFETCH(bool, onWorker);
        std::atomic<int> calls{0};
        const auto make = [thrown, &calls]() -> ReducedPicturePtr {
            ++calls;
            if (thrown == 0) throw std::bad_alloc();
            if (thrown == 1) throw std::runtime_error("dekoder");
            throw 7;
        };
        const PendingPicture pending = onWorker ? PendingPicture::Started(make) : PendingPicture::Deferred(make);
        if (onWorker) QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!pending.Get());
        // Every other reader, on any thread, is answered too, and nothing is made twice.
        std::thread other([&pending] { QVERIFY(!pending.Get()); });
        other.join();
        QVERIFY(!pending.Get());
        QCOMPARE(calls.load(), 1);

        const ReducedPicturePtr picture = Solid(Qt::green);
        QCOMPARE(PendingPicture::Started([picture] { return picture; }).Get(), picture);  // the pool still works
    }

    // Whoever waits to be told gets a worker to make a picture no one has started (a built-in template
    // before the first frame), is told once, after it is made, and at once when it is made already.
    void toldOnceMade() {
        for (const bool deferred : {true, false}) {
            const ReducedPicturePtr picture = Solid(Qt::green);
            std::atomic<bool> release{false};
            auto make = [&release, picture] {
                while (!release) std::this_thread::yield();
                return picture;
            };
            const PendingPicture pending = deferred ? PendingPicture::Deferred(make) : PendingPicture::Unstarted(make);
            std::atomic<int> told{0};
            std::atomic<bool> madeWhenTold{false};
            pending.WhenMade([&] {
                madeWhenTold = pending.IsMade() && pending.IfMade() == picture;
                ++told;
            });
            QVERIFY(!pending.IsMade());
            QVERIFY(!pending.IfMade());
            QCOMPARE(told.load(), 0);
            release = true;
            QTRY_COMPARE(told.load(), 1);
            QVERIFY(madeWhenTold);

            bool toldAtOnce = false;
            pending.WhenMade([&] { toldAtOnce = true; });
            QVERIFY(toldAtOnce);
            QThreadPool::globalInstance()->waitForDone();
            QCOMPARE(told.load(), 1);
        }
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
