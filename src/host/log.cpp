#include "host/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "host/host_link.h"
#include "util/base64.h"
#include "util/bytes.h"
#include "util/text.h"

namespace tolvik {
namespace {

constexpr size_t kLongestLine = 511;

[[gnu::format(printf, 1, 0)]] std::string Format(const char* format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  text.resize(std::strlen(text.c_str()));  // a "%c" of 0 ends the line, as it always did
  return text;
}

constexpr std::string_view kMask = "***";

// Longer forms first, so that a login that begins with another is hidden whole.
struct LongerFirst {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  }
};

// The forms of the logins that live, each with the number of MaskedLogin that hold it. Cameras
// often share a login, so there are few. Host threads log too, hence the lock.
struct Masks {
  std::mutex mutex;
  std::map<std::string, size_t, LongerFirst> holders;
};

// Never destroyed, since a host may exit without Unload while its thread still logs. It lies in
// static storage, and once every MaskedLogin has gone, as after Unload, it holds nothing more.
Masks& TheMasks() {
  alignas(Masks) static std::byte storage[sizeof(Masks)];
  static Masks* const masks = new (storage) Masks;
  return *masks;
}

void Hold(const std::vector<std::string>& forms) {
  Masks& masks = TheMasks();
  const std::lock_guard lock(masks.mutex);
  for (const std::string& form : forms) ++masks.holders[form];
}

void MaskLogins(std::string& text) {
  Masks& masks = TheMasks();
  const std::lock_guard lock(masks.mutex);
  for (const auto& [form, holders] : masks.holders) {
    for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
      text.replace(at, form.size(), kMask);
      at += kMask.size();
    }
  }
}

}  // namespace

MaskedLogin::MaskedLogin(std::string_view user, std::string_view password, size_t longest) {
  if (password.empty()) return;
  std::string login = std::string(user) + ":" + std::string(password);
  forms_.push_back(Base64Encode(AsBytes(std::string_view(login).substr(0, longest))));
  // Quoted without its padding too.
  if (const size_t end = forms_.back().find('='); end != std::string::npos) {
    forms_.push_back(forms_.back().substr(0, end));
  }
  // Without a user, ":password" is short enough to stand in a line of our own.
  if (!user.empty()) forms_.push_back(std::move(login));
  Hold(forms_);
}

MaskedLogin::MaskedLogin(const MaskedLogin& other) : forms_(other.forms_) { Hold(forms_); }

MaskedLogin::~MaskedLogin() {
  if (forms_.empty()) return;
  Masks& masks = TheMasks();
  const std::lock_guard lock(masks.mutex);
  for (const std::string& form : forms_) {
    const auto found = masks.holders.find(form);
    if (found != masks.holders.end() && --found->second == 0) masks.holders.erase(found);
  }
}

// Every line passes here, whoever wrote it and whatever it quotes: a camera's error page, an RTSP
// answer, a URL from the host. The logins are cut before the line is cut to its length, so that no
// part of a password is left at the end. Host threads log too, and no exception may reach them:
// without memory for the line, there is no line.
void Log(LogLevel level, const char* format, ...) {
  const int error = errno;  // a caller may read it after the line
  va_list arguments;
  va_start(arguments, format);
  std::string text;
  bool formatted = false;
  try {
    text = Format(format, arguments);
    MaskLogins(text);
    text = WithoutLogin(text);
    formatted = true;
  } catch (const std::bad_alloc&) {
  }
  va_end(arguments);
  if (formatted) {
    text.resize(std::min(text.size(), kLongestLine));
    HostEventRecord record =
        MakeHostEvent(EventClass::kLogLine, kLogLineCode, text.c_str(), text.size() + 1);
    record.log = {.level = level};
    SendHostEvent(record);
  }
  errno = error;
}

}  // namespace tolvik
