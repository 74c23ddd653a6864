/*
 * Lets a test executable run itself again as a child process. RunChild starts the same binary with
 * a variable naming a scenario. ChildScenario, checked at the top of main, finds that variable, so
 * the child runs the scenario instead of the tests. The child's merged output, its exit code, and
 * whether it crashed or was killed for running too long come back in a ChildOutcome.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QProcess>

namespace testing_support {

namespace {
constexpr const char* kScenarioVariable = "GLIMBARD_TEST_CHILD";
}

std::optional<QString> ChildScenario() {
    const QByteArray scenario = qgetenv(kScenarioVariable);
    if (scenario.isEmpty()) return std::nullopt;
    return QString::fromUtf8(scenario);
}

ChildOutcome RunChild(const QString& scenario, const QProcessEnvironment& extra, int timeoutMs) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    // Set after the extra variables, so none of them can replace the scenario.
    environment.insert(kScenarioVariable, scenario);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildOutcome outcome;
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        outcome.crashed = true;
    }
    outcome.output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() == QProcess::CrashExit) outcome.crashed = true;
    else outcome.exitCode = child.exitCode();
    return outcome;
}

}  // namespace testing_support
