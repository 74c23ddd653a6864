/*
 * Posts actions to the Qt application's thread through a queued invocation that runs them under
 * InvokeHandler; Lifetime wraps actions so they first check a weak reference before running.
 */
#include "framework/widgets/WindowThread.h"

#include "framework/widgets/Application.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace framework {

void RunOnWindowThread(std::function<void()> action) {
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [action = std::move(action)] { InvokeHandler(action); }, Qt::QueuedConnection);
}

std::function<void()> Lifetime::Guard(std::function<void()> action) const {
    return [alive = std::weak_ptr<char>(alive_), action = std::move(action)] {
        if (alive.lock()) action();
    };
}

}  // namespace framework
