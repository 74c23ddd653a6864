#pragma once

#include "framework/Application.h"

#include <memory>

// The application object. It handles none of the application's events itself.
class App : public framework::Application {
public:
    App() = default;
};

// The registered application object, as an App; raises NilObjectException when there is none.
std::shared_ptr<App> TheApp();
