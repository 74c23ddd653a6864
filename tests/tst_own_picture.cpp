// The own picture away from the window's thread: a chosen or remembered picture is decoded on a worker and
// its PNG data are made there, results that come after a later change are dropped, a refused file says why,
// and quitting does not wait for picture work.
#include "main_window/okienko.h"
#include "shell/Startup.h"
#include "support/ChildProcess.h"
#include "support/PictureSamples.h"
#include "support/TestSupport.h"

#include "framework/pictures/PictureWorkProbe.h"
#include "framework/widgets/Application.h"
#include "framework/widgets/BusyCursor.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QMainWindow>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <mutex>
#include <sys/stat.h>

using namespace testing_support;
using framework::picture_testing::PictureWork;

namespace {

constexpr int kLargeWidth = 6000;
constexpr int kLargeHeight = 4000;

// A camera-sized photo as a JPEG: smooth gradients, so it is small on disk and quick to make.
QByteArray LargeJpeg() {
    QImage image(kLargeWidth, kLargeHeight, QImage::Format_RGB32);
    for (int y = 0; y < kLargeHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kLargeWidth; ++x) line[x] = qRgb(x * 255 / kLargeWidth, y * 255 / kLargeHeight, 90);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return buffer.data();
}

const QByteArray& LargeJpegBytes() {
    static const QByteArray bytes = LargeJpeg();
    return bytes;
}

struct Work {
    PictureWork kind;
    std::int64_t width, height;
    bool onWindowThread;
};

// Records every decode and encode with the thread it ran on, for the life of the object.
class WorkRecorder {
public:
    WorkRecorder() {
        framework::picture_testing::SetWorkHook([this](PictureWork kind, std::int64_t width, std::int64_t height) {
            const bool onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            std::lock_guard lock(mutex_);
            work_.push_back({kind, width, height, onWindowThread});
        });
    }
    ~WorkRecorder() { framework::picture_testing::SetWorkHook(nullptr); }

    // How often the large picture was worked on, on the window's thread and elsewhere.
    std::pair<int, int> Large(PictureWork kind) {
        std::lock_guard lock(mutex_);
        std::pair<int, int> counts{0, 0};
        for (const Work& w : work_)
            if (w.kind == kind && w.width == kLargeWidth && w.height == kLargeHeight)
                ++(w.onWindowThread ? counts.first : counts.second);
        return counts;
    }

private:
    std::mutex mutex_;
    std::vector<Work> work_;
};

// A timer on the window's thread that notes the longest gap between its ticks.
class TickWatch {
public:
    TickWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
        });
        timer_.start(1);
        clock_.start();
    }
    qint64 LongestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

void Choose(okienko& window, RecordingDialogs& dialogs, const QString& path) {
    dialogs.fileAnswers.push_back(path.toStdString());
    window.wlasny().Push();
}

QSize Size(const framework::PicturePtr& picture) {
    return picture ? QSize(int(picture->Width()), int(picture->Height())) : QSize();
}

// Child scenario: a layout remembered, then a large picture chosen and the program quit while it is being
// decoded ("decoding"), or once it is decoded and its PNG encoding runs ("encoding"); by the button koniec
// or the window's close button. A marker file says whether the encoding got to its end.
int QuitWhilePictureWorkRuns(const QString& scenario, int argc, char** argv) {
    const QString markers = qEnvironmentVariable("OWN_PICTURE_MARKERS");
    const bool duringDecoding = scenario.contains("decoding");
    static okienko* window = nullptr;
    const auto quit = [how = scenario.section('-', 2)] {
        if (how == "koniec") window->koniec().Push();
        else window->Frame()->close();
    };
    framework::picture_testing::SetWorkHook([markers, duringDecoding, quit](PictureWork kind, std::int64_t width,
                                                                            std::int64_t) {
        if (width != kLargeWidth) return;
        if (kind == PictureWork::Encode) QFile(markers + "/encoded").open(QIODevice::WriteOnly);
        else if (!duringDecoding) QMetaObject::invokeMethod(qApp, quit, Qt::QueuedConnection);
    });
    auto dialogs = std::make_unique<RecordingDialogs>();
    dialogs->fileAnswers.push_back((markers + "/duze.jpg").toStdString());
    framework::SetDialogs(std::move(dialogs));
    return framework::RunApplication(argc, argv, NewAppInstance, [duringDecoding, quit] {
        window = okienko_instance().get();
        window->wlasny_obrazek = std::make_shared<framework::Picture>(SolidImage(7, 5, Qt::darkGreen));
        window->TextLine(1).SetText("zapamiętane");
        window->zapamietaj().Push();
        QTimer::singleShot(0, [duringDecoding, quit] {
            window->wlasny().Push();
            if (!duringDecoding) return;
            QThread::msleep(50);  // the decoding has begun (it takes far longer than that)
            quit();
        });
    });
}

int ChildMain(const QString& scenario, int argc, char** argv) {
    if (scenario.startsWith("quit-")) return QuitWhilePictureWorkRuns(scenario, argc, argv);
    return 3;
}

}  // namespace

class OwnPictureTest : public QObject {
    Q_OBJECT
private slots:
    // Work a test left on the workers ends before the next test begins.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void largePictureIsWorkedOnAwayFromTheWindowThread() {
        TempHome home;
        DialogsScope dialogs;
        const QString path = home.Path() + "/zdjecie.jpg";
        QVERIFY(WriteBytes(path, LargeJpegBytes()));
        auto window = MakeWindow();
        QVERIFY(SettleOwnPicture(*window));
        WorkRecorder work;

        // Chosen: the handler returns at once, under a busy cursor, and the picture comes later.
        {
            TickWatch ticks;
            Choose(*window, *dialogs, path);
            QVERIFY(window->OwnPictureBusy());
            QCOMPARE(framework::BusyCursor::Shown(), 1);
            QVERIFY(!window->wlasny_obrazek);
            QVERIFY(SettleOwnPicture(*window));
            qInfo("choosing a %dx%d picture: longest gap between ticks of the window's thread %lld ms", kLargeWidth,
                  kLargeHeight, ticks.LongestMs());
        }
        QCOMPARE(framework::BusyCursor::Shown(), 0);
        QCOMPARE(Size(window->wlasny_obrazek), QSize(kLargeWidth, kLargeHeight));
        QCOMPARE(work.Large(PictureWork::Decode), std::make_pair(0, 1));

        // Remembered at once, while its PNG data may still be in the making: the message comes when written.
        window->TextLine(1).SetText("duże zdjęcie");
        {
            TickWatch ticks;
            window->zapamietaj().Push();
            QVERIFY(SettleOwnPicture(*window));
            qInfo("remembering it: longest gap %lld ms", ticks.LongestMs());
        }
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Zapamiętane!"});
        QCOMPARE(work.Large(PictureWork::Encode), std::make_pair(0, 1));
        const QImage saved(home.SettingsFolder() + "/w0.obrazek", "PNG");
        QCOMPARE(saved.size(), QSize(kLargeWidth, kLargeHeight));
        QCOMPARE(QColor(saved.pixel(5999, 10)), QColor(window->wlasny_obrazek->Image().pixel(5999, 10)));

        // Away and back: the template and texts show at once, the picture when decoded from the PNG data
        // remembered, which are kept as they are for the next remembering (no new encoding).
        window->prawo_wzor().RaiseMouseDown(0, 0);
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(!window->wlasny_obrazek);
        {
            TickWatch ticks;
            window->lewo_wzor().RaiseMouseDown(0, 0);
            window->AwaitLayout(std::chrono::minutes(1));
            QCOMPARE(window->TextLine(1).Text(), std::string("duże zdjęcie"));
            QVERIFY(!window->wlasny_obrazek);
            QVERIFY(SettleOwnPicture(*window));
            qInfo("switching to its template: longest gap %lld ms", ticks.LongestMs());
        }
        QCOMPARE(Size(window->wlasny_obrazek), QSize(kLargeWidth, kLargeHeight));
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(dialogs->messages.size(), std::size_t(2));
        QCOMPARE(dialogs->messages.back(), std::string("Zapamiętane!"));

        QCOMPARE(work.Large(PictureWork::Decode), std::make_pair(0, 2));
        QCOMPARE(work.Large(PictureWork::Encode), std::make_pair(0, 1));
    }

    // What comes back from a worker after a later change to the own picture is dropped: the last change
    // the user made stays the one shown, as when every step ran to its end at once.
    void lateResultsAreDropped() {
        TempHome home;
        DialogsScope dialogs;
        const QString large = home.Path() + "/duze.jpg";
        const QString small = home.Path() + "/male.png";
        const QString wrong = home.Path() + "/zle.png";
        QVERIFY(WriteBytes(large, LargeJpegBytes()));
        QVERIFY(WritePng(small, SolidImage(60, 60, Qt::red)));
        QVERIFY(WriteBytes(wrong, "to nie obraz"));
        auto window = MakeWindow();
        QVERIFY(SettleOwnPicture(*window));

        // Removed while being decoded: it never appears.
        Choose(*window, *dialogs, large);
        window->usun_logo().Push();
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(!window->wlasny_obrazek);

        // A second choice made before the first was decoded wins, whichever is decoded first.
        Choose(*window, *dialogs, large);
        Choose(*window, *dialogs, small);
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(Size(window->wlasny_obrazek), QSize(60, 60));

        // A refused second choice changes nothing: the first one still comes, and the refusal is said.
        Choose(*window, *dialogs, large);
        Choose(*window, *dialogs, wrong);
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(Size(window->wlasny_obrazek), QSize(kLargeWidth, kLargeHeight));
        QCOMPARE(dialogs->messages, std::vector<std::string>{"Plik „zle.png” nie jest obrazem JPEG ani PNG."});

        // Template 0 remembered with the large picture: switching away before it is decoded again leaves
        // none, and a picture chosen while it is decoded stays.
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));
        window->lewo_wzor().RaiseMouseDown(0, 0);  // reloads template 0
        window->prawo_wzor().RaiseMouseDown(0, 0);
        QVERIFY(SettleOwnPicture(*window));
        QVERIFY(!window->wlasny_obrazek);
        window->lewo_wzor().RaiseMouseDown(0, 0);
        window->AwaitLayout(std::chrono::minutes(1));
        Choose(*window, *dialogs, small);
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(Size(window->wlasny_obrazek), QSize(60, 60));
    }

    // A click on "ZAPAMIĘTAJ WYGLĄD" saves what the window shows at the click, also when it is written later,
    // and clicks are written in their order.
    void rememberingKeepsTheLayoutOfTheClick() {
        TempHome home;
        DialogsScope dialogs;
        const QString large = home.Path() + "/duze.jpg";
        QVERIFY(WriteBytes(large, LargeJpegBytes()));
        auto window = MakeWindow();
        Choose(*window, *dialogs, large);
        QVERIFY(QTest::qWaitFor([&] { return window->wlasny_obrazek != nullptr; }, 120000));
        window->TextLine(1).SetText("przy kliknięciu");
        window->naklejka_x = 7;
        window->zapamietaj().Push();  // its picture's PNG data are still being made

        window->prawo_wzor().RaiseMouseDown(0, 0);
        window->AwaitLayout(std::chrono::minutes(1));
        window->TextLine(1).SetText("szablon 1");
        window->naklejka_x = 8;
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));

        QCOMPARE(dialogs->messages, (std::vector<std::string>{"Zapamiętane!", "Zapamiętane!"}));
        const QString folder = home.SettingsFolder();
        QCOMPARE(ReadBytes(folder + "/w0.tekst1"), QByteArray("przy kliknięciu"));
        QCOMPARE(ReadBytes(folder + "/w0.naklejka_x"), QByteArray("7"));
        QCOMPARE(QImageReader(folder + "/w0.obrazek", "PNG").size(), QSize(kLargeWidth, kLargeHeight));
        QCOMPARE(ReadBytes(folder + "/w1.tekst1"), QByteArray("szablon 1"));
        QCOMPARE(ReadBytes(folder + "/w1.naklejka_x"), QByteArray("8"));
        QCOMPARE(ReadBytes(folder + "/w1.obrazek"), QByteArray());
    }

    // A click while the own picture is still on its way (a remembered one loading after a switch, or one
    // just chosen) waits for it: the remembered picture is never written over with none.
    void rememberingWaitsForThePictureOnItsWay() {
        TempHome home;
        DialogsScope dialogs;
        const QString large = home.Path() + "/duze.jpg";
        QVERIFY(WriteBytes(large, LargeJpegBytes()));
        auto window = MakeWindow();
        QVERIFY(SettleOwnPicture(*window));
        Choose(*window, *dialogs, large);
        window->zapamietaj().Push();  // before it is decoded
        QVERIFY(!window->wlasny_obrazek);
        QVERIFY(SettleOwnPicture(*window));
        const QString picture = home.SettingsFolder() + "/w0.obrazek";
        QCOMPARE(QImageReader(picture, "PNG").size(), QSize(kLargeWidth, kLargeHeight));

        const QByteArray remembered = ReadBytes(picture);
        window->lewo_wzor().RaiseMouseDown(0, 0);  // reloads template 0: its picture is decoded again
        QVERIFY(!window->wlasny_obrazek);
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(dialogs->messages, (std::vector<std::string>{"Zapamiętane!", "Zapamiętane!"}));
        QCOMPARE(ReadBytes(picture), remembered);

        // Once the layout has come, with its picture still being decoded, a file is chosen that turns out no
        // picture, and the click comes before either is done: the remembered picture is what is written.
        const QString wrong = home.Path() + "/zle.png";
        QVERIFY(WriteBytes(wrong, "to nie obraz"));
        dialogs->messages.clear();
        window->lewo_wzor().RaiseMouseDown(0, 0);
        window->AwaitLayout(std::chrono::minutes(1));
        QVERIFY(!window->wlasny_obrazek);
        Choose(*window, *dialogs, wrong);
        window->zapamietaj().Push();
        QVERIFY(SettleOwnPicture(*window));
        QCOMPARE(Size(window->wlasny_obrazek), QSize(kLargeWidth, kLargeHeight));
        QCOMPARE(std::count(dialogs->messages.begin(), dialogs->messages.end(), "Zapamiętane!"), 1);
        QCOMPARE(ReadBytes(picture), remembered);
    }

    void refusedFileSaysWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a picture") << "text" << "Plik „logo.png” nie jest obrazem JPEG ani PNG.";
        QTest::newRow("announces too many pixels") << "huge" << "Plik „logo.png” jest zbyt duży.";
        // Opened without waiting for a writer, and refused as no regular file.
        QTest::newRow("FIFO") << "fifo" << "";
        QTest::newRow("folder") << "folder" << "";
    }
    void refusedFileSaysWhy() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TempHome home;
        DialogsScope dialogs;
        const QString path = home.Path() + "/logo.png";
        if (kind == "text") QVERIFY(WriteBytes(path, "tekst"));
        if (kind == "huge") QVERIFY(WriteBytes(path, WithPngSize(PngBytes(SolidImage(4, 4, Qt::red)), 40000, 40000)));
        if (kind == "fifo") QCOMPARE(::mkfifo(path.toUtf8().constData(), 0600), 0);
        if (kind == "folder") QVERIFY(QDir().mkpath(path));
        auto window = MakeWindow();
        const framework::PicturePtr earlier = std::make_shared<framework::Picture>(SolidImage(5, 5, Qt::blue));
        window->wlasny_obrazek = earlier;
        window->naklejka_x = 33;

        Choose(*window, *dialogs, path);
        QVERIFY(SettleOwnPicture(*window, 20000));

        QVERIFY(window->wlasny_obrazek == earlier);
        QCOMPARE(window->naklejka_x, std::int64_t(33));
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        if (!message.isEmpty()) QCOMPARE(QString::fromStdString(dialogs->messages[0]), message);
        else QVERIFY2(QString::fromStdString(dialogs->messages[0]).contains("logo.png"), dialogs->messages[0].c_str());
        QCOMPARE(framework::BusyCursor::Shown(), 0);
    }

    void quitWhilePictureWorkRunsEndsAtOnce_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("decoding, button koniec") << "quit-decoding-koniec";
        QTest::newRow("decoding, close button") << "quit-decoding-close";
        QTest::newRow("encoding, button koniec") << "quit-encoding-koniec";
        QTest::newRow("encoding, close button") << "quit-encoding-close";
    }
    void quitWhilePictureWorkRunsEndsAtOnce() {
        QFETCH(QString, scenario);
        TempHome home;
        QVERIFY(WriteBytes(home.Path() + "/duze.jpg", LargeJpegBytes()));
        QProcessEnvironment environment;
        environment.insert("HOME", home.Path());
        environment.insert("OWN_PICTURE_MARKERS", home.Path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const ChildOutcome outcome = RunChild(scenario, environment);
        QVERIFY2(!outcome.crashed, qPrintable(outcome.output));
        QCOMPARE(outcome.exitCode, 0);
        // Its PNG encoding would have followed the decoding, had the end waited for the workers.
        QVERIFY(!QFile::exists(home.Path() + "/encoded"));
        const framework::PicturePtr remembered =
            framework::Picture::Open((home.SettingsFolder() + "/w0.obrazek").toStdString());
        QCOMPARE(Size(remembered), QSize(7, 5));
        QCOMPARE(ReadBytes(home.SettingsFolder() + "/w0.tekst1"), QByteArray("zapamiętane"));
    }
};

GLIMBARD_TEST_MAIN_WITH_CHILDREN(OwnPictureTest, ChildMain)

#include "tst_own_picture.moc"
