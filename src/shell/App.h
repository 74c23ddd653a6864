#pragma once

#include "framework/widgets/Application.h"

// The application object. It handles none of the application's events itself.
class App : public framework::Application {
public:
    App() = default;
};
