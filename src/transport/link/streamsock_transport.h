// RTSP over a TCP connection, with RTP and RTCP interleaved in it or on UDP ports.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transport/link/base_transport.h"
#include "util/unique_fd.h"

namespace tolvik::transport {

class DatagramBatch;

// Connects to the URI's host and port. The subsessions' packets go interleaved in the connection
// when the URI asks for that (rtspt), and otherwise each on a pair of UDP ports, as RFC 2326
// section 12.39 intends for "rtsp". Datagrams count only from the address that it is connected
// to. Create it with std::make_shared.
class StreamsockTransport : public BaseTransport {
 public:
  StreamsockTransport(FdSetTaskScheduler& scheduler, const ContentStreamFragmentUri& uri,
                      Authenticator authenticator, std::shared_ptr<Options> options,
                      ErrorCallback on_error);
  ~StreamsockTransport() override;

  std::string GetName() const override { return "StreamsockTransport"; }
  bool IsStreamUsingTcp() const override { return GetUri().IsInterleaved(); }
  // Unless the option "post_receiver_reports" is "false".
  bool SendsReceiverReports() const override;

  int Connect(ConnectCallback on_connected) override;
  size_t SendRtspRequest(ByteView message) override;
  bool SendInterleaved(ByteView packet, uint8_t channel) override;
  void ResetTransport() override;

  // In udp_routes.cpp. A subsession without a UDP route is left to the base, which interleaves.
  std::string OfferRoute(TransportMediaSubsession& subsession) override;
  void AcceptRoute(TransportMediaSubsession& subsession, const TransportField& answer) override;
  bool RegisterSubsession(const std::shared_ptr<TransportMediaSubsession>& subsession) override;
  bool SendPacket(const TransportMediaSubsession& subsession, PacketKind kind,
                  ByteView packet) override;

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
  struct UdpRoute;

  std::shared_ptr<UdpRoute> FindRoute(const TransportMediaSubsession& subsession) const;
  void ReceiveDatagrams(const std::weak_ptr<UdpRoute>& route, PacketKind kind);

  void OnReady();
  void FinishConnecting();
  void Receive();
  bool TakeReceived(size_t size, MonotonicTime deadline);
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
  // Whether whole messages or packets are left over, which the last step had no time for.
  bool backlog_ = false;
  Failure failure_;
  SocketWatch watch_{scheduler(), [this] { OnReady(); }};
  EventTrigger failed_{scheduler(), [this] { ReportFailure(); }};

  std::vector<std::shared_ptr<UdpRoute>> udp_routes_;
  std::unique_ptr<DatagramBatch> batch_;  // made with the first route
};

}  // namespace tolvik::transport
