// RTSP over a TCP connection, with RTP and RTCP interleaved in it.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "transport/link/base_transport.h"
#include "util/unique_fd.h"

namespace tolvik::transport {

// Connects to the URI's host and port. Create it with std::make_shared.
class StreamsockTransport : public BaseTransport {
 public:
  using BaseTransport::BaseTransport;

  std::string GetName() const override { return "StreamsockTransport"; }
  bool IsStreamUsingTcp() const override { return true; }
  // Unless the option "post_receiver_reports" is "false".
  bool SendsReceiverReports() const override;

  int Connect(ConnectCallback on_connected) override;
  size_t SendRtspRequest(ByteView message) override;
  bool SendInterleaved(ByteView packet, uint8_t channel) override;
  void ResetTransport() override;

 protected:
  const sockaddr_in& camera_address() const { return camera_; }
  int ReceiveBufferFloor() const;
  // Ends the connection now and reports it in the scheduler's next step.
  void FailLater(int error, std::string_view what);

 private:
  struct Failure {
    int code = 0;  // 0: none waits to be reported
    std::string text;
  };

  void OnReady();
  void FinishConnecting();
  void Receive();
  bool HasRoomFor(size_t size) const;
  void Flush();
  void CloseConnection();
  void FailNow(int error, std::string_view what);
  void ReportFailure();

  sockaddr_in camera_{};
  UniqueFd socket_;
  ConnectCallback on_connected_;
  bool connected_ = false;
  std::string unsent_;
  std::unique_ptr<uint8_t[]> received_;
  size_t left_over_ = 0;  // at the front of received_
  Failure failure_;
  SocketWatch watch_{scheduler(), [this] { OnReady(); }};
  EventTrigger failed_{scheduler(), [this] { ReportFailure(); }};
};

}  // namespace tolvik::transport
