// The bundled pictures: loaded on first use, held once loaded, asked for again while a load gives none.
#include "main_window/PictureResources.h"
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QMainWindow>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <stdexcept>

using namespace testing_support;

namespace {

std::atomic<int> plusLoads{0};
std::atomic<int> w2Loads{0};

// A bundle without "t_plus", whose "w2" cannot be read.
framework::PicturePtr DamagedBundle(const std::string& name) {
    if (name == "t_plus") {
        ++plusLoads;
        return nullptr;
    }
    if (name == "w2") {
        ++w2Loads;
        throw std::runtime_error("nieczytelny zasób");
    }
    return framework::Picture::OpenFromApp(name);
}

}  // namespace

class PictureResourcesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs first in this program: the getters hold nothing yet.
    void failedLoadIsTriedAgainAndTheWindowIsStillBuilt() {
        TempHome home;
        DialogsScope dialogs;
        SetBundleLoader(DamagedBundle);
        auto window = MakeWindow();  // no template files: the built-in set
        QVERIFY(QTest::qWaitForWindowExposed(window->Frame()));
        QTRY_COMPARE(framework::Picture::OpenFromAppCount("w4"), 1);
        QThreadPool::globalInstance()->waitForDone();

        // One try for each of the four canvases that show it; they show no backdrop.
        QCOMPARE(plusLoads.load(), 4);
        for (auto* canvas : {&window->powieksz1(), &window->powieksz2(), &window->powieksz3(), &window->powieksz4()})
            QVERIFY(!canvas->Backdrop());
        QVERIFY(window->pomniejsz1().Backdrop());

        // The built-in template that raised on a worker is an entry without a picture, in its place.
        QCOMPARE(window->zestaw.size(), std::size_t(5));
        QCOMPARE(w2Loads.load(), 1);
        QVERIFY(!window->zestaw[2].Get());
        for (std::size_t n : {0, 1, 3, 4}) QVERIFY(window->zestaw[n].Get());
        window->AktualnyWzor() = 2;
        QImage blank(window->wzor().Width(), window->wzor().Height(), QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        QCOMPARE(RenderPoster(*window), blank);
        QVERIFY(dialogs->messages.empty());

        // Once the bundle answers, the next request loads and holds.
        SetBundleLoader(nullptr);
        const framework::PicturePtr plus = t_plus();
        QVERIFY(plus);
        QVERIFY(t_plus() == plus);
        QCOMPARE(framework::Picture::OpenFromAppCount("t_plus"), 1);
        QVERIFY(w2());
        QCOMPARE(plusLoads.load(), 4);
    }
};

QTEST_MAIN(PictureResourcesTest)
#include "tst_picture_resources.moc"
