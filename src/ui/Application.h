// What the toolkit asks of the application it serves: its settings, its per-session module and
// its main form.
#pragma once

#include "Settings.h"

#include <memory>

namespace ui {

class Session;
class Form;

// The application's per-session state, created first when a session starts and destroyed
// after its forms when it ends.
class SessionModule {
 public:
  virtual ~SessionModule() = default;
};

// The first render of a session (what the module's and the main form's creation handlers make
// the page show) depends on the settings and on Session::startedAt() alone: the web endpoints
// render it once for all the pages loaded within one second, and build each session only when
// its page first speaks. What else may vary (the store's content) is shown by the main form's
// activation, which runs as the page's first request.
class Application {
 public:
  virtual ~Application() = default;

  virtual const Settings& settings() const = 0;
  // Runs the session module's creation handler. May throw: the session then does not start.
  virtual std::unique_ptr<SessionModule> createModule(Session& session) const = 0;
  // Creates (through the session's accessor) and returns the page form. May throw.
  virtual Form& createMainForm(Session& session) const = 0;
};

}  // namespace ui
