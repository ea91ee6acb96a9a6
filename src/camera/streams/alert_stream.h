// The connection to a camera's event-notify port, on which it reports its digital inputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/clock.h"
#include "util/fd_set.h"
#include "util/unique_fd.h"

namespace tolvik {

struct InputRecord;

class CAlertStream {
 public:
  static constexpr int kInputCount = 4;

  // `on_record` runs each time a record has set the input states. One read can hold both the start
  // and the end of an alarm, which an owner that looks only after ProcessFdSets would miss.
  explicit CAlertStream(std::function<void()> on_record = {}) : on_record_(std::move(on_record)) {}

  bool IsEnabled() const { return enabled_; }
  // Switching it on connects at the next pass: being off was no failure to wait out.
  void SetEnabled(bool enabled);

  // These hold from the next connection on. The stream sends nothing, not even the credentials.
  void SetHost(std::string host) { host_ = std::move(host); }
  void SetPort(uint16_t port) { port_ = port; }
  uint16_t port() const { return port_; }
  bool is_open() const { return static_cast<bool>(socket_); }
  void SetCredentials(std::string credentials) { credentials_ = std::move(credentials); }

  // What the last record said. It outlasts the connection.
  bool HasNewData() const { return has_new_data_; }
  bool GetInputState(int input) const;
  // In seconds since the Unix epoch; 0 for none.
  int64_t GetEventTime() const { return event_time_; }
  // Clears the event time too.
  void ClearNewData();

  int PrepareFdSets(FdSets& sets);
  void ProcessFdSets(const FdSets& ready);

  void Connect();
  // Without `reconnect_now` the next connection waits for the reconnect interval.
  void Close(bool reconnect_now);
  // False when nothing came.
  bool Receive();
  // Returns how many bytes of `data` are used up.
  size_t ParseRecords(std::string_view data);

  // The low 16 bits in binary, with at least one digit for each input.
  static std::string MaskToBinary(int mask);

 private:
  void Take(const InputRecord& record);

  const std::function<void()> on_record_;
  bool enabled_ = false;
  std::string host_;
  uint16_t port_ = 2555;
  std::string credentials_;

  UniqueFd socket_;
  int64_t last_receive_time_ = UnixSeconds();
  int64_t close_time_ = 0;
  std::unique_ptr<char[]> buffer_;  // made at the first read
  size_t fill_ = 0;

  bool has_new_data_ = false;
  std::array<bool, kInputCount> input_states_{};
  int64_t event_time_ = 0;
};

}  // namespace tolvik
