// RTSP over a TCP connection, with each subsession's RTP and RTCP on a pair of UDP ports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transport/link/streamsock_transport.h"

namespace tolvik::transport {

class DatagramBatch;

// Takes datagrams only from the address that it is connected to. Create it with std::make_shared.
class GroupsockTransport : public StreamsockTransport {
 public:
  GroupsockTransport(FdSetTaskScheduler& scheduler, const ContentStreamFragmentUri& uri,
                     Authenticator authenticator, std::shared_ptr<Options> options,
                     ErrorCallback on_error);
  ~GroupsockTransport() override;

  std::string GetName() const override { return "GroupsockTransport"; }
  bool IsStreamUsingTcp() const override { return false; }

  void ResetTransport() override;
  std::string OfferRoute(TransportMediaSubsession& subsession) override;
  void AcceptRoute(TransportMediaSubsession& subsession, const TransportField& answer) override;
  bool RegisterSubsession(const std::shared_ptr<TransportMediaSubsession>& subsession) override;
  bool SendPacket(const TransportMediaSubsession& subsession, PacketKind kind,
                  ByteView packet) override;

 private:
  struct UdpRoute;

  std::shared_ptr<UdpRoute> FindRoute(const TransportMediaSubsession& subsession) const;
  void ReceiveDatagrams(const std::weak_ptr<UdpRoute>& route, PacketKind kind);

  std::vector<std::shared_ptr<UdpRoute>> udp_routes_;
  std::unique_ptr<DatagramBatch> batch_;
};

}  // namespace tolvik::transport
