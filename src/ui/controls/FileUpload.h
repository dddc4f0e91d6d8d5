// The upload dialog: the visitor picks one file, the page sends it, and the completion handler
// gets it as a file in the session's cache folder.
#pragma once

#include "ui/Component.h"
#include "ui/Text.h"
#include "ui/protocol/Protocol.h"
#include "ui/session/Hex128.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// A file that has arrived. It stays readable until the session ends.
struct UploadedFile {
  std::string clientName;  // the name as the browser sent it, UTF-8
  std::filesystem::path path;
  std::uint64_t size = 0;
};

class FileUpload : public Component {
 public:
  struct Messages {
    std::string browse = "Browse...", upload = "Upload", cancel = "Cancel",
                uploading = "Uploading...", pleaseWait = "Please wait...",
                processing = "Processing...", uploadError = "Upload error",
                noFileError = "Please choose a file";
    bool operator==(const Messages&) const = default;
  };

  FileUpload(Component& parent, std::string name);
  std::string_view type() const override { return type::kFileUpload; }

  void setTitle(Text t) { assign(title_, std::move(t), kTitle); }
  void setMessages(Messages m);
  // A hint for the browser's file chooser ("Text files(*.txt)|*.txt|..."); every file is
  // accepted whatever it says.
  void setFilter(Text f) { assign(filter_, std::move(f), kFilter); }

  // Opens the dialog once the answer reaches the browser; returns at once.
  void execute();

  std::function<void(FileUpload& sender, const UploadedFile& file)> onCompleted;
  // Runs the completion handler for a file that has arrived, as the upload event does.
  void complete(const UploadedFile& file);

 protected:
  void writeProps(Json& out, PropMask mask) const override;

 private:
  enum : int { kTitle = kFirstOwnProp, kMessages, kFilter };
  Text title_;
  const Messages* messages_;  // interned: every session shows the same texts
  Text filter_;
};

// A session's uploads: the files that have arrived for its upload controls and wait for the
// `uploaded` event that completes them, and the name of the cache folder that keeps them.
class SessionUploads {
 public:
  // Draws a fresh folder name.
  SessionUploads();

  // The folder's name beneath the settings' cache root (its text), fixed for the session's life.
  const Hex128& cacheName() const { return cacheName_; }
  // Registers a file that arrived for the upload control with id `uploaderId`; the token
  // returned names it in the `uploaded` event that completes it.
  std::string add(std::uint32_t uploaderId, UploadedFile file);
  // Runs the completion handler of `uploader` for the file that `token` names, when the file
  // came for that control; once for each file. Does nothing for any other token.
  void complete(FileUpload& uploader, const std::string& token);

 private:
  struct Pending {
    std::string token;
    std::uint32_t uploaderId;
    UploadedFile file;
  };
  // Few at a time, so a list: an empty hash table would cost every idle session 56 bytes.
  std::vector<Pending> pending_;
  // Only the name: a path object keeps each of its parts on the heap, a cost in every session.
  Hex128 cacheName_;
};

}  // namespace ui

// The dialog's texts are interned (ui/Interned.h): every session shows the same ones.
template <>
struct std::hash<ui::FileUpload::Messages> {
  std::size_t operator()(const ui::FileUpload::Messages& m) const noexcept;
};
