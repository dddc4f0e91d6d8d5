#include "ApplicationPage.h"

#include "Session.h"

namespace ui {

ApplicationPage::Page ApplicationPage::page(const std::string& sessionId,
                                            std::chrono::sys_seconds startedAt,
                                            const std::string& clientAddress) {
  std::lock_guard lock(mutex_);
  if (renderedFor_ != startedAt) {
    renderedFor_.reset();
    rendered_ = render(startedAt, clientAddress);
    renderedFor_ = startedAt;
  }
  return {rendered_.page.withSession(sessionId), rendered_.signedInAs};
}

// A session of its own, without an id: nothing of a first render shows the id, which the boot
// data carries beside it.
ApplicationPage::Rendered ApplicationPage::render(std::chrono::sys_seconds startedAt,
                                                  const std::string& clientAddress) const {
  Session session(app_, startedAt);
  session.setClientAddress(clientAddress);
  BootstrapPage page = bootstrapPage(app_.settings(), session.start().ops);
  return {std::move(page), session.identity().get()};
}

}  // namespace ui
