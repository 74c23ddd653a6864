#pragma once

#include <QApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QtTest>

#include <optional>

namespace testing_support {

// The scenario this process was started to run, when a test started it as its child.
std::optional<QString> ChildScenario();

struct ChildOutcome {
    bool crashed = false;
    int exitCode = -1;
    QString output;  // stdout and stderr together
};

// Runs this test executable again, as a child that runs the scenario instead of the tests; the extra
// variables are added to its environment. A child that does not end within the time is killed.
ChildOutcome RunChild(const QString& scenario, const QProcessEnvironment& extra = {}, int timeoutMs = 90000);

}  // namespace testing_support

// QTEST_MAIN, except that a child started by RunChild runs its scenario through childMain instead.
#define GLIMBARD_TEST_MAIN_WITH_CHILDREN(TestObject, childMain)                                    \
    int main(int argc, char** argv) {                                                              \
        if (const auto scenario = testing_support::ChildScenario()) return childMain(*scenario, argc, argv); \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
