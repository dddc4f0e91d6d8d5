// The names of the page protocol between the toolkit and the browser runtime, as
// client/PROTOCOL.md describes it: the endpoints, the fields of requests and answers, the
// events the page posts, the operations the server sends, the component types and the
// properties of every type. Every name the server writes is one of these; the browser's side
// of each is named in client/runtime.js (operations) and client/components.js (types and
// properties), which refuse what they do not know.
#pragma once

#include <string_view>

namespace ui {

// The endpoints of the toolkit.
namespace path {
inline constexpr std::string_view kPage = "/";  // the application page that boots a session
inline constexpr std::string_view kEvents = "/events";
inline constexpr std::string_view kUpload = "/upload";
// Resumable uploads: created by POST here, each then named by an id below it.
inline constexpr std::string_view kResumableUploads = "/upload/";
}  // namespace path

// The header of an upload that carries the file's name, percent-encoded UTF-8.
inline constexpr std::string_view kFileNameHeader = "X-File-Name";

// The Upload-Metadata keys of a resumable upload: what a plain upload carries in its query and
// its file-name header (here the name as it is, UTF-8, not percent-encoded). The request that
// completes it is answered as a plain upload is, {token}; one that does not, 204.
namespace metadata {
inline constexpr std::string_view kFileName = "filename";
inline constexpr std::string_view kSid = "sid";
inline constexpr std::string_view kId = "id";
}  // namespace metadata

// Fields of the boot data, of requests and answers, of events and of operations.
namespace field {
// The boot data: {sid, settings, ops}.
inline constexpr std::string_view kSettings = "settings";
// A request to /events: {sid, seq, events}; its answer {seq, ops} or {page}. An upload names
// its session and its component by sid and id in the query and is answered {token}. A refused
// request is answered {error}.
inline constexpr std::string_view kSid = "sid";
inline constexpr std::string_view kSeq = "seq";
inline constexpr std::string_view kEvents = "events";
inline constexpr std::string_view kOps = "ops";
inline constexpr std::string_view kPage = "page";
inline constexpr std::string_view kToken = "token";
inline constexpr std::string_view kError = "error";
// An event: its type, the component it concerns and what the type carries.
inline constexpr std::string_view kEventType = "t";
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kText = "text";      // change
inline constexpr std::string_view kButton = "button";  // answer
inline constexpr std::string_view kField = "field";    // cell
inline constexpr std::string_view kRow = "row";        // cell, dblclick
inline constexpr std::string_view kFrom = "from";      // rows, also of the operation
inline constexpr std::string_view kCount = "count";    // rows
inline constexpr std::string_view kWidth = "width";    // resize
inline constexpr std::string_view kHeight = "height";  // resize
// An operation: its name, the component (id) and what the name carries.
inline constexpr std::string_view kOp = "op";
inline constexpr std::string_view kTree = "c";           // create
inline constexpr std::string_view kProps = "p";          // set; also of a component tree
inline constexpr std::string_view kVersion = "version";  // rows
inline constexpr std::string_view kCells = "cells";      // rows
inline constexpr std::string_view kMessage = "message";  // error
// A component tree: {id, type, name, p, kids}.
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kKids = "kids";
}  // namespace field

// What the page posts: the `t` of an event.
namespace event {
inline constexpr std::string_view kClick = "click";
inline constexpr std::string_view kDblClick = "dblclick";
inline constexpr std::string_view kChange = "change";
inline constexpr std::string_view kTimer = "timer";
inline constexpr std::string_view kActivate = "activate";
inline constexpr std::string_view kClose = "close";
inline constexpr std::string_view kAnswer = "answer";
inline constexpr std::string_view kCell = "cell";
inline constexpr std::string_view kRows = "rows";
inline constexpr std::string_view kResize = "resize";
inline constexpr std::string_view kUploaded = "uploaded";
}  // namespace event

// The buttons of a question box, as it lists them and as an answer names them.
namespace button {
inline constexpr std::string_view kYes = "Yes";
inline constexpr std::string_view kNo = "No";
}  // namespace button

// What the server sends: the `op` of an operation.
namespace op {
inline constexpr std::string_view kCreate = "create";
inline constexpr std::string_view kSet = "set";
inline constexpr std::string_view kRemove = "remove";
inline constexpr std::string_view kRows = "rows";
inline constexpr std::string_view kFocus = "focus";
inline constexpr std::string_view kReveal = "reveal";
inline constexpr std::string_view kUpload = "upload";
inline constexpr std::string_view kError = "error";
}  // namespace op

// The `type` of a component.
namespace type {
inline constexpr std::string_view kForm = "form";
inline constexpr std::string_view kMessageBox = "messagebox";
inline constexpr std::string_view kLabel = "label";
inline constexpr std::string_view kEdit = "edit";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kButton = "button";
inline constexpr std::string_view kSpeedButton = "speedbutton";
inline constexpr std::string_view kPanel = "panel";
inline constexpr std::string_view kProgressBar = "progressbar";
inline constexpr std::string_view kGrid = "grid";
inline constexpr std::string_view kTimer = "timer";
inline constexpr std::string_view kHtmlFrame = "htmlframe";
inline constexpr std::string_view kUrlFrame = "urlframe";
inline constexpr std::string_view kScreenMask = "screenmask";
inline constexpr std::string_view kFileUpload = "fileupload";
}  // namespace type

// The properties of components: those of every control first.
namespace prop {
inline constexpr std::string_view kParent = "parent";
inline constexpr std::string_view kLeft = "left";
inline constexpr std::string_view kTop = "top";
inline constexpr std::string_view kWidth = "width";
inline constexpr std::string_view kHeight = "height";
inline constexpr std::string_view kVisible = "visible";
inline constexpr std::string_view kEnabled = "enabled";
inline constexpr std::string_view kAnchors = "anchors";
inline constexpr std::string_view kFont = "font";
inline constexpr std::string_view kColor = "color";
inline constexpr std::string_view kCursor = "cursor";

// The properties of one type or a few, each under the first type that has it: a name that
// several types write is one constant, whatever each type means by it.
// form
inline constexpr std::string_view kKind = "kind";        // "page" or "dialog"
inline constexpr std::string_view kCaption = "caption";  // also label, button, panel
inline constexpr std::string_view kMinWidth = "minWidth";
inline constexpr std::string_view kModal = "modal";
inline constexpr std::string_view kDesignWidth = "designWidth";
inline constexpr std::string_view kDesignHeight = "designHeight";
inline constexpr std::string_view kCloseTool = "closeTool";
// messagebox
inline constexpr std::string_view kOver = "over";
inline constexpr std::string_view kHtml = "html";  // also label, htmlframe
inline constexpr std::string_view kButtons = "buttons";
// label
inline constexpr std::string_view kAlign = "align";  // also edit
inline constexpr std::string_view kAutoSize = "autosize";
// edit
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kPrompt = "placeholder";  // the grey text of an empty edit
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kBorder = "border";  // also panel
inline constexpr std::string_view kReadOnly = "readonly";
// image
inline constexpr std::string_view kPicture = "src";
inline constexpr std::string_view kStretch = "stretch";
inline constexpr std::string_view kCenter = "center";
// button, speedbutton
inline constexpr std::string_view kGlyph = "glyph";
// progressbar
inline constexpr std::string_view kMin = "min";
inline constexpr std::string_view kMax = "max";
inline constexpr std::string_view kPosition = "position";
inline constexpr std::string_view kShowText = "showText";
// grid
inline constexpr std::string_view kColumns = "columns";
inline constexpr std::string_view kTitleFont = "titleFont";
inline constexpr std::string_view kLoadingText = "loadingText";
inline constexpr std::string_view kTotal = "total";
inline constexpr std::string_view kMore = "more";
inline constexpr std::string_view kCurrent = "current";
inline constexpr std::string_view kVersion = "version";
// timer
inline constexpr std::string_view kInterval = "interval";
inline constexpr std::string_view kGeneration = "gen";
// urlframe
inline constexpr std::string_view kUrl = "url";
// screenmask
inline constexpr std::string_view kAttach = "attach";
inline constexpr std::string_view kTarget = "target";
inline constexpr std::string_view kMessage = "message";
// fileupload
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kMessages = "messages";
inline constexpr std::string_view kFilter = "accept";
}  // namespace prop

// The runtime's settings in the boot data: texts and time-outs of the application, and what
// the page must agree on with the server (limits of a request, sizes the server lays out by).
namespace setting {
inline constexpr std::string_view kAjaxTimeout = "ajaxTimeout";
inline constexpr std::string_view kLoadingMessage = "loadingMessage";
inline constexpr std::string_view kUnavailableMessage = "unavailableMessage";
inline constexpr std::string_view kConnectionError = "connectionError";
inline constexpr std::string_view kRetrying = "retrying";
inline constexpr std::string_view kYes = "yes";
inline constexpr std::string_view kNo = "no";
inline constexpr std::string_view kOk = "ok";
inline constexpr std::string_view kMaxEventsPerRequest = "maxEventsPerRequest";
inline constexpr std::string_view kGridRowHeight = "gridRowHeight";
inline constexpr std::string_view kGridMaxRowsPerRequest = "gridMaxRowsPerRequest";
inline constexpr std::string_view kDialogBorder = "dialogBorder";
inline constexpr std::string_view kDialogTitleBarHeight = "dialogTitleBarHeight";
}  // namespace setting

}  // namespace ui
