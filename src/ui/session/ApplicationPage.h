// The application page that a page load answers. The pages loaded within one second are the
// same but for their session ids: the main form's first render depends on nothing but the
// settings and the session's start time to the second (see Application), so one render, made in
// a session of its own and then discarded, serves them all, and the session a page names is
// built only when the page first speaks, from the same start time.
#pragma once

#include "Pages.h"
#include "ui/Application.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

class ApplicationPage {
 public:
  explicit ApplicationPage(const Application& app) : app_(app) {}

  struct Page {
    std::string html;
    std::string signedInAs;  // whom the creation handlers signed the session in as
  };
  // The page of session `sessionId`, started at `startedAt`. Renders that second's page when it
  // has not yet, running the creation handlers for it (what they throw passes through, and
  // nothing is kept): call it where a handler may block, on the workers. Any thread.
  Page page(const std::string& sessionId, std::chrono::sys_seconds startedAt,
            const std::string& clientAddress);

 private:
  struct Rendered {
    BootstrapPage page;
    std::string signedInAs;
  };
  Rendered render(std::chrono::sys_seconds startedAt, const std::string& clientAddress) const;

  const Application& app_;
  std::mutex mutex_;
  std::optional<std::chrono::sys_seconds> renderedFor_;
  Rendered rendered_;
};

}  // namespace ui
