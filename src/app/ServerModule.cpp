#include "ServerModule.h"

#include "AccountDefences.h"
#include "MainModule.h"
#include "PageTemplates.h"
#include "ui/Session.h"

#include <stdexcept>

namespace app {

namespace {
const TUniServerModule* gServerModule = nullptr;
}  // namespace

ui::Settings designedSettings(const std::filesystem::path& root) {
  ui::Settings s;
  s.title = "网盘";
  s.favicon = "favicon.ico";
  s.customFiles = {"audiojs/audio.min.js"};
  s.loadingMessage = "页面载入中...推荐使用IE8及谷歌浏览器以提供最佳体验...";
  s.unavailableMessage = "服务已中断，请刷新";
  s.invalidSessionMessage = "欢迎您再次使用";
  s.terminateMessage = "请重新登录";
  s.connectionError = "Connection Error";
  s.retrying = "Retrying...";
  s.yes = "是";
  s.no = "否";
  s.ok = "确定";
  s.exceptionTemplate = kExceptionTemplate;
  s.invalidSessionTemplate = kMessageTemplate;
  s.terminateTemplate = kMessageTemplate;
  s.sessionTimeout = std::chrono::milliseconds(60000000);
  s.ajaxTimeout = std::chrono::milliseconds(30000000);
  s.cacheRoot = root / "cache";
  return s;
}

TUniServerModule::TUniServerModule(ServerConfig config)
    : config_(std::move(config)),
      settings_(designedSettings(config_.root)),
      accountDefences_(std::make_unique<AccountDefences>(config_)) {
  for (const char* folder : {"cache", "temp", "files"}) {
    std::filesystem::create_directories(config_.root / folder);
  }
  gServerModule = this;
}

TUniServerModule::~TUniServerModule() = default;

std::unique_ptr<ui::SessionModule> TUniServerModule::createModule(ui::Session&) const {
  auto module = std::make_unique<TUniMainModule>(config_.database);
  module->UniGUIMainModuleCreate();
  return module;
}

ui::Form& TUniServerModule::createMainForm(ui::Session& session) const {
  if (!mainForm_) throw std::logic_error("no main form class has been registered");
  return mainForm_(session);
}

const TUniServerModule& UniServerModule() {
  if (!gServerModule) throw std::logic_error("the server module has not been created");
  return *gServerModule;
}

}  // namespace app
