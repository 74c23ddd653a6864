#pragma once

#include <functional>

// The start-up sequence: the application object with its version data and menu bar, then the window,
// then the event loop. Returns the process's exit status.
int GlimbardMain(int argc, char** argv);
// The same with another default view (tests make start-up fail this way).
int GlimbardMain(int argc, char** argv, const std::function<void()>& makeDefaultView);

void NewAppInstance();
void MakeDefaultView();
