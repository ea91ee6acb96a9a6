// The tracks that a camera described in its answer to DESCRIBE.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transport/link/base_transport.h"
#include "transport/session/media_subsession.h"

namespace tolvik::transport {

class TransportMediaSession {
 public:
  using Subsessions = std::vector<std::shared_ptr<TransportMediaSubsession>>;

  // Null without a transport and for a description with too many tracks. Tracks that cannot be
  // understood are left out, so there may be no subsession at all.
  static std::unique_ptr<TransportMediaSession> createNew(
      const std::shared_ptr<BaseTransport>& transport, std::string_view description);
  TransportMediaSession(const TransportMediaSession&) = delete;
  TransportMediaSession& operator=(const TransportMediaSession&) = delete;
  // From here on no reader's buffer is written to and no frame handler is called.
  ~TransportMediaSession();

  bool hasSubsessions() const { return !subsessions_.empty(); }
  const Subsessions& subsessions() const { return subsessions_; }
  const std::string& sessionName() const { return name_; }
  const std::string& controlPath() const { return control_; }

 private:
  TransportMediaSession() = default;

  std::string name_;
  std::string control_;
  Subsessions subsessions_;
};

// Walks a session, which must outlive it, in the order of its description.
class MediaSubsessionIterator {
 public:
  explicit MediaSubsessionIterator(const TransportMediaSession& session) : session_(&session) {}

  // Null after the last one.
  TransportMediaSubsession* next() {
    const auto& all = session_->subsessions();
    return index_ < all.size() ? all[index_++].get() : nullptr;
  }

 private:
  const TransportMediaSession* session_;
  size_t index_ = 0;
};

}  // namespace tolvik::transport
