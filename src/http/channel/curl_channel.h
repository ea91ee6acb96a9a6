// The three kinds of channel, over one libcurl easy handle each.
#pragma once

#include <array>
#include <list>
#include <optional>
#include <vector>

#include "http/channel/http_channel.h"
#include "http/curl/resolver.h"
#include "http/delayed_executor.h"
#include "http/request_executor.h"

namespace tolvik::ipcam {

// While libcurl is on the stack no handle may be added, removed or freed. So what it reports is
// only noted down there, and the callbacks get it in the same pass, once libcurl has returned.
class CCurlHttpChannel : public IHttpChannel {
 public:
  CCurlHttpChannel(const HttpCredentials& credentials, AuthMode mode,
                   std::string_view options = {});
  ~CCurlHttpChannel() override;

  CURL* GetHandle() const { return easy_->get(); }

  void SetOption(int option, int value) override;
  void SetOption(int option, const std::string& value) override;
  void Start(std::string url, uint32_t connect_timeout_s, uint32_t overall_timeout_s,
             const PrepareStep& prepare, ChannelCallbacks callbacks) override;
  void Cancel() final;
  bool IsTransferring() const override;
  uint32_t GetPauseCode() const override { return CURL_READFUNC_PAUSE; }
  int Resume() override;
  void PauseReceiving() override;
  const std::string& GetLocalIp() const override { return local_ip_; }
  bool WasRedirected() const override { return redirected_.value_or(false); }
  bool IsConnectError(uint16_t code) const override;
  std::shared_ptr<IPutData> CreatePutData() override;
  std::shared_ptr<IPostData> CreatePostData() override;
  std::shared_ptr<IHttpHeaders> CreateHeaders(const HeaderLines& lines) override;
  bool OnComplete(int code) override;

 protected:
  virtual bool IsContinuous() const { return false; }
  virtual bool ReportsErrorText() const { return false; }

 private:
  struct Request;

  static size_t OnCurlHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnCurlBody(char* data, size_t size, size_t count, void* self);

  void Deliver();
  bool IsSuccess(uint16_t status) const;
  void NoteFirstSuccess(const std::string& url);
  void RefuseAsBusy(ChannelCallbacks callbacks);
  void DeferFailure(std::function<void()> report);
  void Reset();

  const std::shared_ptr<CCurlHttpRequestExe> executor_ = CCurlHttpRequestExe::Instance();
  const std::shared_ptr<CDelayedExecutor> delayed_ = CDelayedExecutor::Instance();
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  const std::shared_ptr<CurlEasy> easy_ = std::make_shared<CurlEasy>();
  CurlResolver resolver_{easy_->get()};
  const std::vector<uint16_t> accepted_codes_;

  std::shared_ptr<Request> request_;      // null when idle
  std::list<int32_t> deferred_failures_;  // their ids in the delayed executor
  std::string local_ip_;
  std::optional<bool> redirected_;
};

class CCurlContinuousChannel : public CCurlHttpChannel {
 public:
  CCurlContinuousChannel(const HttpCredentials& credentials, AuthMode mode)
      : CCurlHttpChannel(credentials, mode) {}

 protected:
  bool IsContinuous() const override { return true; }
};

class CCurlContinuousChannelEx : public CCurlContinuousChannel {
 public:
  using CCurlContinuousChannel::CCurlContinuousChannel;

 protected:
  bool ReportsErrorText() const override { return true; }
};

}  // namespace tolvik::ipcam
