// The process's end and the workers: the ways out of start-up before the event loop leave no work running
// that could read what the end destroys, and the decoders read no constant the end destroys.
#include "support/ChildProcess.h"
#include "support/PictureSamples.h"

#include "shell/Startup.h"

#include "framework/Exceptions.h"
#include "framework/pictures/PendingPicture.h"
#include "framework/pictures/Picture.h"
#include "framework/widgets/Application.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdio>

using namespace testing_support;

namespace {

std::atomic<bool> workBegun{false}, workEnded{false};

// Picture work that takes a while: decoding, again and again for 300 ms, a PNG and a JPEG held in
// constants that the process's end destroys (as any of the program's own would be, were they not plain
// data).
void DecodeForAWhile() {
    static const QByteArray png = PngBytes(NoiseImage(24, 16));
    static const QByteArray jpeg = JpegBytes(NoiseImage(24, 16));
    workBegun = true;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        for (const QByteArray& bytes : {png, jpeg})
            if (!framework::Picture::Decode(std::string_view(bytes.constData(), std::size_t(bytes.size()))).picture)
                std::puts("not decoded");
    workEnded = true;
}

// Child: the process ends (by returning from main) while a worker decodes pictures held in data never
// destroyed; under the sanitizers, any of the decoders' own constants destroyed by the end is a report.
int EndWhileDecoding(int argc, char** argv) {
    new QApplication(argc, argv);
    const auto* png = new QByteArray(PngBytes(NoiseImage(24, 16)));
    const auto* jpeg = new QByteArray(JpegBytes(NoiseImage(24, 16)));
    framework::RunOnWorker([png, jpeg] {
        workBegun = true;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000)
            for (const QByteArray* bytes : {png, jpeg})
                framework::Picture::Decode(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    });
    while (!workBegun) QThread::msleep(1);
    QThread::msleep(20);
    std::puts("ending while the work runs");
    return 0;
}

// Child: the real start-up, in a process whose platform application object is made beforehand and never
// destroyed (so that nothing but the start-up waits for the workers); the default view sets picture work
// going, then fails ("fail") or asks to quit ("quit"). The process then ends by returning from main, its
// constants destroyed: under the sanitizers a worker still reading them is a report.
int ChildMain(const QString& scenario, int argc, char** argv) {
    if (scenario == "end") return EndWhileDecoding(argc, argv);
    PngBytes(QImage(1, 1, QImage::Format_RGB32));  // Qt's writer loaded before the work's constants are made
    new QApplication(argc, argv);
    const int status = GlimbardMain(argc, argv, [scenario] {
        framework::RunOnWorker(DecodeForAWhile);
        while (!workBegun) QThread::msleep(1);
        if (scenario == "fail") throw framework::RuntimeException("start-up fails");
        framework::Quit(7);
    });
    std::printf("status %d, work %s\n", status, workEnded ? "ended" : "still running");
    return 0;
}

}  // namespace

class ProcessEndTest : public QObject {
    Q_OBJECT

private slots:
    void startupEndingBeforeTheLoopWaitsForTheWorkers_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start-up fails") << "fail" << "status 1, work ended";
        QTest::newRow("quit before the loop") << "quit" << "status 7, work ended";
    }

    void startupEndingBeforeTheLoopWaitsForTheWorkers() {
        QFETCH(QString, scenario);
        QFETCH(QString, expected);
        const ChildOutcome outcome = RunChild(scenario);
        QVERIFY2(!outcome.crashed && outcome.exitCode == 0, qPrintable(outcome.output));
        QVERIFY2(outcome.output.contains(expected), qPrintable(outcome.output));
        QVERIFY2(!outcome.output.contains("Sanitizer") && !outcome.output.contains("runtime error"),
                 qPrintable(outcome.output));
    }

    // Under the sanitizers: the decoders read no constant that the process's end destroys.
    void processEndingWhileAWorkerDecodesDestroysNothingItReads() {
        const ChildOutcome outcome = RunChild("end");
        QVERIFY2(!outcome.crashed && outcome.exitCode == 0, qPrintable(outcome.output));
        QVERIFY2(outcome.output.contains("ending while the work runs"), qPrintable(outcome.output));
        QVERIFY2(!outcome.output.contains("Sanitizer") && !outcome.output.contains("runtime error"),
                 qPrintable(outcome.output));
    }
};

GLIMBARD_TEST_MAIN_WITH_CHILDREN(ProcessEndTest, ChildMain)
#include "tst_process_end.moc"
