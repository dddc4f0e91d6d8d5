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
