/*
 * Shows the upload dialog and completes uploads. A file that has arrived is first registered with
 * SessionUploads::add, which returns a token; the later event brings that token back, and complete
 * finds the file and passes it to the control's handler. Dialog texts are interned, so controls
 * with equal texts point to one copy.
 */
#include "FileUpload.h"

#include "ui/Interned.h"
#include "ui/protocol/Event.h"
#include "ui/session/Random.h"
#include "ui/session/Session.h"

#include <algorithm>

namespace ui {

FileUpload::FileUpload(Component& parent, std::string name)
    : Component(parent.session(), &parent, std::move(name)), messages_(&interned(Messages{})) {}

void FileUpload::setMessages(Messages m) {
  if (*messages_ == m) return;
  messages_ = &interned(m);
  changed(kMessages);
}

void FileUpload::execute() {
  session().queueOp({{field::kOp, op::kUpload}, {field::kId, id()}});
}

void FileUpload::writeProps(Json& out, PropMask mask) const {
  Component::writeProps(out, mask);
  if (has(mask, kTitle)) out[prop::kTitle] = title_.view();
  if (has(mask, kFilter)) out[prop::kFilter] = filter_.view();
  if (has(mask, kMessages)) {
    out[prop::kMessages] = {
        {"browse", messages_->browse},           {"upload", messages_->upload},
        {"cancel", messages_->cancel},           {"uploading", messages_->uploading},
        {"pleaseWait", messages_->pleaseWait},   {"processing", messages_->processing},
        {"uploadError", messages_->uploadError}, {"noFileError", messages_->noFileError}};
  }
}

void FileUpload::complete(const UploadedFile& file) {
  if (onCompleted) onCompleted(*this, file);
}

SessionUploads::SessionUploads() : cacheName_(randomHex128()) {}

std::string SessionUploads::add(std::uint32_t uploaderId, UploadedFile file) {
  std::string token = randomHex(16);
  pending_.push_back(Pending{token, uploaderId, std::move(file)});
  return token;
}

void SessionUploads::complete(FileUpload& uploader, const std::string& token) {
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&](const Pending& p) { return p.token == token; });
  // A token sent for another control leaves the file pending, so its own control can still
  // complete it.
  if (it == pending_.end() || it->uploaderId != uploader.id()) return;
  // Taken off the list before the handler runs: the token is spent even if the handler throws, and
  // uploads added meanwhile cannot invalidate the iterator.
  UploadedFile file = std::move(it->file);
  pending_.erase(it);
  uploader.complete(file);
}

}  // namespace ui

std::size_t std::hash<ui::FileUpload::Messages>::operator()(
    const ui::FileUpload::Messages& m) const noexcept {
  return ui::hashOfFields(m.browse, m.upload, m.cancel, m.uploading, m.pleaseWait, m.processing,
                          m.uploadError, m.noFileError);
}
