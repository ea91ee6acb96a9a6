// What the manager sees of one camera.
#pragma once

#include <cstdint>

#include "util/bytes.h"
#include "util/clock.h"
#include "util/fd_set.h"

class TiXmlElement;

namespace tolvik {

// Where a device came from. The manager sets it before the first ApplyConfiguration.
class ConfigMode {
 public:
  enum class Mode { kSavedFile = 0, kHostDocument = 2 };

  Mode config_mode() const { return config_mode_; }
  void SetConfigMode(Mode mode) { config_mode_ = mode; }

 private:
  Mode config_mode_ = Mode::kSavedFile;
};

// No operation may keep an element beyond its call.
class ipDevice : public ConfigMode {
 public:
  virtual ~ipDevice() = default;

  // One pass of the loop, in this order.

  // Adds the descriptors to wait on and returns the highest, or -1 for none.
  virtual int PrepareFdSets(FdSets& sets) = 0;
  // True makes the manager send the Devices document.
  virtual bool ProcessFdSets(const FdSets& ready) = 0;
  virtual void OnClockTick(TimeStamp now) = 0;

  // The Devices document.

  virtual void AddDeviceElements(TiXmlElement& devices) = 0;
  virtual void AddAnalyticsElements(TiXmlElement& /*analytics*/) {}
  // Called for the saved file only, after the document for the host is complete, with the element
  // that AddDeviceElements appended: adds the settings that the host is not shown at the moment
  // but that the next start must not lose.
  virtual void AddUnreportedSettings(TiXmlElement& /*device*/) {}

  // From the host. The Apply operations that return a bool tell whether anything changed.

  virtual bool ApplyConfiguration(const TiXmlElement& device, bool is_new) = 0;
  // For a Device element inside Analytics.
  virtual bool ApplyDeviceElement(const TiXmlElement& /*device*/, bool /*is_new*/) { return false; }
  virtual void HandleCommand(const TiXmlElement& device) = 0;
  virtual void ApplyWebServicesElement(const TiXmlElement& /*device*/) {}
  virtual void DeliverData(ByteView /*data*/, uint8_t /*channel*/) {}
  // The host named another time server.
  virtual void SyncTime() = 0;
};

}  // namespace tolvik
