// The upload dialog: the visitor picks one file, the page sends it, and the completion handler
// gets it as a file in the session's cache folder.
#pragma once

#include "Component.h"
#include "Protocol.h"
#include "Text.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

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

}  // namespace ui

// The dialog's texts are interned (ui/Interned.h): every session shows the same ones.
template <>
struct std::hash<ui::FileUpload::Messages> {
  std::size_t operator()(const ui::FileUpload::Messages& m) const noexcept;
};
