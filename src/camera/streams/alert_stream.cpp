#include "camera/streams/alert_stream.h"

#include <sys/socket.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "camera/streams/event_records.h"
#include "host/host_link.h"
#include "host/log.h"
#include "host/plugin_instance.h"
#include "host/sockets.h"
#include "util/text.h"

namespace tolvik {
namespace {

constexpr size_t kBufferSize = 65535;
constexpr int kKeepAliveSeconds = 60;  // how often the camera writes when nothing happens

// A clock that is set back must not make anyone wait for it to catch up.
int64_t SecondsFrom(int64_t time) { return std::abs(UnixSeconds() - time); }

}  // namespace

bool CAlertStream::GetInputState(int input) const {
  return input >= 0 && input < kInputCount && input_states_[input];
}

void CAlertStream::SetEnabled(bool enabled) {
  if (enabled && !enabled_) close_time_ = 0;
  enabled_ = enabled;
}

void CAlertStream::ClearNewData() {
  has_new_data_ = false;
  event_time_ = 0;
}

int CAlertStream::PrepareFdSets(FdSets& sets) {
  if (!enabled_) {
    if (socket_) Close(false);
    return -1;
  }
  if (!socket_ && SecondsFrom(close_time_) >= PluginIdentity().SecondsPerConnect()) Connect();
  sets.read.Add(socket_.get());
  return socket_.get();
}

void CAlertStream::ProcessFdSets(const FdSets& ready) {
  if (!enabled_) return Close(false);
  if (!socket_) return;

  if (ready.read.Contains(socket_.get())) {
    Receive();
  } else if (ready.error.Contains(socket_.get())) {
    Close(false);
  } else if (SecondsFrom(last_receive_time_) > 2 * kKeepAliveSeconds) {
    Log(LogLevel::kInfo, "%s: EventNotify Timeout", AddressWithoutLogin(host_));
    Close(true);
  }
}

void CAlertStream::Connect() {
  if (socket_) return;
  socket_ = CreateSocket(host_, port_, SocketType::kTcp);
  // A name that does not resolve blocks the loop, so it must not be tried again in every pass.
  if (!socket_) return Close(false);
  fill_ = 0;
  last_receive_time_ = UnixSeconds();
}

void CAlertStream::Close(bool reconnect_now) {
  close_time_ = reconnect_now ? 0 : UnixSeconds();
  socket_.Reset();
}

bool CAlertStream::Receive() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  // A record that overfills the buffer ends in a read of no bytes, and so closes the connection.
  const ssize_t received = ::recv(socket_.get(), buffer_.get() + fill_, kBufferSize - fill_, 0);
  if (received > 0) {
    std::string_view data(buffer_.get(), fill_ + received);
    data.remove_prefix(ParseRecords(data));
    std::memmove(buffer_.get(), data.data(), data.size());
    fill_ = data.size();
    last_receive_time_ = UnixSeconds();
  } else if (received == 0) {
    Log(LogLevel::kError, "%s Recv() - alertstream receive socket closed by peer.\n",
        AddressWithoutLogin(host_));
    Close(false);
  } else if (errno == EAGAIN) {
    Log(LogLevel::kTrace, "%s Recv() - alertstream config socket received would block.\n",
        AddressWithoutLogin(host_));
  } else {
    Log(LogLevel::kError, "%s Recv() - alertstream config socket received error %d.\n",
        AddressWithoutLogin(host_), errno);
    Close(false);
  }
  return received > 0;
}

size_t CAlertStream::ParseRecords(std::string_view data) {
  return ParseEventRecords(data, [this](const InputRecord& record) { Take(record); });
}

void CAlertStream::Take(const InputRecord& record) {
  const bool in_range = record.mask > 0 && record.mask < 1 << kInputCount;
  const std::string digits = MaskToBinary(in_range ? record.mask : 0);
  std::transform(digits.rbegin(), digits.rend(), input_states_.begin(),
                 [](char digit) { return digit == '1'; });
  // One without a time says nothing of when: the time of an earlier record would be stale.
  event_time_ = record.time.value_or(0);
  has_new_data_ = true;
  if (on_record_) on_record_();
}

std::string CAlertStream::MaskToBinary(int mask) {
  const std::string digits = std::bitset<16>(mask).to_string();
  return digits.substr(std::min(digits.find('1'), digits.size() - kInputCount));
}

}  // namespace tolvik
