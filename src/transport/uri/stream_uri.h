// The address of a stream: a URL in its parts, with the transport that it selects and its options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transport/uri/transport_type.h"
#include "util/text.h"

namespace tolvik::transport {

inline constexpr uint16_t kDefaultRtspPort = 554;

class ContentStreamUri {
 public:
  // What ParseStreamAddress returns.
  enum ParseResult : int { kParsed = 0, kEmptyAddress = 1, kBadHost = 2, kBadPort = 3 };

  ContentStreamUri() = default;
  ContentStreamUri(const ContentStreamUri&) = default;
  ContentStreamUri& operator=(const ContentStreamUri&) = default;
  virtual ~ContentStreamUri() = default;

  // Takes scheme://[user[:password]@]host[:port][/path], or a bare path, which sets nothing else.
  // User and password stay as they are unless the text has them. A failure changes nothing.
  int ParseStreamAddress(std::string_view text);

  virtual const char* TransportTypeName(TransportType type) const = 0;
  virtual TransportType ParseTransportType(std::string_view name) const = 0;
  virtual std::string ToString() const = 0;
  virtual bool IsTransportExplicit() const = 0;
  virtual bool IsSecureTunnel() const = 0;
  virtual bool IsTunnelled() const = 0;
  virtual bool IsInterleaved() const = 0;
  virtual void Clear();

  std::string scheme;
  std::string host;
  std::string user;
  std::string password;
  std::string port;  // as written; "0" stands for the default
  std::string path;  // without its leading "/", with its query
  TransportType transport_type = TransportType::kNone;
  bool transport_explicit = false;  // a stream option, not the scheme, chose the transport
};

class QsContentStreamUri : public ContentStreamUri {
 public:
  const char* TransportTypeName(TransportType type) const override;
  TransportType ParseTransportType(std::string_view name) const override;
  // Holds the password when embed_credentials is on.
  std::string ToString() const override;
  bool IsTransportExplicit() const override { return transport_explicit; }
  bool IsSecureTunnel() const override { return transport_type == TransportType::kHttpsTunnel; }
  bool IsTunnelled() const override;
  bool IsInterleaved() const override;
  void Clear() override;

  // The tunnel port, else `default_port`, else that of HTTP or HTTPS.
  uint16_t GetTunnelPort(uint16_t default_port) const;

  uint16_t tunnel_port = 0;        // 0: none given
  bool embed_port = false;         // print the port even where it is the default
  bool embed_credentials = false;  // print user and password before the host
};

class ContentStreamFragmentUri : public QsContentStreamUri {
 public:
  // An address with options after "#". Returns what ParseStreamAddress does.
  int Parse(std::string_view text);
  // key=value pieces between "&" or "#" replace the options. Always returns 0.
  int ParseOptions(std::string_view text);

  void SetOption(std::string_view key, std::string_view value);
  // In key order. False, with nothing written, past the last one.
  bool GetOptionAt(size_t index, std::string& key, std::string& value) const;

  // Never holds the credentials.
  std::string ToStringWithOptions() const;

  KeyValueMap options;
};

}  // namespace tolvik::transport
