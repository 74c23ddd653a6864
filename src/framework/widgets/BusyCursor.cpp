/*
 * Pushes the busy cursor onto Qt's override-cursor stack only when a GUI application exists, and
 * counts the pushes. On destruction each object pops only the cursor it pushed itself.
 */
#include "framework/widgets/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace framework {

namespace {
int shownCount = 0;
}

BusyCursor::BusyCursor() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    shown_ = true;
    ++shownCount;
}

BusyCursor::~BusyCursor() {
    // No pop once the application object is gone, since there is no cursor stack left to pop.
    if (!shown_ || !QCoreApplication::instance()) return;
    QGuiApplication::restoreOverrideCursor();
    --shownCount;
}

int BusyCursor::Shown() {
    return shownCount;
}

}  // namespace framework
