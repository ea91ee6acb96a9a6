#include "transport/rtsp/authenticator.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "util/base64.h"
#include "util/bytes.h"
#include "util/random.h"
#include "util/text.h"

namespace tolvik::transport {
namespace {

// A scheme and its parameters, as offered. One field may hold several.
struct Offer {
  std::string scheme;
  KeyValueMap parameters;  // the names in small letters

  std::string Get(std::string_view name) const {
    const auto found = parameters.find(name);
    return found == parameters.end() ? "" : found->second;
  }
};

constexpr std::string_view kBetweenWords = " \t\r\n,";

void SkipAnyOf(std::string_view& text, std::string_view characters) {
  text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
}

// A quoted string, or a bare word.
std::string TakeValue(std::string_view& text) {
  SkipAnyOf(text, " \t");
  if (!text.starts_with('"')) return std::string(TakeUntilAnyOf(text, kBetweenWords));

  std::string value;
  size_t i = 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  text.remove_prefix(std::min(i + 1, text.size()));
  return value;
}

void ParseOffers(std::string_view text, std::vector<Offer>& offers) {
  for (SkipAnyOf(text, kBetweenWords); !text.empty(); SkipAnyOf(text, kBetweenWords)) {
    const std::string word = ToLower(text.substr(0, text.find_first_of(" \t\r\n,=")));
    text.remove_prefix(word.size());
    SkipAnyOf(text, " \t");
    if (!text.starts_with('=')) {
      offers.push_back({.scheme = word});
      continue;
    }
    text.remove_prefix(1);
    std::string value = TakeValue(text);
    if (!offers.empty()) offers.back().parameters.emplace(word, std::move(value));
  }
}

bool ListHas(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    if (EqualsIgnoringCase(Trim(TakeUntil(list, ',')), word)) return true;
  }
  return false;
}

bool IsSessionAlgorithm(std::string_view name) { return EqualsIgnoringCase(name, "MD5-sess"); }

// Empty for an offer that cannot be met, or whose texts could not be sent back.
std::optional<Authenticator::Challenge> DigestChallenge(const Offer& offer) {
  Authenticator::Challenge challenge{.digest = true,
                                     .realm = offer.Get("realm"),
                                     .nonce = offer.Get("nonce"),
                                     .algorithm = offer.Get("algorithm"),
                                     .qop_auth = ListHas(offer.Get("qop"), "auth")};
  if (offer.parameters.contains("opaque")) challenge.opaque = offer.Get("opaque");

  const bool known_algorithm = challenge.algorithm.empty() ||
                               EqualsIgnoringCase(challenge.algorithm, "MD5") ||
                               (IsSessionAlgorithm(challenge.algorithm) && challenge.qop_auth);
  const bool known_qop = challenge.qop_auth || offer.Get("qop").empty();
  if (offer.scheme != "digest" || !known_algorithm || !known_qop || challenge.nonce.empty() ||
      HasControl(challenge.realm + challenge.nonce + offer.Get("opaque"))) {
    return std::nullopt;
  }
  return challenge;
}

std::optional<Authenticator::Challenge> BestChallenge(const std::vector<Offer>& offers) {
  std::optional<Authenticator::Challenge> basic;
  for (const Offer& offer : offers) {
    if (auto digest = DigestChallenge(offer)) return digest;
    if (offer.scheme == "basic") basic = Authenticator::Challenge{};
  }
  return basic;
}

// Of the parts joined by colons, in hexadecimal.
std::string Md5(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part).append(":");
  std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  if (EVP_Digest(text.data(), text.size() - 1, digest.data(), &size, EVP_md5(), nullptr) != 1) {
    return "";  // MD5 is switched off on this system; the login ends in 401
  }
  return ToHex(AsText({digest.data(), size}));
}

std::string Hex32(uint32_t value) {
  std::vector<uint8_t> bytes;
  ByteWriter(bytes).U32(value);
  return ToHex(AsText(bytes));
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (!IsControl(c)) quoted += c;
  }
  return quoted + '"';
}

}  // namespace

void Authenticator::setUsernameAndPassword(std::string user, std::string password) {
  if (user == user_ && password == password_) return;
  user_ = std::move(user);
  password_ = std::move(password);
  mask_ = MaskedLogin(user_, password_);
}

bool Authenticator::AcceptChallenge(const std::vector<std::string_view>& fields) {
  if (user_.empty() && password_.empty()) return false;

  std::vector<Offer> offers;
  for (const std::string_view field : fields) ParseOffers(field, offers);
  std::optional<Challenge> best = BestChallenge(offers);
  if (!best) return false;

  if (best != challenge_) nonce_count_ = 0;
  challenge_ = std::move(best);
  return true;
}

std::string Authenticator::Authorize(std::string_view method, std::string_view url) {
  if (!challenge_) return "";
  if (challenge_->digest) return AuthorizeWithDigest(*challenge_, method, url);
  return "Basic " + Base64Encode(AsBytes(user_ + ":" + password_));
}

// RFC 2617 section 3.2.2.
std::string Authenticator::AuthorizeWithDigest(const Challenge& challenge, std::string_view method,
                                               std::string_view url) {
  if (nonce_count_ == 0) client_nonce_ = Hex32(Random32()) + Hex32(Random32());
  const std::string count = Hex32(++nonce_count_);

  std::string secret = Md5({user_, challenge.realm, password_});
  if (IsSessionAlgorithm(challenge.algorithm)) {
    secret = Md5({secret, challenge.nonce, client_nonce_});
  }
  const std::string request = Md5({method, url});
  const std::string response =
      challenge.qop_auth ? Md5({secret, challenge.nonce, count, client_nonce_, "auth", request})
                         : Md5({secret, challenge.nonce, request});

  std::string field = "Digest username=" + Quoted(user_) + ", realm=" + Quoted(challenge.realm) +
                      ", nonce=" + Quoted(challenge.nonce) + ", uri=" + Quoted(url) +
                      ", response=" + Quoted(response);
  if (!challenge.algorithm.empty()) field += ", algorithm=" + challenge.algorithm;
  if (challenge.opaque) field += ", opaque=" + Quoted(*challenge.opaque);
  if (challenge.qop_auth) field += ", qop=auth, nc=" + count + ", cnonce=" + Quoted(client_nonce_);
  return field;
}

}  // namespace tolvik::transport
