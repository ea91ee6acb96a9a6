// The requests of a session and what follows each answer. A refusal only goes into the error
// status: closing is left to the owner.
#include <cstdlib>

#include "rtsp/session/session.h"
#include "rtsp/session/texts.h"

namespace tolvik {

// No answer outlives its client, and so none outlives us.
transport::ResponseHandler VelmarRtspCommandHandler::Then(AnswerStep step) {
  return [this, step](int code, const std::string& result) {
    if (state_ != RtspSessionState::kTornDown) (this->*step)(code, result);
  };
}

void VelmarRtspCommandHandler::SendOptions() {
  state_ = RtspSessionState::kOptionsSent;
  if (!settings_.user_agent.empty()) client_->setUserAgentString(settings_.user_agent);
  client_->sendOptionsCommand(Then(&VelmarRtspCommandHandler::ContinueAfterOPTIONS));
}

void VelmarRtspCommandHandler::ContinueAfterOPTIONS(int code, const std::string& result) {
  if (code != 0) return error_status_.SetText(code, "RTSP OPTIONS", result.c_str());
  keep_alive_.server_has_get_parameter = Contains(result, "GET_PARAMETER");
  OnRtspResponse();
  SendDescribe();
  for (Track& each : tracks_) each.codecs.clear();
}

void VelmarRtspCommandHandler::SendDescribe() {
  state_ = RtspSessionState::kDescribeSent;
  client_->sendDescribeCommand(Then(&VelmarRtspCommandHandler::ContinueAfterDESCRIBE));
}

void VelmarRtspCommandHandler::ContinueAfterDESCRIBE(int code, const std::string& result) {
  if (code != 0) return error_status_.SetText(code, "RTSP DESCRIBE", result.c_str());
  OnRtspResponse();
  session_ = transport::TransportMediaSession::createNew(transport_, result);
  if (!session_ || !session_->hasSubsessions()) return Shutdown();

  next_subsession_.emplace(*session_);
  for (Track& each : tracks_) each.chosen = false;
  HandleRtspSetupState();
}

void VelmarRtspCommandHandler::SendSetup(Subsession& subsession) {
  state_ = RtspSessionState::kSetupSent;
  client_->sendSetupCommand(subsession, Then(&VelmarRtspCommandHandler::ContinueAfterSETUP));
}

// Any other refusal goes unreported, and the owner's time-out ends the session.
void VelmarRtspCommandHandler::ContinueAfterSETUP(int code, const std::string& result) {
  if (code == 0) {
    OnRtspResponse();
    HandleRtspSetupState();
  } else if (code == kStatusUnsupportedTransport && !result.empty()) {
    history_.refused_on_first_try = std::exchange(history_.first_try, false);
    error_status_.SetText(code, "RTSP SETUP", result.c_str());
  } else if (code == kStatusServiceUnavailable && settings_.backchannel_wanted && listener_) {
    listener_->OnTransportError(code, "Backchannel Audio");
  }
}

// The state changes at once, since media may come before the answer.
void VelmarRtspCommandHandler::SendPlay() {
  transport::PlayParameters play{.scale = settings_.play_scale, .speed = settings_.play_speed};
  if (settings_.play_start) play.start = FormatUtcClock(*settings_.play_start);
  if (settings_.play_end) play.end = FormatUtcClock(*settings_.play_end);
  client_->sendPlayCommand(*session_, Then(&VelmarRtspCommandHandler::ContinueAfterPLAY), play);
  state_ = RtspSessionState::kPlaySent;
}

void VelmarRtspCommandHandler::ContinueAfterPLAY(int code, const std::string& result) {
  if (code != 0) return error_status_.SetText(code, "RTSP PLAY", result.c_str());
  OnRtspResponse();
  history_.first_try = false;
}

void VelmarRtspCommandHandler::SendTeardown() {
  if (!client_) return;
  const transport::ResponseHandler then = Then(&VelmarRtspCommandHandler::ContinueAfterTEARDOWN);
  if (!session_) return then(0, "Unconditional Teardown");
  if (client_->sendTeardownCommand(*session_, then) == 0) then(0, "Forced Teardown, send failed");
}

void VelmarRtspCommandHandler::ContinueAfterTEARDOWN(int code, const std::string& result) {
  state_ = RtspSessionState::kTornDown;
  if (code != 0) error_status_.SetText(code, "RTSP TEARDOWN", result.c_str());
}

void VelmarRtspCommandHandler::KeepAliveIfDue(WallTime now) {
  const unsigned timeout = client_ ? client_->sessionTimeoutParameter() : 0;
  const int64_t seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  // A distance, so that a clock that was set back does not let the session expire.
  if (timeout == 0 || std::abs(seconds - keep_alive_.last_sent) <= timeout / 2) return;
  keep_alive_.last_sent = seconds;
  SendKeepAlive();
}

// The method that the options name counts only where receiver reports reach the camera too.
void VelmarRtspCommandHandler::SendKeepAlive() {
  KeepAliveMethod method =
      transport_->SendsReceiverReports() ? options_.keep_alive : KeepAliveMethod::kAuto;
  if (method == KeepAliveMethod::kAuto || method == KeepAliveMethod::kUnknown) {
    method = keep_alive_.server_has_get_parameter ? KeepAliveMethod::kGetParameter
                                                  : KeepAliveMethod::kSetParameter;
  }
  if (method == KeepAliveMethod::kGetParameter) client_->sendGetParameterCommand(*session_, {});
  if (method == KeepAliveMethod::kSetParameter) client_->sendSetParameterCommand(*session_, {});
  if (method == KeepAliveMethod::kOptions) client_->sendOptionsCommand(*session_, {});
}

}  // namespace tolvik
