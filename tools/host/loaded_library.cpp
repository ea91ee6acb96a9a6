#include "tools/host/loaded_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace tolvik {
namespace {

RunningPlugin* running_plugin = nullptr;

void* Require(void* result) {
  if (!result) throw std::runtime_error(::dlerror());
  return result;
}

template <typename Function>
Function* Find(void* handle, const char* name) {
  return reinterpret_cast<Function*>(Require(::dlsym(handle, name)));
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path)
    : handle_(Require(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)), ::dlclose),
      load(Find<decltype(::Load)>(handle_.get(), "Load")),
      unload(Find<decltype(::Unload)>(handle_.get(), "Unload")),
      open(Find<decltype(::Open)>(handle_.get(), "Open")),
      close(Find<decltype(::Close)>(handle_.get(), "Close")),
      read(Find<decltype(::Read)>(handle_.get(), "Read")),
      write(Find<decltype(::Write)>(handle_.get(), "Write")),
      seek(Find<decltype(::Seek)>(handle_.get(), "Seek")),
      ioctl(Find<decltype(::IOCTL)>(handle_.get(), "IOCTL")) {}

RunningPlugin::RunningPlugin(const std::string& path, EventHandler handler)
    : library_(path), handler_(std::move(handler)) {
  running_plugin = this;
  const LoadRequest load_request{.callback = OnEvent};
  LoadResult loaded{};
  library_.load(&load_request, &loaded);
  OpenResult opened{};
  library_.open(nullptr, &opened);

  loop_ = std::thread([this] {
    const IoRequest request{.run = 1};
    IoResult result{};
    library_.read(&request, &result);
  });
}

RunningPlugin::~RunningPlugin() {
  Stop();
  StatusResult result{};
  library_.unload(nullptr, &result);
  running_plugin = nullptr;
}

bool RunningPlugin::Configure(std::string document) {
  const std::string& text = Lend(std::move(document));
  const IoctlRequest request{
      .code = kIoctlConfigure, .length = static_cast<uint32_t>(text.size()), .data = text.data()};
  IoctlResult result{};
  library_.ioctl(&request, &result);
  if (!result.taken) TakeBack(request.data);
  return result.taken != 0;
}

bool RunningPlugin::Command(std::string document) {
  const std::string& text = Lend(std::move(document));
  const IoRequest request{.length = static_cast<uint32_t>(text.size()), .data = text.data()};
  IoResult result{};
  library_.write(&request, &result);
  if (!result.taken) TakeBack(request.data);
  return result.taken != 0;
}

void RunningPlugin::Stop() {
  if (!loop_.joinable()) return;
  StatusResult result{};
  library_.close(nullptr, &result);
  loop_.join();
}

int32_t RunningPlugin::OnEvent(const HostEventRecord* record, HostEventResult* /*result*/) {
  running_plugin->handler_(*record);
  if (record->event_class == EventClass::kBufferRelease) running_plugin->TakeBack(record->payload);
  return 0;
}

const std::string& RunningPlugin::Lend(std::string document) {
  auto text = std::make_unique<std::string>(std::move(document));
  const void* buffer = text->data();
  const std::lock_guard lock(mutex_);
  return *(lent_[buffer] = std::move(text));
}

void RunningPlugin::TakeBack(const void* buffer) {
  const std::lock_guard lock(mutex_);
  lent_.erase(buffer);
}

}  // namespace tolvik
