// The one place where HTTP transfers run. The processing loop calls Perform, then PrepareFdSets,
// then select.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "http/slot_table.h"
#include "util/fd_set.h"

namespace tolvik::ipcam {

class CurlEasy;
class CurlMulti;

struct RequestQueueStatistics {
  uint32_t active = 0;
  uint32_t peak = 0;
  uint32_t in_use = 0;
  uint32_t low = 0;   // the lowest index in use; `size` when there is none
  uint32_t high = 0;  // the highest index in use
  uint32_t size = 0;
  uint32_t limit = 0;

  bool operator==(const RequestQueueStatistics&) const = default;
};

class IHttpRequestExecutor {
 public:
  virtual ~IHttpRequestExecutor() = default;

  // Runs the transfers, and the completions of those that end. True when a completion says so.
  virtual bool Perform() = 0;
  virtual int PrepareFdSets(FdSets& sets) = 0;
  // The same as Perform.
  virtual bool ProcessFdSets(const FdSets& sets) = 0;
  // Takes effect the next time that the table must grow.
  virtual void SetMaxRequests(uint64_t limit) = 0;
  virtual RequestQueueStatistics GetStatistics() = 0;
};

IHttpRequestExecutor* GetHttpRequestExecutor();

// Both functions run inside Perform but outside libcurl, so they may add and cancel any request.
struct CurlRequestSlot {
  std::shared_ptr<CurlEasy> easy;
  // Gets libcurl's result code, after the slot has been freed.
  std::function<bool(int)> completion;
  // Runs whenever libcurl has worked, and before the completion: the place to pass on what the
  // transfer has received.
  std::function<void()> deliver;
};

class CCurlHttpRequestExe : public IHttpRequestExecutor {
 public:
  // Shared, so that a channel which outlives the static objects can still cancel its request.
  static const std::shared_ptr<CCurlHttpRequestExe>& Instance();

  ~CCurlHttpRequestExe() override;

  // The request's id, or kNoSlot. Neither of these two may be called from inside libcurl.
  int32_t AddRequest(const std::shared_ptr<CurlEasy>& easy, std::function<bool(int)> completion,
                     std::function<void()> deliver = {});
  // The completion is not called.
  void CancelRequest(int32_t id) { Release(id); }

  bool Perform() override;
  int PrepareFdSets(FdSets& sets) override;
  bool ProcessFdSets(const FdSets&) override { return Perform(); }
  void SetMaxRequests(uint64_t limit) override { slots_.SetLimit(limit); }
  RequestQueueStatistics GetStatistics() override;

 private:
  std::optional<CurlRequestSlot> Release(int32_t id);
  void Deliver();
  bool CompleteFinished(CurlMulti& multi);

  // Owned by the easy handles that have used it. Once the last channel is gone nothing of libcurl
  // is left for the static destructors, which may run after those of the TLS library.
  std::weak_ptr<CurlMulti> multi_;
  SlotTable<CurlRequestSlot> slots_;
  uint32_t active_ = 0;
  uint32_t peak_ = 0;
};

}  // namespace tolvik::ipcam
