#include "framework/WindowThread.h"

#include "framework/Application.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace framework {

void RunOnWindowThread(std::function<void()> action) {
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [action = std::move(action)] { InvokeHandler(action); }, Qt::QueuedConnection);
}

bool OnWindowThread() {
    const QCoreApplication* const app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

std::function<void()> Lifetime::Guard(std::function<void()> action) const {
    return [alive = std::weak_ptr<char>(alive_), action = std::move(action)] {
        if (alive.lock()) action();
    };
}

}  // namespace framework
