/*
 * Returns the registered application object as App, or raises NilObjectException.
 */
#include "shell/App.h"

#include "framework/Exceptions.h"

std::shared_ptr<App> TheApp() {
    auto app = std::dynamic_pointer_cast<App>(framework::GetAppObject());
    if (!app) throw framework::NilObjectException("obiekt aplikacji");
    return app;
}
