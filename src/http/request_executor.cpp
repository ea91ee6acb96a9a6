#include "http/request_executor.h"

#include <algorithm>
#include <utility>

#include "http/curl/multi.h"

namespace tolvik::ipcam {
namespace {

// A round takes at least one TLS record from each socket, so this is over a second of a fast
// stream. It keeps a peer that sends without end from holding up the loop.
constexpr int kMaxRoundsPerPass = 2048;

}  // namespace

IHttpRequestExecutor* GetHttpRequestExecutor() { return CCurlHttpRequestExe::Instance().get(); }

const std::shared_ptr<CCurlHttpRequestExe>& CCurlHttpRequestExe::Instance() {
  static const auto instance = std::make_shared<CCurlHttpRequestExe>();
  return instance;
}

CCurlHttpRequestExe::~CCurlHttpRequestExe() {
  for (int32_t id = 1; id <= slots_.size(); ++id) Release(id);
}

int32_t CCurlHttpRequestExe::AddRequest(const std::shared_ptr<CurlEasy>& easy,
                                        std::function<bool(int)> completion,
                                        std::function<void()> deliver) {
  const int32_t id = slots_.Add({easy, std::move(completion), std::move(deliver)});
  if (id == kNoSlot) return kNoSlot;
  peak_ = std::max(peak_, ++active_);

  std::shared_ptr<CurlMulti> multi = multi_.lock();
  if (!multi) multi_ = multi = std::make_shared<CurlMulti>();
  multi->Add(easy->get());
  easy->KeepAlive(std::move(multi));
  return id;
}

std::optional<CurlRequestSlot> CCurlHttpRequestExe::Release(int32_t id) {
  std::optional<CurlRequestSlot> slot = slots_.Take(id);
  if (slot) {
    --active_;
    multi_.lock()->Remove(slot->easy->get());
  }
  return slot;
}

bool CCurlHttpRequestExe::Perform() {
  if (active_ == 0) return false;
  const std::shared_ptr<CurlMulti> multi = multi_.lock();
  bool changed = false;
  Deliver();  // what a paused receiver left, now that it may have resumed
  multi->BeginRounds();
  for (int round = 0; round < kMaxRoundsPerPass && multi->RunRound(); ++round) {
    Deliver();
    changed |= CompleteFinished(*multi);
  }
  return changed;
}

void CCurlHttpRequestExe::Deliver() {
  for (int32_t id = 1; id <= slots_.size(); ++id) {
    const CurlRequestSlot* slot = slots_.Find(id);
    if (!slot || !slot->deliver) continue;
    const std::function<void()> deliver = slot->deliver;  // it may cancel its own request
    deliver();
  }
}

bool CCurlHttpRequestExe::CompleteFinished(CurlMulti& multi) {
  bool changed = false;
  while (const std::optional<CurlMulti::Finished> finished = multi.NextFinished()) {
    for (int32_t id = 1; id <= slots_.size(); ++id) {
      const CurlRequestSlot* slot = slots_.Find(id);
      if (!slot || slot->easy->get() != finished->easy) continue;
      const std::function<bool(int)> completion = Release(id)->completion;
      if (completion) changed |= completion(finished->result);
      break;
    }
  }
  return changed;
}

int CCurlHttpRequestExe::PrepareFdSets(FdSets& sets) {
  return active_ == 0 ? -1 : multi_.lock()->PrepareFdSets(sets);
}

RequestQueueStatistics CCurlHttpRequestExe::GetStatistics() {
  const auto usage = slots_.Scan();
  return {.active = active_,
          .peak = peak_,
          .in_use = usage.in_use,
          .low = usage.lowest_index,
          .high = usage.highest_index,
          .size = static_cast<uint32_t>(slots_.size()),
          .limit = static_cast<uint32_t>(slots_.limit())};
}

}  // namespace tolvik::ipcam
