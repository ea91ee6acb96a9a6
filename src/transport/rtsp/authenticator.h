// Basic and Digest logins (RFC 2617).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/log.h"

namespace tolvik::transport {

// A user name and password, and the last challenge that they were asked with.
class Authenticator {
 public:
  struct Challenge {
    bool digest = false;  // else Basic
    std::string realm;
    std::string nonce;
    std::optional<std::string> opaque;
    std::string algorithm;  // as the server wrote it; empty stands for MD5
    bool qop_auth = false;

    bool operator==(const Challenge&) const = default;
  };

  Authenticator() = default;
  Authenticator(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)), mask_(user_, password_) {}

  void setUsernameAndPassword(std::string user, std::string password);
  const std::string& username() const { return user_; }
  const std::string& password() const { return password_; }

  // Takes the best challenge from the values of an answer's WWW-Authenticate fields. False when
  // there is none that can be met.
  bool AcceptChallenge(const std::vector<std::string_view>& fields);

  // The value of a request's Authorization field. Empty until there has been a challenge.
  std::string Authorize(std::string_view method, std::string_view url);

 private:
  std::string AuthorizeWithDigest(const Challenge& challenge, std::string_view method,
                                  std::string_view url);

  std::string user_;
  std::string password_;
  MaskedLogin mask_;  // a camera may quote the login in its refusal
  std::optional<Challenge> challenge_;
  uint32_t nonce_count_ = 0;
  std::string client_nonce_;
};

}  // namespace tolvik::transport
